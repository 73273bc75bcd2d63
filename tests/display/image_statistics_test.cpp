// Statistics on small images whose answers can be worked by hand.
#include "display/image_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "display_test_support.h"

namespace quillet {
namespace {

using test::MakeImage;
// A quiet NaN that is put into samples to check how minimum, maximum and the bins pass over
// numbers that are not numbers.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Adds up every bin, so a total equal to the sample count shows that no sample was dropped or
// counted twice.
int32_t HistogramTotal(const Image* image) {
  int32_t total = 0;
  for (int32_t count : image->histogram) total += count;
  return total;
}

TEST(ImageStatistics, ConstantAndSingleSampleImagesFallInBinZero) {
  struct Case {
    int16_t rows, columns;
    float value;
  } cases[] = {{3, 4, 7.0f}, {1, 1, -2.5f}};
  for (const Case& c : cases) {
    Image* image = CreateImage("constant", IMAGE_MONO, 1, c.rows, c.columns);
    for (int16_t r = 0; r < c.rows; ++r)
      for (int16_t col = 0; col < c.columns; ++col) image->fits->data[0][r][col] = c.value;
    ComputeImageStatistics(image);
    EXPECT_EQ(image->minimum, c.value);
    EXPECT_EQ(image->maximum, c.value);
    // With minimum equal to maximum the range is zero, yet every sample is still expected to land
    // in bin 0.
    EXPECT_EQ(image->histogram[0], c.rows * c.columns);
    EXPECT_EQ(HistogramTotal(image), c.rows * c.columns);
    DestroyImage(image);
  }
}

TEST(ImageStatistics, MaximumLandsInBinNinetyNine) {
  Image* image = MakeImage(IMAGE_MONO, 1, 1, 4, {0.0f, 50.0f, 99.99f, 100.0f});
  ComputeImageStatistics(image);
  EXPECT_EQ(image->histogram[0], 1);
  EXPECT_EQ(image->histogram[50], 1);
  // The range is 0 to 100, so 50 falls in bin 50 and 99.99 falls in bin 99; 100 would index bin
  // 100, one past the last, and is expected in bin 99 instead.
  EXPECT_EQ(image->histogram[99], 2);
  EXPECT_EQ(HistogramTotal(image), 4);
  DestroyImage(image);
}

TEST(ImageStatistics, AllPlanesShareOneHistogram) {
  Image* image = MakeImage(IMAGE_RGB, 3, 1, 2, {0, 10, 20, 30, 40, 100});
  ComputeImageStatistics(image);
  EXPECT_EQ(image->minimum, 0.0f);
  EXPECT_EQ(image->maximum, 100.0f);
  EXPECT_EQ(HistogramTotal(image), 6);
  // Minimum and maximum span all three planes, so 40, which sits in the third plane, falls in bin
  // 40 of that one shared 0 to 100 range.
  EXPECT_EQ(image->histogram[40], 1);
  DestroyImage(image);
}

TEST(ImageStatistics, SamplesThatAreNotNumbers) {
  // A NaN anywhere, even first, is passed over by minimum and maximum and counted
  // in bin 0.
  Image* image = MakeImage(IMAGE_MONO, 1, 1, 4, {kNaN, 1.0f, kNaN, 5.0f});
  ComputeImageStatistics(image);
  EXPECT_EQ(image->minimum, 1.0f);
  EXPECT_EQ(image->maximum, 5.0f);
  // The three in bin 0 are the two NaNs plus 1.0, the minimum.
  EXPECT_EQ(image->histogram[0], 3);
  EXPECT_EQ(image->histogram[99], 1);
  DestroyImage(image);

  Image* none = MakeImage(IMAGE_MONO, 1, 1, 2, {kNaN, kNaN});
  ComputeImageStatistics(none);
  // With no number anywhere, both extremes stay NaN.
  EXPECT_TRUE(std::isnan(none->minimum));
  EXPECT_TRUE(std::isnan(none->maximum));
  EXPECT_EQ(none->histogram[0], 2);
  DestroyImage(none);
}

TEST(ImageStatistics, SignedZeroExtremesKeepTheFirstOneMet) {
  // +0 and -0 are equal; a single pass keeps whichever it meets first, also when
  // the two lie eight samples apart.
  struct Case {
    float second, ninth;
  } cases[] = {{-0.0f, 0.0f}, {0.0f, -0.0f}};
  for (const Case& c : cases) {
    Image* image = MakeImage(IMAGE_MONO, 1, 1, 9, {5, c.second, 5, 5, 5, 5, 5, 5, c.ninth});
    ComputeImageStatistics(image);
    EXPECT_EQ(image->minimum, 0.0f);
    // EXPECT_EQ above passes for either zero; only the sign bit shows which zero was kept, and it
    // must match the second sample, the first zero met.
    EXPECT_EQ(std::signbit(image->minimum), std::signbit(c.second));
    DestroyImage(image);
  }
}

}  // namespace
}  // namespace quillet
