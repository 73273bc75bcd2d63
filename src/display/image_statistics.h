// Image statistics for automatic display scaling: the smallest and largest sample
// and a 100-bin histogram of every sample of every plane, kept in the Image.  The
// percentile levels found from them are in image_percentiles.h.
//
// Samples that are not numbers never become the minimum or maximum and are
// counted in bin 0.  The results do not depend on how the work is split between
// threads: they are exactly those of one pass in plane, row, column order.
#pragma once

#include "display/fine_histogram.h"
#include "image/image.h"

namespace quillet {

// Fills image->minimum, image->maximum and image->histogram.
//  - minimum and maximum: those of all samples that are numbers, in the bit form
//    of the first sample (in plane, row, column order) that equals them, so that
//    +0 and -0 come out as a single pass finds them; both are NaN only when no
//    sample is a number;
//  - bin = (sample - minimum) * 100 / (maximum - minimum) truncated, clipped to
//    0..99 (the maximum lands in bin 99); all samples go to bin 0 when minimum
//    equals maximum.
void ComputeImageStatistics(Image* image);
// The same, and the histogram's bins split into fine bins (fine_histogram.h),
// counted in the same pass.
void ComputeImageStatistics(Image* image, FineHistogram* fine);

}  // namespace quillet
