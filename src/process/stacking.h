// Stacking: N frames already aligned to one reference, combined sample by sample
// into one picture with less noise.
//
// Invariants:
// - Every frame has the output's columns, rows and planes.
// - A sample that is not a number (NaN: no data, such as the empty border that
//   resampling leaves) takes no part; where no frame has a value the output is 0.0.
// - Sigma-clipped mean: mean and standard deviation of the values, then values
//   farther than κ = 3 standard deviations from the mean are dropped and the
//   mean taken again, twice; a pass that would drop every value keeps them.
// - Rows are independent: large frames are split between two threads.
// - No user-interface dependency.
#pragma once

#include <functional>
#include <vector>

#include "image/fits_image.h"

namespace quillet {

enum class StackMethod { Mean, Median, SigmaClippedMean };

constexpr double kStackClipSigma = 3.0;
constexpr int kStackClipPasses = 2;

// Called with the rows done and the total (planes × rows) as the stack goes on;
// returning false cancels.
using StackProgress = std::function<bool(int done, int total)>;

// Combines `frames` into `output` (all of the same size and plane count).  True
// when done; false when cancelled (output is then partly written) or when the
// frames don't match the output's size.
bool StackFrames(const std::vector<const FITSImage*>& frames, FITSImage* output, StackMethod method,
                 const StackProgress& progress = {});

}  // namespace quillet
