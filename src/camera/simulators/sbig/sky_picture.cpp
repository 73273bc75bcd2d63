// FITS reading for the simulated library's sky (see sky_picture.h).
#include "camera/simulators/sbig/sky_picture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "camera/simulators/sky/star_field.h"

namespace quillet::simulated_sbig {

namespace {

constexpr std::size_t kBlockSize = 2880;
constexpr std::size_t kCardSize = 80;

struct Header {
  int bitpix = 0;
  int naxis = 0;
  long naxis1 = 0;
  long naxis2 = 0;
  double bzero = 0.0;
  double bscale = 1.0;
};

// Fills `header` from the cards up to END; false when the file ends first.
bool ReadHeader(std::FILE* file, Header* header) {
  char block[kBlockSize];
  for (;;) {
    if (std::fread(block, 1, kBlockSize, file) != kBlockSize) return false;
    for (std::size_t at = 0; at < kBlockSize; at += kCardSize) {
      const std::string card(block + at, kCardSize);
      std::string key = card.substr(0, 8);
      key.erase(key.find_last_not_of(' ') + 1);
      if (key == "END") return true;
      if (card.compare(8, 2, "= ") != 0) continue;
      const double value = std::strtod(card.c_str() + 10, nullptr);
      if (key == "BITPIX") header->bitpix = static_cast<int>(value);
      else if (key == "NAXIS") header->naxis = static_cast<int>(value);
      else if (key == "NAXIS1") header->naxis1 = static_cast<long>(value);
      else if (key == "NAXIS2") header->naxis2 = static_cast<long>(value);
      else if (key == "BZERO") header->bzero = value;
      else if (key == "BSCALE") header->bscale = value;
    }
  }
}

uint64_t BigEndian(const unsigned char* bytes, int size) {
  uint64_t value = 0;
  for (int i = 0; i < size; ++i) value = value << 8 | bytes[i];
  return value;
}

double Decode(const unsigned char* bytes, int bitpix) {
  const uint64_t raw = BigEndian(bytes, std::abs(bitpix) / 8);
  switch (bitpix) {
    case 8: return static_cast<double>(raw);
    case 16: return static_cast<int16_t>(raw);
    case 32: return static_cast<int32_t>(raw);
    case -32: { float f; const auto bits = static_cast<uint32_t>(raw); std::memcpy(&f, &bits, 4); return f; }
    default: { double d; std::memcpy(&d, &raw, 8); return d; }
  }
}

bool SupportedBitpix(int bitpix) {
  return bitpix == 8 || bitpix == 16 || bitpix == 32 || bitpix == -32 || bitpix == -64;
}

}  // namespace

SkyPicture ReadSkyPicture(const char* path) {
  SkyPicture sky;
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return sky;
  Header header;
  constexpr long kLargestSide = 32767;
  const bool usable = ReadHeader(file, &header) && SupportedBitpix(header.bitpix) && header.naxis >= 2 &&
                      header.naxis1 > 0 && header.naxis2 > 0 && header.naxis1 <= kLargestSide &&
                      header.naxis2 <= kLargestSide;
  if (usable) {
    const int size = std::abs(header.bitpix) / 8;
    const std::size_t count = static_cast<std::size_t>(header.naxis1) * static_cast<std::size_t>(header.naxis2);
    std::vector<unsigned char> bytes(count * size);
    if (std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size()) {
      sky.width = static_cast<int>(header.naxis1);
      sky.height = static_cast<int>(header.naxis2);
      sky.samples.resize(count);
      for (std::size_t i = 0; i < count; ++i)
        sky.samples[i] = static_cast<float>(header.bzero + header.bscale * Decode(&bytes[i * size], header.bitpix));
    }
  }
  std::fclose(file);
  return sky;
}

float SkyAt(const SkyPicture& sky, int row, int column) {
  if (sky.samples.empty()) return 0.0f;
  const float sample = sky.samples[static_cast<std::size_t>(row % sky.height) * sky.width + column % sky.width];
  return std::isfinite(sample) ? sample : 0.0f;
}

SkyPicture StarFieldSky() {
  SkyPicture sky;
  sky.width = kStarFieldColumns;
  sky.height = kStarFieldRows;
  sky.samples = RenderStarField();
  return sky;
}

}  // namespace quillet::simulated_sbig
