// Find Objects against an independent numpy model of the peak test and the
// clipped annulus, on generated star fields; profile objects, names that are
// never reused, Delete Objects and the Mark tool's brightest pixel.
#include "analysis/object_search.h"

#include <cmath>
#include <random>
#include <set>

#include "oracle_support.h"

namespace quillet {
namespace {

using namespace analysis_testing;

struct Star {
  double x, y, amplitude, sigma;
};

// A Gaussian star field over a sky of `sky` with Gaussian noise of `noise`.
Image* MakeStarField(int16_t columns, int16_t rows, const std::vector<Star>& stars, float sky, float noise,
                     unsigned seed, int16_t planes = 1) {
  std::mt19937 random(seed);
  std::normal_distribution<float> gauss(0.0f, noise);
  return MakeImage(
      columns, rows,
      [&](int, int row, int column) {
        double v = sky + gauss(random);
        for (const Star& s : stars) {
          const double q = (column - s.x) * (column - s.x) + (row - s.y) * (row - s.y);
          v += s.amplitude * std::exp(-q / (2 * s.sigma * s.sigma));
        }
        return static_cast<float>(v);
      },
      planes);
}

// The objects' centres in the order made (the list is newest first).
std::vector<std::pair<int, int>> CentresInOrderMade(const Image* image) {
  std::vector<std::pair<int, int>> centres;
  for (const ImageObject* o = GetImageObjects(image); o; o = GetNextObject(o))
    centres.insert(centres.begin(), {static_cast<int>(GetObjectValue(o, SLOT_CENTER_X)),
                                     static_cast<int>(GetObjectValue(o, SLOT_CENTER_Y))});
  return centres;
}

TEST(FindObjects, StarFieldsAgreeWithTheNumpyModel) {
  std::mt19937 random(3);
  std::uniform_real_distribution<double> x(2, 117), y(2, 87), amplitude(50, 3000), sigma(0.8, 2.5);
  struct Field {
    const char* name;
    float noise;
    int stars;
    int16_t columns, rows;  // the last is large enough to be searched in bands on separate threads
  } fields[] = {{"clean", 0.5f, 12, 120, 90}, {"noisy", 10.0f, 25, 120, 90}, {"large", 10.0f, 40, 800, 700}};
  for (const Field& field : fields) {
    std::vector<Star> stars;
    const double across = field.columns / 120.0, down = field.rows / 90.0;
    for (int i = 0; i < field.stars; ++i)
      stars.push_back({x(random) * across, y(random) * down, amplitude(random), sigma(random)});
    Image* image = MakeStarField(field.columns, field.rows, stars, 100.0f, field.noise, 17);
    FindLocalPeakObjects(image);
    std::vector<std::pair<int, int>> want;
    for (const std::string& line : RunOracle("find " + WritePlane(image, field.name))) {
      const std::vector<double> n = Numbers(line);
      ASSERT_EQ(n.size(), 2u) << line;
      want.emplace_back(static_cast<int>(n[0]), static_cast<int>(n[1]));
    }
    EXPECT_GE(want.size(), 5u) << field.name << ": the field must have something to find";
    EXPECT_EQ(CentresInOrderMade(image), want) << field.name;
    DestroyImage(image);
  }
}

TEST(FindObjects, PeakTestEdgeCases) {
  struct Case {
    const char* name;
    std::vector<std::tuple<int, int, float>> pixels;  // on a zero 12 x 10 image
    std::vector<std::pair<int, int>> found;
  } cases[] = {
      {"a plateau of two equal pixels has no peak", {{5, 5, 9.0f}, {6, 5, 9.0f}}, {}},
      // The annulus of a corner pixel in a small image still holds zeros.
      {"a bright corner pixel above its three neighbours", {{0, 0, 5.0f}}, {{0, 0}}},
      {"a negative dip is no peak", {{4, 4, -5.0f}}, {}},
      {"a NaN neighbour rejects a peak", {{5, 5, 9.0f}, {6, 6, NAN}}, {}},
      {"a NaN sample is no peak", {{5, 5, NAN}}, {}},
      {"a peak in the last column", {{11, 4, 5.0f}}, {{11, 4}}},
      // Each star lies in the other's annulus on an otherwise flat sky: the
      // clipping ends on the flat values instead of going round for ever.
      {"a star in a flat annulus", {{3, 5, 500.0f}, {7, 5, 5000.0f}}, {{3, 5}, {7, 5}}},
  };
  for (const Case& c : cases) {
    Image* image = MakeImage(12, 10, [](int, int, int) { return 0.0f; });
    for (auto [column, row, value] : c.pixels) GetImageRow(image, 0, row)[column] = value;
    FindLocalPeakObjects(image);
    EXPECT_EQ(CentresInOrderMade(image), c.found) << c.name;
    DestroyImage(image);
  }
}

TEST(FindObjects, EmptyAnnulusTakesAnyPositivePeakAndRgbPlanesAreEachScanned) {
  // 3 x 3: every annulus pixel (d >= 4) lies outside the image.
  Image* tiny = MakeImage(3, 3, [](int, int row, int column) { return row == 1 && column == 1 ? 0.5f : 0.0f; });
  EXPECT_EQ(FindLocalPeakObjects(tiny), 1);
  DestroyImage(tiny);
  Image* rgb = MakeStarField(40, 30, {{20, 15, 500, 1.3}}, 10.0f, 0.0f, 1, 3);
  EXPECT_EQ(FindLocalPeakObjects(rgb), 3) << "one star, found once per plane";
  DestroyImage(rgb);
}

TEST(FindObjects, SecondRunDoublesTheObjectsAndNamesContinueWithoutReuse) {
  Image* image = MakeStarField(60, 40, {{10, 10, 900, 1.3}, {40, 25, 700, 1.5}}, 50.0f, 0.0f, 1);
  ASSERT_EQ(FindLocalPeakObjects(image), 2);
  ASSERT_EQ(FindLocalPeakObjects(image), 2);
  std::vector<std::string> names;
  for (const ImageObject* o = GetImageObjects(image); o; o = GetNextObject(o)) names.insert(names.begin(), GetObjectName(o));
  EXPECT_EQ(names, (std::vector<std::string>{"Object 1", "Object 2", "Object 3", "Object 4"}));
  // Deleting "Object 2" leaves three objects; the next must not be "Object 4" again.
  ImageObject* second = GetNextObject(GetNextObject(GetImageObjects(image)));
  ASSERT_STREQ(GetObjectName(second), "Object 2");
  RemoveImageObject(image, second);
  FreeImageObject(second);
  ImageObject* mark = MarkObject(image, 40, 25);
  ASSERT_NE(mark, nullptr);
  std::set<std::string> unique;
  for (const ImageObject* o = GetImageObjects(image); o; o = GetNextObject(o)) unique.insert(GetObjectName(o));
  EXPECT_EQ(unique.size(), 4u);
  EXPECT_STREQ(GetObjectName(mark), "Object 5");
  DestroyImage(image);
}

TEST(ProfileObjects, RectangleIsThreeSigmaClippedToTheImageAndCentresOutsideAreRefused) {
  Image* image = MakeImage(20, 16, [](int, int, int) { return 0.0f; });
  struct Case {
    double x, y;
    int16_t left, top, right, bottom;
  } cases[] = {
      {10, 10, 6, 6, 14, 14},  // floor(6.6) = 6, ceil(13.4) = 14
      {1, 14.6, 0, 11, 5, 15},  // clipped at the left and the bottom
      {19.2, 0.2, 15, 0, 19, 4},
  };
  for (const Case& c : cases) {
    ImageObject* object = MakeProfileObject(image, c.x, c.y, 1.3);
    ASSERT_NE(object, nullptr);
    int16_t l, t, r, b;
    GetObjectBounds(object, &l, &t, &r, &b);
    EXPECT_EQ(std::vector<int>({l, t, r, b}), std::vector<int>({c.left, c.top, c.right, c.bottom})) << c.x << "," << c.y;
    EXPECT_EQ(GetObjectValue(object, SLOT_CENTER_X), c.x) << "the centre stays unclipped";
    EXPECT_EQ(GetObjectValue(object, SLOT_WIDTH), 1.3);
    FreeImageObject(object);
  }
  for (auto [x, y] : {std::pair{-0.6, 5.0}, {20.5, 5.0}, {5.0, 15.5}, {5.0, NAN}, {1e9, 3.0}})
    EXPECT_EQ(MakeProfileObject(image, x, y, 1.3), nullptr) << x << "," << y;
  DestroyImage(image);
}

TEST(DeleteObjects, SelectionRemovesObjectsWhoseRoundedCentreLiesInsideAndNoneClearsAll) {
  Image* image = MakeImage(30, 30, [](int, int, int) { return 0.0f; });
  for (auto [x, y] : {std::pair{5.4, 5.4}, {5.6, 5.0}, {10.0, 10.0}, {20.0, 20.0}})
    AddImageObject(image, MakeProfileObject(image, x, y, 1.3));
  ImageObject* selection = NewImageObject(OBJECT_RECTANGLE, 0, 0, 5, 10);
  EXPECT_EQ(DeleteObjects(image, selection), 1) << "(5.6 + 0.5) truncates to column 6, outside";
  SetObjectBounds(selection, 25, 25, 29, 29);
  EXPECT_EQ(DeleteObjects(image, selection), 0);
  EXPECT_EQ(GetImageObjectCount(image), 3);
  EXPECT_EQ(DeleteObjects(image, nullptr), 3);
  EXPECT_EQ(GetImageObjectCount(image), 0);
  FreeImageObject(selection);
  DestroyImage(image);
}

TEST(BrightestPixelNear, DiscIsClippedAndTiesKeepTheEarlierPixel) {
  Image* image = MakeImage(10, 10, [](int, int, int) { return 0.0f; });
  auto set = [&](int column, int row, float v) { GetImageRow(image, 0, row)[column] = v; };
  set(3, 3, 5.0f);  // distance (3, 3): d² 18 > 9, outside the disc from (0, 0)
  set(2, 1, 4.0f);
  set(1, 2, 4.0f);  // the same value later in row order
  int16_t column = 0, row = 0;
  FindBrightestPixelNear(GetImagePlane(image, 0), 10, 10, &column, &row, 3);
  EXPECT_EQ(column, 2);
  EXPECT_EQ(row, 1);
  DestroyImage(image);
}

}  // namespace
}  // namespace quillet
