// The percentile levels of an image that automatic display scaling stretches
// between (2 % and 98 %), found precisely rather than read off the 100-bin
// statistics histogram.
//
// A sky with a few saturated stars puts nearly every sample into one or two of
// the histogram's bins, so a bin's edge says almost nothing about where the 2 %
// and 98 % samples are; the fine bins counted with the histogram
// (fine_histogram.h) place them instead.
#pragma once

#include "display/fine_histogram.h"
#include "image/image.h"

namespace quillet {

struct PercentileLevels {
  float low;
  float high;
};

// The samples at two cumulative percentages of the image.  The level at percent p
// belongs to the sample of rank trunc(n * p / 100) in ascending order (0-based, n
// = rows * columns * planes, samples that are not numbers ranking below every
// number); a rank of n or more is the maximum.
//  - Each level is at most 0.1 % of the image's range (maximum - minimum) below
//    its sample, never above it and never below the minimum.
//  - The two levels are equal exactly when the two ranked samples are equal.
//  - An image whose range is not a positive finite number (constant, holding an
//    infinity, or without any number) gets the lower edges of the histogram bins
//    that hold the ranks instead: the minimum for bin 0.
// Uses the minimum, maximum, histogram and fine histogram last computed by
// ComputeImageStatistics; reads the samples again only while the two ranked
// samples share a fine bin (range / kFineBins wide), a few passes at most.
PercentileLevels ImagePercentiles(const Image* image, const FineHistogram& fine, double lowPercent,
                                  double highPercent);

// The same ranks among the numbers of the image's valid area only (every plane;
// image/valid_area.h), found exactly: the samples themselves, not levels near
// them.  When the two are equal they become the valid numbers' minimum and
// maximum; without any number there, the image's statistics minimum and maximum.
// For pictures whose filled borders (zeros a rotation or an alignment put there)
// would otherwise pull the automatic range towards 0.
PercentileLevels ValidAreaPercentiles(const Image* image, double lowPercent, double highPercent);

}  // namespace quillet
