// Splitting a whole-image loop into bands of rows that run on separate threads:
// the display passes and the processing kernels share it.
//
// A pass over every sample splits cleanly by rows.  Small images stay on the calling thread, where starting a
// thread would cost more than it saves.  Callers make their results independent of
// the split: each band writes only its own rows, and whatever bands accumulate is
// combined in band order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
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
// keeping everyone waiting.  Half the threads take chunks from the top down, the
// others from the bottom up, so that until they meet they work on parts of the
// image far apart, which memory serves better than neighbouring rows.  For work
// whose chunks write only their own rows and accumulate nothing.
template <typename Work>
void RunRowChunks(int parts, int32_t rows, int32_t chunkRows, Work work) {
  const int32_t chunks = (rows + chunkRows - 1) / chunkRows;
  std::mutex taking;
  int32_t front = 0, back = chunks;  // chunks front..back-1 are left
  RunRowParts(parts, parts, [&](int part, int32_t, int32_t) {
    for (;;) {
      int32_t chunk;
      {
        const std::lock_guard<std::mutex> lock(taking);
        if (front == back) return;
        chunk = part % 2 == 0 ? front++ : --back;
      }
      work(chunk * chunkRows, std::min((chunk + 1) * chunkRows, rows));
    }
  });
}

}  // namespace quillet
