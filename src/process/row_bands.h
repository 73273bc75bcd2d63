// Splitting a full frame's rows between two threads, for the kernels whose rows
// are independent and whose work is arithmetic more than memory traffic
// (convolution): once a frame is large enough, each half goes to one thread.
// Loops that only stream samples (flips, arithmetic with a constant) gain
// nothing measurable from a second thread and stay on one.
//
// Invariant: band(first, last) is called for rows 0..rows/2-1 and rows/2..rows-1
// exactly once each (or once for all rows on a small frame), and has returned
// for both when SplitRows returns.
#pragma once

#include <cstdint>
#include <thread>

namespace quillet {

// Below this many samples a second thread costs more than it saves.
constexpr int64_t kThreadedSamples = int64_t{1} << 20;

template <typename Band>
void SplitRows(int64_t samples, int32_t rows, const Band& band) {
  if (samples < kThreadedSamples || rows < 2) {
    band(0, rows);
    return;
  }
  std::thread lower([&band, rows] { band(rows / 2, rows); });
  band(0, rows / 2);
  lower.join();
}

// The samples of a FITSImage, for SplitRows.
inline int64_t SampleCount(int32_t columns, int32_t rows, int32_t planes) {
  return int64_t{columns} * rows * planes;
}

}  // namespace quillet
