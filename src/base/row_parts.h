// Splitting a whole-image loop into bands of rows that run on separate threads:
// the display passes and the processing kernels share it.
//
// A pass over every sample splits cleanly by rows.  Small images stay on the calling thread, where starting a
// thread would cost more than it saves.  Callers make their results independent of
// the split: each band writes only its own rows, and whatever bands accumulate is
// combined in band order.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <system_error>
#include <thread>

namespace quillet {

constexpr int kMaxRowParts = 8;

// How many bands a job over `samples` samples in `rows` rows is worth splitting
// into: 1 .. kMaxRowParts, never more than the rows or the machine's cores.
int CountRowParts(int64_t samples, int32_t rows);

// Runs work(part, firstRow, endRow) for each of `parts` bands of [0, rows): band 0
// on the calling thread, the others on their own threads; returns when all are
// done.  A thread that can't be started has its band run on the calling thread.
template <typename Work>
void RunRowParts(int parts, int32_t rows, Work work) {
  std::thread threads[kMaxRowParts];
  bool started[kMaxRowParts] = {};
  auto first = [&](int part) { return static_cast<int32_t>(int64_t{rows} * part / parts); };
  for (int part = 1; part < parts; ++part) {
    try {
      threads[part] = std::thread(work, part, first(part), first(part + 1));
      started[part] = true;
    } catch (const std::system_error&) {
      started[part] = false;
    }
  }
  work(0, first(0), first(1));
  for (int part = 1; part < parts; ++part) {
    if (started[part])
      threads[part].join();
    else
      work(part, first(part), first(part + 1));
  }
}

// Runs work(firstRow, endRow) over [0, rows) in chunks of `chunkRows` rows that
// `parts` threads (the calling one among them) take in turn until none is left,
// so a thread the system holds up leaves its share to the others instead of
// keeping everyone waiting.  For work whose chunks write only their own rows and
// accumulate nothing.
template <typename Work>
void RunRowChunks(int parts, int32_t rows, int32_t chunkRows, Work work) {
  std::atomic<int32_t> next{0};
  RunRowParts(parts, parts, [&](int, int32_t, int32_t) {
    for (int32_t first = next.fetch_add(chunkRows); first < rows; first = next.fetch_add(chunkRows))
      work(first, std::min(first + chunkRows, rows));
  });
}

}  // namespace quillet
