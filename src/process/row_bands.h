// Splitting a full frame's rows between threads, for the kernels whose rows are
// independent: convolution, resampling and stacking, whose work is arithmetic,
// and flips and arithmetic, which only stream samples but still finish in about
// half the time on two cores, one core alone not keeping the memory busy.
//
// Invariant: band(first, last) is called once for each of consecutive row ranges
// covering 0..rows-1 (one range on a small frame), and has returned for all of
// them when SplitRows returns.
#pragma once

#include <cstdint>

#include "base/row_parts.h"

namespace quillet {

template <typename Band>
void SplitRows(int64_t samples, int32_t rows, const Band& band) {
  RunRowParts(CountRowParts(samples, rows), rows, [&band](int, int32_t first, int32_t last) { band(first, last); });
}

// The samples of a FITSImage, for SplitRows.
inline int64_t SampleCount(int32_t columns, int32_t rows, int32_t planes) {
  return int64_t{columns} * rows * planes;
}

}  // namespace quillet
