// The display loops' AVX2 and SSE2 forms give the same statistics, fine bins
// and pictures, on samples that reach every edge of the mapping rules: NaN,
// infinities, signed zeros, values on bin edges and beyond the display range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "display/display_render.h"
#include "display/image_statistics.h"
#include "display/vector_support.h"
#include "display_test_support.h"

namespace quillet {
namespace {

using test::OwnedView;

// Odd widths leave a scalar tail after the vector blocks of every loop.
Image* MakeAwkwardImage(ImageType type, int16_t planes, bool withInfinity) {
  Image* image = CreateImage("awkward", type, planes, 37, 203);
  std::mt19937 random(5);
  std::normal_distribution<float> sky(1000.0f, 40.0f);
  std::uniform_int_distribution<int> pick(0, 99);
  const float specials[] = {std::numeric_limits<float>::quiet_NaN(), -0.0f, 0.0f, 65535.0f, -500.0f, 1000.0f};
  for (int16_t p = 0; p < planes; ++p)
    for (int16_t r = 0; r < 37; ++r)
      for (int16_t c = 0; c < 203; ++c) {
        const int roll = pick(random);
        image->fits->data[p][r][c] = roll < 6 ? specials[roll] : sky(random);
      }
  if (withInfinity) image->fits->data[0][3][5] = std::numeric_limits<float>::infinity();
  return image;
}

struct Outcome {
  float minimum, maximum, low, high;
  std::vector<int32_t> histogram;
  std::vector<int64_t> fine;
  std::vector<uint8_t> pixels;
};

Outcome ShowWith(OwnedView& owned, bool avx2) {
  AllowAvx2(avx2);
  Outcome o;
  Image* image = owned.view.image;
  FineHistogram fine;
  ComputeImageStatistics(image, &fine);
  UpdateDisplayScaling(&owned.view);
  RenderDisplayBitmap(&owned.view);
  AllowAvx2(true);
  o.minimum = image->minimum;
  o.maximum = image->maximum;
  o.low = GetDisplayMinimum(&owned.view);
  o.high = GetDisplayMaximum(&owned.view);
  o.histogram.assign(image->histogram, image->histogram + kHistogramBins);
  o.fine.assign(fine.counts, fine.counts + kFineBins);
  const DisplayBitmap* bitmap = owned.view.bitmap;
  const int rowBytes = bitmap->width * (bitmap->depth / 8);
  for (int r = 0; r < bitmap->height; ++r) {
    const uint8_t* row = GetDisplayBitmapRow(owned.view.bitmap, r);
    o.pixels.insert(o.pixels.end(), row, row + rowBytes);
  }
  return o;
}

TEST(VectorForms, Avx2AndSse2AgreeBitForBit) {
  struct Case {
    const char* what;
    ImageType type;
    int16_t planes;
    bool withInfinity;
  } cases[] = {
      {"mono", IMAGE_MONO, 1, false},
      {"rgb", IMAGE_RGB, 3, false},
      {"mono with an infinity", IMAGE_MONO, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OwnedView owned(MakeAwkwardImage(c.type, c.planes, c.withInfinity));
    const Outcome wide = ShowWith(owned, true), narrow = ShowWith(owned, false);
    EXPECT_EQ(std::memcmp(&wide.minimum, &narrow.minimum, sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(&wide.maximum, &narrow.maximum, sizeof(float)), 0);
    EXPECT_EQ(wide.low, narrow.low);
    EXPECT_EQ(wide.high, narrow.high);
    EXPECT_EQ(wide.histogram, narrow.histogram);
    EXPECT_EQ(wide.fine, narrow.fine);
    EXPECT_EQ(wide.pixels, narrow.pixels);
    // Not vacuous: the picture uses more than one level.
    EXPECT_NE(std::count(wide.pixels.begin(), wide.pixels.end(), wide.pixels[0]),
              static_cast<std::ptrdiff_t>(wide.pixels.size()));
  }
}

}  // namespace
}  // namespace quillet
