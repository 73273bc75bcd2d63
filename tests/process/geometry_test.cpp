// The geometry kernels on the small cases whose results can be written down:
// exact quarter turns, shifts with and without wrapping, scaling by 2 and 0.5,
// trimming with negative margins, flips, and the sizes that are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "process/geometry.h"
#include "process_test_support.h"

namespace quillet {
namespace {

const Rows kFourByThree = {{11, 12, 13, 14}, {21, 22, 23, 24}, {31, 32, 33, 34}};

struct Turn {
  double degrees;
  Rows expected;
};

TEST(GeometryTest, MultiplesOfNinetyDegreesAreExactTurns) {
  const Turn turns[] = {
      {90, {{14, 24, 34}, {13, 23, 33}, {12, 22, 32}, {11, 21, 31}}},
      {180, {{34, 33, 32, 31}, {24, 23, 22, 21}, {14, 13, 12, 11}}},
      {270, {{31, 21, 11}, {32, 22, 12}, {33, 23, 13}, {34, 24, 14}}},
      {-90, {{31, 21, 11}, {32, 22, 12}, {33, 23, 13}, {34, 24, 14}}},
      {0, kFourByThree},
      {720, kFourByThree},
  };
  FITSImage* source = MakeSamples({kFourByThree});
  for (const Turn& turn : turns) {
    const int quarters = QuarterTurnsOf(turn.degrees);
    ASSERT_GE(quarters, 0) << turn.degrees;
    const int32_t columns = static_cast<int32_t>(turn.expected[0].size());
    const int32_t rows = static_cast<int32_t>(turn.expected.size());
    FITSImage* target = MakeEmpty(columns, rows, 1);
    QuarterTurnSamples(source, target, quarters);
    EXPECT_EQ(PlaneRows(target, 0), turn.expected) << turn.degrees;
    FreeFITSImage(target);
  }
  EXPECT_EQ(QuarterTurnsOf(30.0), -1);
  EXPECT_EQ(QuarterTurnsOf(NAN), -1);
  FreeFITSImage(source);
}

TEST(GeometryTest, ArbitraryAngleOfZeroKeepsSizeAndSamples) {
  const RotationFrame frame = ComputeRotationFrame(4, 3, 0.0);
  EXPECT_EQ(frame.columns, 4);
  EXPECT_EQ(frame.rows, 3);
  FITSImage* source = MakeSamples({kFourByThree});
  FITSImage* target = MakeEmpty(4, 3, 1);
  RotateSamples(source, target, &frame);
  EXPECT_EQ(PlaneRows(target, 0), kFourByThree);
  FreeFITSImage(source);
  FreeFITSImage(target);
}

// Frames large enough to be split between threads and walked in tiles, against
// the lookup the rotation is defined by, sample for sample: new[j][i] =
// SampleAt(u, -v) with (u, v) the point (minX + i, maxY - j) turned back.
TEST(GeometryTest, ArbitraryRotationOfLargeFramesIsTheLookupAtEveryPosition) {
  const struct {
    int32_t columns, rows, planes;
    double degrees;
  } cases[] = {{701, 433, 1, 30.0},  {509, 611, 3, -137.5}, {300, 1000, 2, 1e-7},
               {1000, 300, 4, 271.3}, {640, 480, 1, 90.0004}, {480, 640, 1, 89.9}};
  for (const auto& c : cases) {
    FITSImage* source = MakeEmpty(c.columns, c.rows, c.planes);
    for (int32_t p = 0; p < c.planes; ++p)
      for (int32_t r = 0; r < c.rows; ++r)
        for (int32_t k = 0; k < c.columns; ++k) source->data[p][r][k] = float(p * 1000000 + r * 1000 + k + 1);
    const RotationFrame frame = ComputeRotationFrame(c.columns, c.rows, c.degrees);
    FITSImage* target = MakeEmpty(int32_t(frame.columns), int32_t(frame.rows), c.planes);
    for (int32_t p = 0; p < c.planes; ++p)  // outside positions must be written, not left
      for (int32_t j = 0; j < target->naxis2; ++j) std::fill_n(target->data[p][j], target->naxis1, -1.0f);
    RotateSamples(source, target, &frame);
    int64_t mismatches = 0, inside = 0;
    for (int32_t p = 0; p < c.planes; ++p)
      for (int32_t j = 0; j < target->naxis2; ++j)
        for (int32_t i = 0; i < target->naxis1; ++i) {
          const double x = frame.minX + i, y = frame.maxY - j;
          const float expected =
              SampleAt(source->data[p], c.columns, c.rows, x * frame.cosine + y * frame.sine, x * frame.sine - y * frame.cosine);
          inside += expected != 0.0f;
          mismatches += target->data[p][j][i] != expected;
        }
    EXPECT_EQ(mismatches, 0) << c.degrees;
    EXPECT_GT(inside, int64_t{c.columns} * c.rows * c.planes * 9 / 10) << c.degrees;
    FreeFITSImage(source);
    FreeFITSImage(target);
  }
}

struct ShiftCase {
  double right, down;
  bool wrap;
  Rows expected;
};

TEST(GeometryTest, ShiftMovesByTruncatedPixelsAndWrapsOnce) {
  const ShiftCase cases[] = {
      {1, 0, false, {{0, 11, 12, 13}, {0, 21, 22, 23}, {0, 31, 32, 33}}},
      {1, 0, true, {{14, 11, 12, 13}, {24, 21, 22, 23}, {34, 31, 32, 33}}},
      {0, -1, false, {{21, 22, 23, 24}, {31, 32, 33, 34}, {0, 0, 0, 0}}},
      // k - 2.5 reads column trunc(k - 2.5); wrapped, k = 0 reads column trunc(1.5).
      {2.5, 0, false, {{0, 0, 0, 11}, {0, 0, 0, 21}, {0, 0, 0, 31}}},
      {2.5, 0, true, {{12, 13, 14, 11}, {22, 23, 24, 21}, {32, 33, 34, 31}}},
      // A shift by the width or more stays outside after the one correction.
      {9, 0, true, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
  };
  FITSImage* source = MakeSamples({kFourByThree});
  for (const ShiftCase& shift : cases) {
    FITSImage* target = MakeEmpty(4, 3, 1);
    ShiftSamples(source, target, -1, shift.right, shift.down, shift.wrap);
    EXPECT_EQ(PlaneRows(target, 0), shift.expected) << shift.right << "," << shift.down << " wrap " << shift.wrap;
    FreeFITSImage(target);
  }
  FreeFITSImage(source);
}

TEST(GeometryTest, ShiftOfOnePlaneLeavesTheOthers) {
  FITSImage* source = MakeSamples({kFourByThree, kFourByThree, kFourByThree});
  FITSImage* target = ResizeFITSImage(source, 4, 3, 3, true);
  ShiftSamples(source, target, 1, 1, 0, false);
  EXPECT_EQ(PlaneRows(target, 0), kFourByThree);
  EXPECT_EQ(PlaneRows(target, 1)[0], (std::vector<float>{0, 11, 12, 13}));
  EXPECT_EQ(PlaneRows(target, 2), kFourByThree);
  FreeFITSImage(source);
  FreeFITSImage(target);
}

TEST(GeometryTest, ScaleRepeatsOrSkipsSamples) {
  FITSImage* source = MakeSamples({{{1, 2}, {3, 4}}});
  FITSImage* doubled = MakeEmpty(4, 4, 1);
  ScaleSamples(source, doubled, 2.0, 2.0);
  EXPECT_EQ(PlaneRows(doubled, 0), (Rows{{1, 1, 2, 2}, {1, 1, 2, 2}, {3, 3, 4, 4}, {3, 3, 4, 4}}));
  FITSImage* halved = MakeEmpty(2, 1, 1);
  FITSImage* wide = MakeSamples({{{1, 2, 3, 4}, {5, 6, 7, 8}}});
  ScaleSamples(wide, halved, 0.5, 0.5);
  EXPECT_EQ(PlaneRows(halved, 0), (Rows{{1, 3}}));
  EXPECT_EQ(ScaledLength(320, 0.5), 160);
  EXPECT_EQ(ScaledLength(3, 1e300), INT64_MAX);
  for (FITSImage* image : {source, doubled, halved, wide}) FreeFITSImage(image);
}

TEST(GeometryTest, TrimWithNegativeMarginsAddsZeros) {
  FITSImage* source = MakeSamples({{{1, 2}, {3, 4}}});
  FITSImage* target = MakeEmpty(4, 3, 1);
  TrimSamples(source, target, -1, -1);
  EXPECT_EQ(PlaneRows(target, 0), (Rows{{0, 0, 0, 0}, {0, 1, 2, 0}, {0, 3, 4, 0}}));
  FreeFITSImage(source);
  FreeFITSImage(target);
}

TEST(GeometryTest, FlippingTwiceRestoresTheSamples) {
  FITSImage* source = MakeSamples({kFourByThree});
  FITSImage* once = MakeEmpty(4, 3, 1);
  FITSImage* twice = MakeEmpty(4, 3, 1);
  for (bool horizontal : {true, false}) {
    FlipSamples(source, once, horizontal);
    EXPECT_NE(PlaneRows(once, 0), kFourByThree);
    FlipSamples(once, twice, horizontal);
    EXPECT_EQ(PlaneRows(twice, 0), kFourByThree);
  }
  for (FITSImage* image : {source, once, twice}) FreeFITSImage(image);
}

TEST(GeometryTest, SizesOutsideOneTo32767AreNotAllowed) {
  EXPECT_TRUE(IsImageSizeAllowed(1, 32767));
  EXPECT_FALSE(IsImageSizeAllowed(0, 5));
  EXPECT_FALSE(IsImageSizeAllowed(32768, 5));
  EXPECT_FALSE(IsImageSizeAllowed(5, -3));
  // A 45-degree turn of a large frame is wider than the program can hold.
  EXPECT_GT(ComputeRotationFrame(32767, 20000, 45.0).columns, 32767);
}

}  // namespace
}  // namespace quillet
