// Selection statistics against numpy on random rectangles of random, constant,
// near-constant and RGB data, with first-occurrence positions of the extremes.
#include "analysis/selection_statistics.h"

#include <cmath>
#include <random>

#include "oracle_support.h"

namespace quillet {
namespace {

using namespace analysis_testing;

struct Box {
  int16_t left, top, right, bottom;
};

// Compares the stored slots with numpy's answers for the rectangles (one oracle run).
void ExpectMatchesNumpy(const Image* image, const std::string& plane, const std::vector<Box>& boxes) {
  std::string arguments = "stats " + plane;
  for (const Box& box : boxes)
    for (int v : {box.left, box.top, box.right, box.bottom}) arguments += " " + std::to_string(v);
  const auto lines = RunOracle(arguments);
  ASSERT_EQ(lines.size(), boxes.size());
  for (size_t i = 0; i < boxes.size(); ++i) {
    const Box& box = boxes[i];
    ImageObject* selection = NewImageObject(OBJECT_RECTANGLE, box.left, box.top, box.right, box.bottom);
    ASSERT_TRUE(ComputeSelectionStatistics(image, selection));
    SelectionStatistics s;
    ReadSelectionStatistics(selection, &s);
    FreeImageObject(selection);
    const std::vector<double> want = Numbers(lines[i]);
    ASSERT_EQ(want.size(), 11u) << lines[i];
    const std::string where = plane + " " + std::to_string(box.left) + "," + std::to_string(box.top) + "," +
                              std::to_string(box.right) + "," + std::to_string(box.bottom);
    EXPECT_EQ(s.count, want[0]) << where;
    EXPECT_NEAR(s.sum, want[1], 1e-12 * std::fabs(want[1]) + 1e-9) << where;
    EXPECT_EQ(s.minimum, want[2]) << where;
    EXPECT_EQ(s.minimumColumn, want[3]) << where;
    EXPECT_EQ(s.minimumRow, want[4]) << where;
    EXPECT_EQ(s.maximum, want[5]) << where;
    EXPECT_EQ(s.maximumColumn, want[6]) << where;
    EXPECT_EQ(s.maximumRow, want[7]) << where;
    EXPECT_NEAR(s.mean, want[8], 1e-12 * std::fabs(want[8]) + 1e-12) << where;
    EXPECT_NEAR(s.standardDeviation, want[9], 1e-9 * want[9] + 1e-12) << where;
    EXPECT_FALSE(std::isnan(s.standardDeviation)) << where;
    EXPECT_EQ(s.nonfinite, want[10]) << where;
  }
}

TEST(SelectionStatistics, RandomRectanglesAgreeWithNumpy) {
  std::mt19937 random(12);
  // Values drawn from a few small integers as well, so that ties of the
  // extremes are common and the first occurrence is tested.
  std::uniform_real_distribution<float> wide(-1000.0f, 60000.0f);
  std::uniform_int_distribution<int> few(0, 3);
  struct Field {
    const char* name;
    std::function<float(int, int, int)> value;
  } fields[] = {
      {"wide", [&](int, int, int) { return wide(random); }},
      {"ties", [&](int, int, int) { return static_cast<float>(few(random)); }},
      {"constant", [](int, int, int) { return 1234.5f; }},
      // Near-constant large values: the one-pass formula loses everything here.
      {"flat", [&](int, int, int) { return 1.0e6f + (few(random) == 0 ? 0.0625f : 0.0f); }},
      // NaN and infinities scattered among ordinary values: left out and counted.
      {"nonfinite",
       [&](int, int, int) {
         const float specials[] = {NAN, INFINITY, -INFINITY};
         return few(random) == 0 && few(random) == 0 ? specials[few(random) % 3] : wide(random);
       }},
  };
  for (auto& field : fields) {
    Image* image = MakeImage(67, 41, field.value);
    const std::string plane = WritePlane(image, field.name);
    std::uniform_int_distribution<int> column(0, 66), row(0, 40);
    std::vector<Box> boxes = {{0, 0, 66, 40}, {5, 7, 5, 7}};  // the whole frame, one pixel
    for (int trial = 0; trial < 8; ++trial) {
      int l = column(random), r = column(random), t = row(random), b = row(random);
      if (l > r) std::swap(l, r);
      if (t > b) std::swap(t, b);
      boxes.push_back({static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(r),
                       static_cast<int16_t>(b)});
    }
    ExpectMatchesNumpy(image, plane, boxes);
    DestroyImage(image);
  }
}

TEST(SelectionStatistics, EqualPixelsPlaceBothExtremesAtTheTopLeftAndOnePixelHasNoSpread) {
  Image* image = MakeImage(10, 8, [](int, int, int) { return 7.0f; });
  ImageObject* selection = NewImageObject(OBJECT_RECTANGLE, 2, 3, 6, 5);
  ASSERT_TRUE(ComputeSelectionStatistics(image, selection));
  SelectionStatistics s;
  ReadSelectionStatistics(selection, &s);
  EXPECT_EQ(s.count, 15);
  EXPECT_EQ(s.minimumColumn, 2);
  EXPECT_EQ(s.minimumRow, 3);
  EXPECT_EQ(s.maximumColumn, 2);
  EXPECT_EQ(s.maximumRow, 3);
  EXPECT_EQ(s.standardDeviation, 0.0);
  SetObjectBounds(selection, 4, 4, 4, 4);
  ASSERT_TRUE(ComputeSelectionStatistics(image, selection));
  ReadSelectionStatistics(selection, &s);
  EXPECT_EQ(s.count, 1);
  EXPECT_EQ(s.sum, 7.0);
  EXPECT_EQ(s.mean, 7.0);
  EXPECT_EQ(s.standardDeviation, 0.0);
  FreeImageObject(selection);
  DestroyImage(image);
}

TEST(SelectionStatistics, RgbImagesAreMeasuredOnTheRedPlane) {
  Image* image = MakeImage(6, 5, [](int plane, int row, int column) { return plane * 100.0f + row * 6 + column; }, 3);
  ImageObject* selection = NewImageObject(OBJECT_RECTANGLE, 0, 0, 5, 4);
  ASSERT_TRUE(ComputeSelectionStatistics(image, selection));
  SelectionStatistics s;
  ReadSelectionStatistics(selection, &s);
  EXPECT_EQ(s.minimum, 0.0);
  EXPECT_EQ(s.maximum, 29.0);
  EXPECT_EQ(s.sum, 435.0);
  FreeImageObject(selection);
  DestroyImage(image);
}

TEST(SelectionStatistics, RectanglesReachingOutsideAreClippedAndDisjointOnesRefused) {
  Image* image = MakeImage(6, 5, [](int, int row, int column) { return static_cast<float>(row * 6 + column); });
  ImageObject* selection = NewImageObject(OBJECT_RECTANGLE, -3, 2, 30, 20);
  ASSERT_TRUE(ComputeSelectionStatistics(image, selection));
  EXPECT_EQ(GetObjectValue(selection, STAT_COUNT), 18.0);
  SetObjectBounds(selection, 7, 0, 9, 2);
  EXPECT_FALSE(ComputeSelectionStatistics(image, selection));
  FreeImageObject(selection);
  DestroyImage(image);
}

}  // namespace
}  // namespace quillet
