// The mosaic canvas and its samples: canvas bounds from the mapped corners, the
// averaged overlap, every plane of a colour image, and maps no canvas can hold.
#include "process/mosaic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "process/geometry.h"
#include "process_test_support.h"

namespace quillet {
namespace {

// x' = x + dx, y' = y + dy.
struct Offset {
  double m[3][2];
  Offset(double dx, double dy) : m{{1, 0}, {0, 1}, {dx, dy}} {}
};

TEST(MosaicCanvas, GrowsToTakeInTheOtherImagesCorners) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Offset right10(10, 0), upLeft(-3.7, -2.2), halfIn(0.5, 0.5);
  const double wild[3][2] = {{1e9, 0}, {0, 1}, {0, 0}};
  const double unknown[3][2] = {{nan, 0}, {0, 1}, {0, 0}};
  struct Case {
    const char* name;
    const double (*map)[2];
    MosaicCanvas canvas;
  } cases[] = {
      {"A 10 columns right of B", right10.m, {0, 0, 30, 8}},
      {"A up and left by fractions (bounds truncate toward zero)", upLeft.m, {-3, -2, 23, 10}},
      {"A half a pixel down and right: bounds truncate to B's", halfIn.m, {0, 0, 20, 8}},
      {"a wild map: a size no image has, not a wrapped one", wild, {0, 0, 20000000000, 8}},
  };
  for (const Case& c : cases) {
    const MosaicCanvas canvas = PlanMosaicCanvas(20, 8, 20, 8, c.map);
    EXPECT_EQ(canvas.left, c.canvas.left) << c.name;
    EXPECT_EQ(canvas.top, c.canvas.top) << c.name;
    EXPECT_EQ(canvas.columns, c.canvas.columns) << c.name;
    EXPECT_EQ(canvas.rows, c.canvas.rows) << c.name;
  }
  const MosaicCanvas undefined = PlanMosaicCanvas(20, 8, 20, 8, unknown);
  EXPECT_FALSE(IsImageSizeAllowed(undefined.columns, undefined.rows));
}

TEST(MosaicSamples, OverlapIsAveragedStripsKeepTheirImageAndEveryPlaneIsCombined) {
  // B and A of 4 x 2; A lies 2 columns right of B.  Plane p of B holds 10 (p + 1),
  // A's holds 100 (p + 1) plus its column, so that the lookup position shows.
  auto plane = [](float base, bool withColumn) {
    Rows rows(2, std::vector<float>(4));
    for (auto& row : rows)
      for (int c = 0; c < 4; ++c) row[c] = base + (withColumn ? c : 0);
    return rows;
  };
  FITSImage* b = MakeSamples({plane(10, false), plane(20, false), plane(30, false)});
  FITSImage* a = MakeSamples({plane(100, true), plane(200, true), plane(300, true)});
  const Offset aToB(2, 0), bToA(-2, 0);
  const MosaicCanvas canvas = PlanMosaicCanvas(4, 2, 4, 2, aToB.m);
  ASSERT_EQ(canvas.columns, 6);
  FITSImage* mosaic = MakeEmpty(6, 2, 3);
  MosaicSamples(b, a, mosaic, &canvas, bToA.m);
  for (int p = 0; p < 3; ++p) {
    const float bValue = 10.0f * (p + 1), aBase = 100.0f * (p + 1);
    const std::vector<float> expected = {bValue, bValue, (bValue + aBase) / 2, (bValue + aBase + 1) / 2, aBase + 2,
                                         aBase + 3};
    EXPECT_EQ(PlaneRows(mosaic, p), Rows(2, expected)) << "plane " << p;
  }
  // A monochrome A gives its one plane to every plane of an RGB B.
  FITSImage* mono = MakeSamples({plane(100, true)});
  MosaicSamples(b, mono, mosaic, &canvas, bToA.m);
  EXPECT_EQ(mosaic->data[2][0][5], 103.0f);
  EXPECT_EQ(mosaic->data[2][0][2], (30.0f + 100.0f) / 2);
  for (FITSImage* image : {a, b, mosaic, mono}) FreeFITSImage(image);
}

}  // namespace
}  // namespace quillet
