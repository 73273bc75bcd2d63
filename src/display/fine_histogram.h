// The statistics histogram's 100 bins each split into kFineSplit narrow bins,
// counted in the same pass as the histogram itself, so that automatic display
// scaling can place its percentile levels to within range / kFineBins without
// reading the samples again.
//
// Invariants:
// - Fine bin f lies in histogram bin f / kFineSplit, and a sample's histogram
//   bin is exactly the statistics rule (image_statistics.h): the histogram is the
//   sum of each group of kFineSplit fine bins.
// - Within its histogram bin a sample's fine bin is
//   trunc(clip((sample - minimum) * kFineBins / range)), so fine bin f covers
//   [minimum + f * range / kFineBins, minimum + (f + 1) * range / kFineBins) up to
//   the rounding of those products.
// - The counts do not depend on how the work is split between threads.
#pragma once

#include <cstdint>

#include "image/fits_image.h"
#include "image/image.h"

namespace quillet {

constexpr int kFineSplit = 21;
constexpr int kFineBins = kHistogramBins * kFineSplit;

struct FineHistogram {
  int64_t counts[kFineBins];
};

// Counts every sample of every plane into `fine`, with the histogram bin of a
// sample being trunc(clip((sample - minimum) * scale, 0, kHistogramBins - 1))
// (a NaN in bin 0) and scale = kHistogramBins / range (0 puts every sample into
// fine bin 0).
void CountFineBins(SampleArray data, int16_t planes, int16_t rows, int16_t columns, double minimum,
                   double scale, FineHistogram* fine);

}  // namespace quillet
