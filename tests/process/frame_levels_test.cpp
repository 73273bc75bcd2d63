// A frame's background and noise, normalisation and noise weights, on frames
// whose median and median absolute deviation are known by construction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "process/frame_levels.h"
#include "process_test_support.h"

namespace quillet {
namespace {

// 1..99 in a shuffled order, and a column of NaN that must not count: the
// median is 50 and the absolute deviations are 0 once and 1..49 twice each, so
// their median is 25.
TEST(FrameLevels, BackgroundIsTheMedianAndNoiseTheScaledMedianDeviation) {
  std::vector<float> values(99);
  std::iota(values.begin(), values.end(), 1.0f);
  std::shuffle(values.begin(), values.end(), std::mt19937(3));
  FITSImage* frame = MakeEmpty(10, 11, 2);
  for (int r = 0; r < 11; ++r)
    for (int c = 0; c < 10; ++c) frame->data[1][r][c] = c == 9 ? NAN : values[r * 9 + c];
  FrameLevels levels{};
  ASSERT_TRUE(MeasureFrameLevels(frame, 1, &levels));
  EXPECT_EQ(levels.background, 50.0);
  EXPECT_DOUBLE_EQ(levels.noise, 1.4826 * 25);
  for (int r = 0; r < 11; ++r)
    for (int c = 0; c < 10; ++c) frame->data[0][r][c] = NAN;
  EXPECT_FALSE(MeasureFrameLevels(frame, 0, &levels));
  FreeFITSImage(frame);
}

TEST(FrameLevels, NormalisationMatchesTheReferenceAndWeightsFollowTheNoise) {
  const FrameLevels reference{80.0, 2.0}, frame{50.0, 4.0}, dark{0.0, 3.0};
  const struct {
    NormalizeMethod method;
    FrameLevels levels;
    double scale, offset;
  } cases[] = {
      {NORMALIZE_NONE, frame, 1.0, 0.0},
      {NORMALIZE_ADDITIVE, frame, 1.0, 30.0},
      {NORMALIZE_MULTIPLICATIVE, frame, 1.6, 0.0},
      {NORMALIZE_MULTIPLICATIVE, dark, 1.0, 0.0},  // a level of 0 can't be scaled to 80
  };
  for (const auto& c : cases) {
    const Normalization n = NormalizationFor(c.method, c.levels, reference);
    EXPECT_DOUBLE_EQ(n.scale, c.scale);
    EXPECT_DOUBLE_EQ(n.offset, c.offset);
  }
  float samples[] = {50.0f, 60.0f};
  NormalizeSamples(samples, 2, NormalizationFor(NORMALIZE_MULTIPLICATIVE, frame, reference));
  EXPECT_EQ(samples[0], 80.0f);
  EXPECT_EQ(samples[1], 96.0f);

  // Scaled by 1.6, the second frame's noise is 6.4 against the reference's 2.
  const FrameLevels levels[] = {reference, frame, {10.0, 0.0}};
  const Normalization normalizations[] = {{}, {1.6, 0.0}, {}};
  float weights[3];
  NoiseWeights(levels, normalizations, 3, weights);
  EXPECT_FLOAT_EQ(weights[0], 1.0f);
  EXPECT_FLOAT_EQ(weights[1], 4.0f / (6.4f * 6.4f));
  EXPECT_FLOAT_EQ(weights[2], 1.0f);
  NormalizeMethod method;
  EXPECT_TRUE(FindNormalizeMethod("multiplicative", &method));
  EXPECT_EQ(method, NORMALIZE_MULTIPLICATIVE);
  EXPECT_FALSE(FindNormalizeMethod("scale", &method));
}

}  // namespace
}  // namespace quillet
