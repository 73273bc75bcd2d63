// Row conversion between FITS file values and float samples (see fits_samples.h).
#include "image/fits_samples.h"

#include <cmath>
#include <cstring>

namespace quillet {

namespace {

uint16_t Load16(const unsigned char* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return __builtin_bswap16(v);
}
uint32_t Load32(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return __builtin_bswap32(v);
}
uint64_t Load64(const unsigned char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}
void Store8(unsigned char* p, uint8_t v) { *p = v; }
void Store16(unsigned char* p, uint16_t v) {
  v = __builtin_bswap16(v);
  std::memcpy(p, &v, 2);
}
void Store32(unsigned char* p, uint32_t v) {
  v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}
void Store64(unsigned char* p, uint64_t v) {
  v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
}

// Reads each element with `load` and converts it; scaling hoisted out of the loop.
template <typename Load>
void DecodeWith(const unsigned char* bytes, int width, bool scaled, double bzero, double bscale,
                float* samples, int32_t count, Load load) {
  if (scaled) {
    for (int32_t i = 0; i < count; ++i) samples[i] = static_cast<float>(bzero + bscale * load(bytes + i * width));
  } else {
    for (int32_t i = 0; i < count; ++i) samples[i] = static_cast<float>(load(bytes + i * width));
  }
}

// The low 32 bits of `value` truncated toward zero, for any double.  fmod is exact,
// so huge values wrap the way a wide enough integer would; NaN and the infinities
// have no integer value and give 0.
uint32_t WrapSlowly(double value) {
  if (!std::isfinite(value)) return 0;
  double low = std::fmod(std::trunc(value), 4294967296.0);  // (-2^32, 2^32), exact
  return static_cast<uint32_t>(static_cast<int64_t>(low));
}

// How a sample becomes a file value: as it is, offset only (BSCALE 1, the common
// BZERO 32768 case, where the division by 1 would change nothing but the time),
// or offset and scaled.
enum class Scaling { kNone, kOffset, kFull };

// File value of a sample before its integer conversion.
template <Scaling kScaling>
double FileValue(float sample, double bzero, double bscale) {
  if constexpr (kScaling == Scaling::kFull) return (static_cast<double>(sample) - bzero) / bscale;
  if constexpr (kScaling == Scaling::kOffset) return static_cast<double>(sample) - bzero;
  return sample;
}

// Integer types: a first pass checks that every value converts to int32 directly
// (the common case, and one that vectorises); otherwise each value wraps slowly.
template <Scaling kScaling, typename Store>
void EncodeIntegers(const float* samples, int width, double bzero, double bscale, unsigned char* bytes,
                    int32_t count, Store store) {
  int inRange = 1;
  for (int32_t i = 0; i < count; ++i) {
    double value = FileValue<kScaling>(samples[i], bzero, bscale);
    inRange &= (value > -2147483648.0) & (value < 2147483648.0);
  }
  if (inRange) {
    for (int32_t i = 0; i < count; ++i)
      store(bytes + i * width, static_cast<uint32_t>(static_cast<int32_t>(FileValue<kScaling>(samples[i], bzero, bscale))));
  } else {
    for (int32_t i = 0; i < count; ++i) store(bytes + i * width, WrapSlowly(FileValue<kScaling>(samples[i], bzero, bscale)));
  }
}

template <Scaling kScaling>
void Encode(const float* samples, int32_t bitpix, double bzero, double bscale, unsigned char* bytes, int32_t count) {
  switch (bitpix) {
    case 8:
      EncodeIntegers<kScaling>(samples, 1, bzero, bscale, bytes, count,
                              [](unsigned char* p, uint32_t v) { Store8(p, static_cast<uint8_t>(v)); });
      break;
    case 16:
      EncodeIntegers<kScaling>(samples, 2, bzero, bscale, bytes, count,
                              [](unsigned char* p, uint32_t v) { Store16(p, static_cast<uint16_t>(v)); });
      break;
    case 32:
      EncodeIntegers<kScaling>(samples, 4, bzero, bscale, bytes, count, Store32);
      break;
    case -32:
      for (int32_t i = 0; i < count; ++i) {
        // Unscaled, the sample's own four bytes go out (a widening round trip
        // through double would quiet a signalling NaN).
        float value = kScaling != Scaling::kNone ? static_cast<float>(FileValue<kScaling>(samples[i], bzero, bscale)) : samples[i];
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        Store32(bytes + i * 4, bits);
      }
      break;
    case -64:
      for (int32_t i = 0; i < count; ++i) {
        double value = FileValue<kScaling>(samples[i], bzero, bscale);
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        Store64(bytes + i * 8, bits);
      }
      break;
    default:
      std::memset(bytes, 0, static_cast<std::size_t>(FITSElementBytes(bitpix)) * count);
      break;
  }
}

}  // namespace

int64_t FITSElementBytes(int32_t bitpix) {
  int64_t wide = bitpix;  // |INT32_MIN| does not fit 32 bits
  return (wide < 0 ? -wide : wide) / 8;
}

bool IsFITSSampleType(int32_t bitpix) {
  return bitpix == 8 || bitpix == 16 || bitpix == 32 || bitpix == -32 || bitpix == -64;
}

void DecodeSampleRow(const unsigned char* bytes, int32_t bitpix, double bzero, double bscale,
                     float* samples, int32_t count) {
  bool scaled = bzero != 0.0 || bscale != 1.0;
  switch (bitpix) {
    case 8:
      DecodeWith(bytes, 1, scaled, bzero, bscale, samples, count, [](const unsigned char* p) { return *p; });
      break;
    case 16:
      DecodeWith(bytes, 2, scaled, bzero, bscale, samples, count,
                 [](const unsigned char* p) { return static_cast<int16_t>(Load16(p)); });
      break;
    case 32:
      DecodeWith(bytes, 4, scaled, bzero, bscale, samples, count,
                 [](const unsigned char* p) { return static_cast<int32_t>(Load32(p)); });
      break;
    case -32:
      DecodeWith(bytes, 4, scaled, bzero, bscale, samples, count, [](const unsigned char* p) {
        uint32_t bits = Load32(p);
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
      });
      break;
    case -64:
      DecodeWith(bytes, 8, scaled, bzero, bscale, samples, count, [](const unsigned char* p) {
        uint64_t bits = Load64(p);
        double value;
        std::memcpy(&value, &bits, 8);
        return value;
      });
      break;
    default:
      break;
  }
}

void EncodeSampleRow(const float* samples, int32_t bitpix, double bzero, double bscale,
                     unsigned char* bytes, int32_t count) {
  if (bscale != 1.0)
    Encode<Scaling::kFull>(samples, bitpix, bzero, bscale, bytes, count);
  else if (bzero != 0.0)
    Encode<Scaling::kOffset>(samples, bitpix, bzero, bscale, bytes, count);
  else
    Encode<Scaling::kNone>(samples, bitpix, bzero, bscale, bytes, count);
}

}  // namespace quillet
