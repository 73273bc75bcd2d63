// The two rendering paths.  Each row is mapped by a loop without branches or
// dependencies between columns, so that the compiler turns it into vector code;
// rows are shared out to threads in bands.
#include "display/display_render.h"

#include <bit>
#include <cstdint>

#include "base/row_parts.h"
#include "display/sample_levels.h"
#include "display/vector_support.h"

namespace quillet {

namespace {

// 32-bit pixels are written as native words and must come out as the bitmap
// layout's little-endian red << 16 | green << 8 | blue.
static_assert(std::endian::native == std::endian::little,
              "32-bit display pixels are stored as native little-endian words");

// Stands in for a plane that the colour frame hides: its samples are all 0.
const float kZeroRow[kMaxAxisLength] = {};

struct Mapping {
  double minimum;
  double factor;  // 0 selects the threshold rule
};

Mapping MakeMapping(const DisplaySettings* settings) {
  double minimum = settings->displayMinimum;
  double maximum = settings->displayMaximum;
  double factor = settings->displayMinimum == settings->displayMaximum ? 0.0
                                                                        : 255.0 / (maximum - minimum);
  return {minimum, factor};
}

// One value to a level 0..255.  The clipping is written so that a NaN fails the
// first test and becomes 0, and so that no out-of-range value reaches the integer
// conversion.  The threshold rule is chosen per row through the template argument,
// which keeps the column loops free of branches.
template <bool kThreshold>
inline uint32_t MapValue(double value, const Mapping& m) {
  if constexpr (kThreshold) {
    return value >= m.minimum ? 255u : 0u;
  } else {
    double v = (value - m.minimum) * m.factor;
    v = v > 0.0 ? v : 0.0;
    v = v < 255.0 ? v : 255.0;
    return static_cast<uint32_t>(static_cast<int>(v));
  }
}

// The vector loops take the scaled (not threshold) rule in blocks, with AVX2 or
// SSE2 (vector_support.h: the same operations, so the same levels); the
// scalar loop finishes each row and handles the threshold rule, which only
// constant images and hand-set equal limits use.  Each block loop returns the
// number of columns it mapped.
int32_t IndexBlocksSse2(const float* samples, int32_t columns, const LevelScale& scale, uint8_t* out) {
  int32_t c = 0;
  for (; c + 16 <= columns; c += 16) {
    __m128i bytes = PackLevels(LevelsOfFour(samples + c, scale), LevelsOfFour(samples + c + 4, scale),
                               LevelsOfFour(samples + c + 8, scale), LevelsOfFour(samples + c + 12, scale));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), bytes);
  }
  return c;
}

QUILLET_AVX2 int32_t IndexBlocksAvx2(const float* samples, int32_t columns, const LevelScale& scale, uint8_t* out) {
  int32_t c = 0;
  for (; c + 16 <= columns; c += 16) {
    __m128i bytes = PackLevels(LevelsOfFourAvx2(samples + c, scale), LevelsOfFourAvx2(samples + c + 4, scale),
                               LevelsOfFourAvx2(samples + c + 8, scale), LevelsOfFourAvx2(samples + c + 12, scale));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), bytes);
  }
  return c;
}

template <bool kThreshold>
void RenderIndexRow(const float* samples, int32_t columns, const Mapping& m, bool avx2, uint8_t* out) {
  int32_t c = 0;
  if constexpr (!kThreshold) {
    const LevelScale scale = MakeLevelScale(m.minimum, m.factor, 255.0);
    c = avx2 ? IndexBlocksAvx2(samples, columns, scale, out) : IndexBlocksSse2(samples, columns, scale, out);
  }
  for (; c < columns; ++c) out[c] = static_cast<uint8_t>(MapValue<kThreshold>(samples[c], m));
}

struct ColorRow {
  const float* samples[3];  // red, green, blue sources (kZeroRow when hidden)
  double weights[3];
};

int32_t ColorBlocksSse2(const ColorRow& row, int32_t columns, const LevelScale& scale, uint32_t* out) {
  const __m128d vr = _mm_set1_pd(row.weights[0]), vg = _mm_set1_pd(row.weights[1]), vb = _mm_set1_pd(row.weights[2]);
  int32_t c = 0;
  for (; c + 4 <= columns; c += 4) {
    __m128i r = _mm_slli_epi32(LevelsOfFour(row.samples[0] + c, vr, scale), 16);
    __m128i g = _mm_slli_epi32(LevelsOfFour(row.samples[1] + c, vg, scale), 8);
    __m128i b = LevelsOfFour(row.samples[2] + c, vb, scale);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), _mm_or_si128(_mm_or_si128(r, g), b));
  }
  return c;
}

QUILLET_AVX2 int32_t ColorBlocksAvx2(const ColorRow& row, int32_t columns, const LevelScale& scale, uint32_t* out) {
  const __m128d vr = _mm_set1_pd(row.weights[0]), vg = _mm_set1_pd(row.weights[1]), vb = _mm_set1_pd(row.weights[2]);
  int32_t c = 0;
  for (; c + 4 <= columns; c += 4) {
    __m128i r = _mm_slli_epi32(LevelsOfFourAvx2(row.samples[0] + c, vr, scale), 16);
    __m128i g = _mm_slli_epi32(LevelsOfFourAvx2(row.samples[1] + c, vg, scale), 8);
    __m128i b = LevelsOfFourAvx2(row.samples[2] + c, vb, scale);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), _mm_or_si128(_mm_or_si128(r, g), b));
  }
  return c;
}

template <bool kThreshold>
void RenderColorRow(const ColorRow& row, int32_t columns, const Mapping& m, bool avx2, uint32_t* out) {
  int32_t c = 0;
  if constexpr (!kThreshold) {
    const LevelScale scale = MakeLevelScale(m.minimum, m.factor, 255.0);
    c = avx2 ? ColorBlocksAvx2(row, columns, scale, out) : ColorBlocksSse2(row, columns, scale, out);
  }
  const double wr = row.weights[0], wg = row.weights[1], wb = row.weights[2];
  for (; c < columns; ++c) {
    uint32_t r = MapValue<kThreshold>(row.samples[0][c] * wr, m);
    uint32_t g = MapValue<kThreshold>(row.samples[1][c] * wg, m);
    uint32_t b = MapValue<kThreshold>(row.samples[2][c] * wb, m);
    out[c] = r << 16 | g << 8 | b;
  }
}

}  // namespace

int16_t DisplayDepthForImage(const Image* image) {
  return GetImageType(image) == IMAGE_RGB ? 32 : 8;
}

int RenderImagePixels(const Image* image, const DisplaySettings* settings,
                      DisplayColorWeights weights, DisplayBitmap* bitmap) {
  const int16_t columns = GetImageWidth(image);
  const int16_t rows = GetImageHeight(image);
  const bool color = GetImageType(image) == IMAGE_RGB;
  if (bitmap == nullptr || bitmap->width != columns || bitmap->height != rows ||
      bitmap->depth != DisplayDepthForImage(image) || (color && GetImagePlaneCount(image) < 3))
    return 0;

  const Mapping mapping = MakeMapping(settings);
  const bool threshold = mapping.factor == 0.0;
  const bool avx2 = UseAvx2();
  SampleArray data = GetImageFITS(image)->data;
  const int planesRead = color ? 3 : 1;
  const int parts = CountRowParts(int64_t{columns} * rows * planesRead, rows);

  if (!color) {
    RunRowParts(parts, rows, [&](int, int32_t first, int32_t end) {
      for (int32_t r = first; r < end; ++r) {
        uint8_t* out = GetDisplayBitmapRow(bitmap, r);
        if (threshold)
          RenderIndexRow<true>(data[0][r], columns, mapping, avx2, out);
        else
          RenderIndexRow<false>(data[0][r], columns, mapping, avx2, out);
      }
    });
    return 1;
  }

  // Frame 2, 3 or 4 shows one plane; any other frame shows all three.
  const int16_t frame = settings->colorFrame;
  bool shown[3] = {true, true, true};
  if (frame >= FRAME_RED && frame <= FRAME_BLUE)
    for (int ch = 0; ch < 3; ++ch) shown[ch] = ch == frame - FRAME_RED;
  const double channelWeights[3] = {weights.red, weights.green, weights.blue};
  RunRowParts(parts, rows, [&](int, int32_t first, int32_t end) {
    for (int32_t r = first; r < end; ++r) {
      ColorRow row;
      for (int ch = 0; ch < 3; ++ch) {
        row.samples[ch] = shown[ch] ? data[ch][r] : kZeroRow;
        row.weights[ch] = shown[ch] ? channelWeights[ch] : 1.0;
      }
      uint32_t* out = reinterpret_cast<uint32_t*>(GetDisplayBitmapRow(bitmap, r));
      if (threshold)
        RenderColorRow<true>(row, columns, mapping, avx2, out);
      else
        RenderColorRow<false>(row, columns, mapping, avx2, out);
    }
  });
  return 1;
}

}  // namespace quillet
