// The fast, threaded statistics and rendering against straightforward one-pass
// loops written directly from the rules: outputs must be bit-identical on images
// with NaNs, infinities, signed zeros, constant values and odd sizes, including
// images large enough to be split between threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "display/display_render.h"
#include "display/image_statistics.h"
#include "base/row_parts.h"
#include "display_test_support.h"

namespace quillet {
namespace {

struct ReferenceStatistics {
  float minimum, maximum;
  int32_t histogram[kHistogramBins];
};

ReferenceStatistics ComputeReference(const Image* image) {
  const int16_t planes = GetImagePlaneCount(image), rows = GetImageHeight(image),
                columns = GetImageWidth(image);
  ReferenceStatistics s{};
  bool found = false;
  for (int16_t p = 0; p < planes; ++p)
    for (int16_t r = 0; r < rows; ++r)
      for (int16_t c = 0; c < columns; ++c) {
        float x = GetImageSample(image, p, r, c);
        if (!found) {
          if (std::isnan(x)) continue;
          s.minimum = s.maximum = x;
          found = true;
        }
        if (x < s.minimum) s.minimum = x;
        if (x > s.maximum) s.maximum = x;
      }
  if (!found) s.minimum = s.maximum = std::numeric_limits<float>::quiet_NaN();
  double scale = s.minimum == s.maximum ? 0.0 : 100.0 / (double{s.maximum} - s.minimum);
  for (int16_t p = 0; p < planes; ++p)
    for (int16_t r = 0; r < rows; ++r)
      for (int16_t c = 0; c < columns; ++c) {
        double v = (double{GetImageSample(image, p, r, c)} - s.minimum) * scale;
        int bin = !(v >= 0.0) ? 0 : v >= 100.0 ? 99 : static_cast<int>(v);
        ++s.histogram[bin];
      }
  return s;
}

uint32_t ReferenceLevel(double value, double minimum, double maximum) {
  if (minimum == maximum) return value >= minimum ? 255 : 0;
  double v = (value - minimum) * (255.0 / (maximum - minimum));
  if (std::isnan(v) || v < 0.0) return 0;
  if (v > 255.0) return 255;
  return static_cast<uint32_t>(v);
}

void RenderReference(const Image* image, const DisplaySettings& settings,
                     DisplayColorWeights weights, DisplayBitmap* bitmap) {
  const double lo = settings.displayMinimum, hi = settings.displayMaximum;
  for (int16_t r = 0; r < GetImageHeight(image); ++r) {
    uint8_t* row = GetDisplayBitmapRow(bitmap, r);
    for (int16_t c = 0; c < GetImageWidth(image); ++c) {
      if (GetImageType(image) != IMAGE_RGB) {
        WriteDisplayBitmapPixel(bitmap, row, c, ReferenceLevel(GetImageSample(image, 0, r, c), lo, hi));
        continue;
      }
      const double w[3] = {weights.red, weights.green, weights.blue};
      uint32_t level[3];
      for (int ch = 0; ch < 3; ++ch) {
        bool shown = settings.colorFrame < FRAME_RED || settings.colorFrame > FRAME_BLUE ||
                     settings.colorFrame - FRAME_RED == ch;
        double value = shown ? GetImageSample(image, static_cast<int16_t>(ch), r, c) * w[ch] : 0.0;
        level[ch] = ReferenceLevel(value, lo, hi);
      }
      WriteDisplayBitmapPixel(bitmap, row, c, level[0] << 16 | level[1] << 8 | level[2]);
    }
  }
}

enum class Fill { kSky, kSpecials, kConstant, kLeadingNaN, kSignedZeros };

Image* MakeVaried(ImageType type, int16_t planes, int16_t rows, int16_t columns, Fill fill,
                  unsigned seed) {
  Image* image = CreateImage("varied", type, planes, rows, columns);
  std::mt19937 random(seed);
  std::normal_distribution<float> sky(1000.0f, 30.0f);
  std::uniform_int_distribution<int> pick(0, 999);
  const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), -0.0f, 0.0f, 65535.0f};
  for (int16_t p = 0; p < planes; ++p)
    for (int16_t r = 0; r < rows; ++r)
      for (int16_t c = 0; c < columns; ++c) {
        float value = sky(random);
        int chance = pick(random);
        switch (fill) {
          case Fill::kSky:
            if (chance < 3) value += 20000.0f;  // stars
            break;
          case Fill::kSpecials:
            if (chance < 12) value = specials[chance % 6];
            break;
          case Fill::kConstant:
            value = 123.25f;
            break;
          case Fill::kLeadingNaN:
            if (r < 2) value = std::numeric_limits<float>::quiet_NaN();
            break;
          case Fill::kSignedZeros:
            // Zeros of both signs, after a first sample that is not a zero.
            value = p + r + c == 0 ? 1.0f
                    : chance < 500 ? 0.0f
                    : chance < 900 ? -0.0f
                                   : static_cast<float>(chance);
            break;
        }
        image->fits->data[p][r][c] = value;
      }
  return image;
}

struct VariedCase {
  const char* name;
  ImageType type;
  int16_t planes, rows, columns;
  Fill fill;
};

const VariedCase kCases[] = {
    {"one sample", IMAGE_MONO, 1, 1, 1, Fill::kSky},
    {"odd sky", IMAGE_MONO, 1, 7, 13, Fill::kSky},
    {"odd specials", IMAGE_MONO, 1, 31, 17, Fill::kSpecials},
    {"constant", IMAGE_MONO, 1, 9, 5, Fill::kConstant},
    {"signed zeros", IMAGE_MONO, 1, 6, 11, Fill::kSignedZeros},
    {"leading NaN rows", IMAGE_MONO, 1, 5, 9, Fill::kLeadingNaN},
    {"complex", IMAGE_COMPLEX, 2, 4, 6, Fill::kSpecials},
    {"rgb odd", IMAGE_RGB, 3, 5, 3, Fill::kSpecials},
    // Large enough to be split into row bands on a machine with several cores.
    {"banded sky", IMAGE_MONO, 1, 701, 803, Fill::kSky},
    {"banded specials", IMAGE_MONO, 1, 777, 701, Fill::kSpecials},
    {"banded signed zeros", IMAGE_MONO, 1, 729, 731, Fill::kSignedZeros},
    {"banded rgb", IMAGE_RGB, 3, 411, 437, Fill::kSpecials},
};

void ExpectSameBits(float a, float b, const char* what) {
  uint32_t x, y;
  std::memcpy(&x, &a, 4);
  std::memcpy(&y, &b, 4);
  EXPECT_EQ(x, y) << what << ": " << a << " vs " << b;
}

TEST(DisplayReference, StatisticsMatchOnePassExactly) {
  unsigned seed = 1;
  for (const VariedCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Image* image = MakeVaried(c.type, c.planes, c.rows, c.columns, c.fill, seed++);
    ComputeImageStatistics(image);
    ReferenceStatistics expected = ComputeReference(image);
    ExpectSameBits(image->minimum, expected.minimum, "minimum");
    ExpectSameBits(image->maximum, expected.maximum, "maximum");
    EXPECT_EQ(std::memcmp(image->histogram, expected.histogram, sizeof expected.histogram), 0);
    DestroyImage(image);
  }
}

TEST(DisplayReference, RenderingMatchesTheRowByRowLoopExactly) {
  struct Range {
    float minimum, maximum;
  };
  const Range ranges[] = {{950, 1080}, {1000, 1000}, {-100, 155}, {2000, 100}, {0, 65535}};
  const DisplayColorWeights weightSets[] = {{1.0, 1.0, 1.0}, {0.8, 1.3, 1.0 / 3.0}};
  unsigned seed = 100;
  for (const VariedCase& c : kCases) {
    Image* image = MakeVaried(c.type, c.planes, c.rows, c.columns, c.fill, seed++);
    const int16_t depth = DisplayDepthForImage(image);
    DisplayBitmap* fast = CreateDisplayBitmap(c.columns, c.rows, depth);
    DisplayBitmap* slow = CreateDisplayBitmap(c.columns, c.rows, depth);
    const int16_t frames = c.type == IMAGE_RGB ? 4 : 1;
    for (const Range& range : ranges)
      for (int16_t frame = 1; frame <= frames; ++frame)
        for (const DisplayColorWeights& weights : weightSets) {
          SCOPED_TRACE(testing::Message() << c.name << " range " << range.minimum << ".."
                                          << range.maximum << " frame " << frame);
          DisplaySettings settings;
          InitDisplaySettings(&settings);
          settings.displayMinimum = range.minimum;
          settings.displayMaximum = range.maximum;
          settings.colorFrame = frame;
          std::memset(fast->pixels, 0xA5, GetDisplayBitmapImageSize(fast));  // catch missed pixels
          ASSERT_EQ(RenderImagePixels(image, &settings, weights, fast), 1);
          RenderReference(image, settings, weights, slow);
          const std::size_t used = static_cast<std::size_t>(c.columns) * depth / 8;
          for (int r = 0; r < c.rows; ++r)
            ASSERT_EQ(std::memcmp(GetDisplayBitmapRow(fast, r), GetDisplayBitmapRow(slow, r), used), 0)
                << "row " << r;
        }
    FreeDisplayBitmap(fast);
    FreeDisplayBitmap(slow);
    DestroyImage(image);
  }
}

TEST(RowParts, BandsAndChunksCoverEveryRowOnceAndSmallJobsStayWhole) {
  EXPECT_EQ(CountRowParts(1000, 10), 1);
  EXPECT_EQ(CountRowParts(int64_t{1} << 30, 1), 1);  // never more bands than rows
  for (int parts : {1, 2, 3, kMaxRowParts}) {
    std::vector<int> hits(97, 0);
    RunRowParts(parts, 97, [&](int, int32_t first, int32_t end) {
      for (int32_t r = first; r < end; ++r) ++hits[r];
    });
    for (int h : hits) ASSERT_EQ(h, 1) << parts;
    for (int32_t chunkRows : {1, 7, 32, 200}) {  // chunks taken from both ends meet without overlap
      std::vector<int> chunkHits(97, 0);
      RunRowChunks(parts, 97, chunkRows, [&](int32_t first, int32_t end) {
        EXPECT_LE(end - first, chunkRows);
        for (int32_t r = first; r < end; ++r) ++chunkHits[r];
      });
      for (int h : chunkHits) ASSERT_EQ(h, 1) << parts << " parts, chunks of " << chunkRows;
    }
  }
}

}  // namespace
}  // namespace quillet
