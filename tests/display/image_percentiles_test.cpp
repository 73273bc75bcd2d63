// The 2 % and 98 % levels of automatic scaling: star fields checked against
// numpy's percentiles, levels that look alike but differ (or truly don't), and
// the small cases whose answers can be worked by hand.
#include "display/image_percentiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "display/image_statistics.h"
#include "display_test_support.h"

namespace quillet {
namespace {

using test::MakeImage;
using test::OwnedView;

// numpy's 2nd and 98th percentiles of every sample of the image, all planes together.
void NumpyPercentiles(const Image* image, double* low, double* high) {
  const std::filesystem::path folder = std::filesystem::path(QUILLET_BINARY_DIR) / "tests" / "display";
  std::filesystem::create_directories(folder);
  const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
  const std::string samples = (folder / (name + ".f32")).string();
  const std::string answer = (folder / (name + ".txt")).string();
  {
    std::ofstream out(samples, std::ios::binary);
    for (int16_t p = 0; p < GetImagePlaneCount(image); ++p)
      for (int16_t r = 0; r < GetImageHeight(image); ++r)
        out.write(reinterpret_cast<const char*>(GetImageRow(image, p, r)),
                  static_cast<std::streamsize>(sizeof(float) * GetImageWidth(image)));
  }
  const std::string command = "/usr/bin/python3 -c 'import sys, numpy; "
                              "s = numpy.fromfile(sys.argv[1], dtype=numpy.float32).astype(numpy.float64); "
                              "print(*numpy.percentile(s, [2, 98]))' '" +
                              samples + "' > '" + answer + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(answer);
  ASSERT_TRUE(in >> *low >> *high);
}

// A sky of `sky` counts with a gentle gradient and noise, and `saturated` stars
// whose cores sit at 65535, in every plane (each plane's sky `planeStep` brighter).
Image* MakeStarField(ImageType type, int16_t planes, int16_t rows, int16_t columns, float sky,
                     float planeStep, int saturated) {
  Image* image = CreateImage("stars", type, planes, rows, columns);
  std::mt19937 random(11);
  std::normal_distribution<float> noise(0.0f, 30.0f);
  std::uniform_real_distribution<float> place(0.0f, 1.0f);
  for (int16_t p = 0; p < planes; ++p) {
    for (int16_t r = 0; r < rows; ++r)
      for (int16_t c = 0; c < columns; ++c)
        GetImageRow(image, p, r)[c] = sky + planeStep * p + 0.2f * c + 0.1f * r + noise(random);
    for (int s = 0; s < saturated; ++s) {
      const float x = place(random) * columns, y = place(random) * rows;
      for (int16_t r = 0; r < rows; ++r)
        for (int16_t c = 0; c < columns; ++c) {
          const float d2 = (c - x) * (c - x) + (r - y) * (r - y);
          if (d2 > 400.0f) continue;
          float& sample = GetImageRow(image, p, r)[c];
          sample = std::fmin(65535.0f, sample + 200000.0f * std::exp(-d2 / 8.0f));
        }
    }
  }
  return image;
}

TEST(ImagePercentiles, StarFieldsAgreeWithNumpyWithinAThousandthOfTheRange) {
  struct Case {
    const char* what;
    ImageType type;
    int16_t planes, rows, columns;
    float sky, planeStep;
    int saturated;
  } cases[] = {
      // Nearly every sample in one or two of the histogram's bins: once shown
      // almost black, the levels having fallen back to minimum..maximum.
      {"sky with saturated stars", IMAGE_MONO, 1, 480, 640, 1000.0f, 0.0f, 12},
      // Planes of very different brightness: the two levels lie far apart.
      {"colour planes far apart", IMAGE_RGB, 3, 150, 200, 500.0f, 15000.0f, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OwnedView owned(MakeStarField(c.type, c.planes, c.rows, c.columns, c.sky, c.planeStep, c.saturated));
    const Image* image = owned.view.image;
    UpdateDisplayScaling(&owned.view);
    double low = 0.0, high = 0.0;
    NumpyPercentiles(image, &low, &high);
    const double tolerance = 0.001 * (static_cast<double>(image->maximum) - image->minimum);
    EXPECT_NEAR(GetDisplayMinimum(&owned.view), low, tolerance);
    EXPECT_NEAR(GetDisplayMaximum(&owned.view), high, tolerance);
  }
}

// `share` of 1000 samples hold `first`, the others `second`, beside one 0 and one
// 65535 that make the range wide.
Image* MakeTwoValues(int share, float first, float second) {
  Image* image = CreateImage("two", IMAGE_MONO, 1, 10, 100);
  for (int i = 0; i < 1000; ++i) GetImageRow(image, 0, static_cast<int16_t>(i / 100))[i % 100] = i < share ? first : second;
  GetImageRow(image, 0, 0)[0] = 0.0f;
  GetImageRow(image, 0, 9)[99] = 65535.0f;
  return image;
}

TEST(ImagePercentiles, LevelsAreEqualOnlyWhenTheTwoSamplesAre) {
  // One value from 2 % to 98 %: the range falls back to minimum..maximum.
  OwnedView same(MakeTwoValues(1000, 1000.0f, 1000.0f));
  UpdateDisplayScaling(&same.view);
  EXPECT_EQ(GetDisplayMinimum(&same.view), 0.0f);
  EXPECT_EQ(GetDisplayMaximum(&same.view), 65535.0f);

  // Values that share a histogram bin, and a narrow bin of the first search, but
  // differ: the range spans them.
  const float tolerance = 0.001f * 65535.0f;
  for (float second : {1000.5f, std::nextafter(1000.0f, 2000.0f)}) {
    SCOPED_TRACE(second);
    OwnedView owned(MakeTwoValues(500, 1000.0f, second));
    UpdateDisplayScaling(&owned.view);
    const float low = GetDisplayMinimum(&owned.view), high = GetDisplayMaximum(&owned.view);
    EXPECT_LE(low, 1000.0f);
    EXPECT_GE(low, 1000.0f - tolerance);
    EXPECT_LE(high, second);
    EXPECT_GT(high, low);
  }
}

TEST(ImagePercentiles, SmallImagesWorkedByHand) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    Image* image;
    double lowPercent, highPercent;
    float low, high;
    float tolerance;  // below the ranked sample
  } cases[] = {
      {"constant", MakeImage(IMAGE_MONO, 1, 2, 3, {7, 7, 7, 7, 7, 7}), 2, 98, 7, 7, 0},
      {"one sample", MakeImage(IMAGE_MONO, 1, 1, 1, {-2.5f}), 2, 98, -2.5f, -2.5f, 0},
      // Ranks 0 and 1 of four: the minimum exactly, then 10 within a thousandth of 100.
      {"ranks 0 and 1", MakeImage(IMAGE_MONO, 1, 1, 4, {0, 10, 60, 100}), 2, 25, 0, 10, 0.1f},
      // 100 % is beyond every rank: the maximum itself.
      {"all", MakeImage(IMAGE_MONO, 1, 1, 4, {0, 10, 60, 100}), 2, 100, 0, 100, 0},
      // An infinity leaves no finite range to narrow: bin 0's lower edge, the minimum.
      {"infinity", MakeImage(IMAGE_MONO, 1, 1, 3, {1, 2, kInf}), 2, 98, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FineHistogram fine;
    ComputeImageStatistics(c.image, &fine);
    const PercentileLevels levels = ImagePercentiles(c.image, fine, c.lowPercent, c.highPercent);
    EXPECT_LE(levels.low, c.low);
    EXPECT_GE(levels.low, c.low - c.tolerance);
    EXPECT_LE(levels.high, c.high);
    EXPECT_GE(levels.high, c.high - c.tolerance);
    DestroyImage(c.image);
  }
}

TEST(ImagePercentiles, ThreePercentAtTheMinimumGivesTheMinimum) {
  // 100 samples: 3 at 0, the rest spread over 10..100; rank 2 is still at 0.
  Image* image = CreateImage("spread", IMAGE_MONO, 1, 10, 10);
  for (int i = 0; i < 100; ++i)
    image->fits->data[0][i / 10][i % 10] = i < 3 ? 0.0f : 10.0f + 90.0f * (i - 3) / 96.0f;
  FineHistogram fine;
  ComputeImageStatistics(image, &fine);
  const PercentileLevels levels = ImagePercentiles(image, fine, 2.0, 98.0);
  EXPECT_EQ(levels.low, 0.0f);
  const float ranked98 = 10.0f + 90.0f * 95 / 96.0f;
  EXPECT_LE(levels.high, ranked98);
  EXPECT_GE(levels.high, ranked98 - 0.1f);
  DestroyImage(image);
}

}  // namespace
}  // namespace quillet
