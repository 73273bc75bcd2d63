// How the Display tab's sliders spread an image's values over their travel.
//
// A linear slider over minimum..maximum of a sky frame with a few saturated
// stars puts the whole sky within a step or two.  Here a slider position stands
// for a share of the samples instead: position p of kLevelSteps lies where the
// blended cumulative share
//     share(v) = kSampleShare * (samples below v) / n + (1 - kSampleShare) * (v - lo) / (hi - lo)
// reaches p / kLevelSteps.  So most of the travel goes where most samples lie,
// and the rest of the range still gets a part of the travel in proportion to
// its width.
//
// Invariants:
// - share is strictly increasing on lo..hi (its linear part is), so value and
//   position map onto each other monotonically; position 0 is lo and
//   kLevelSteps is hi.
// - One step never spans more than (hi - lo) / 1250: (1 - kSampleShare) *
//   kLevelSteps is 1250, so a step is finer than a thousandth of the range.
// - Values outside lo..hi sit at the ends of the travel.
#pragma once

#include <cstdint>
#include <vector>

#include "image/image.h"

namespace quillet {

constexpr int16_t kLevelSteps = 5000;
constexpr double kSampleShare = 0.75;

struct LevelScale {
  double lo = 0.0, hi = 0.0;
  // The blended share at the edges of equal parts of lo..hi; empty when the
  // range is empty.
  std::vector<double> shares;
};

// The scale for `image` over lo..hi: one pass over every sample of every plane
// (samples that are not numbers are left out).
LevelScale MakeLevelScale(const Image* image, double lo, double hi);
// The slider position (0..kLevelSteps) of a value, rounded to the nearest.
int16_t LevelPosition(const LevelScale& scale, double value);
// The value a slider position stands for.
double LevelValue(const LevelScale& scale, int32_t position);

}  // namespace quillet
