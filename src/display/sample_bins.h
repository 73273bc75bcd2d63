// Counting every sample of an image into clipped bins:
//   bin = trunc(clip((sample - base) * factor, 0, kBins - 1)),
// a NaN landing in bin 0.  The statistics histogram and the search for the
// display range's percentile levels both count this way.
//
// The work is split into row bands (row_parts.h); each band counts into its own
// copy and the copies are added afterwards, so the totals don't depend on the split.
#pragma once

#include <cstdint>

#include "base/row_parts.h"
#include "display/sample_levels.h"
#include "image/fits_image.h"

namespace quillet {

namespace sample_bins_detail {

// A row is counted in blocks: first the bin numbers of a block (a loop without
// dependencies between samples), then the counting, spread over several copies of
// the counts so that runs of equal bins, which are the rule in sky images, don't
// wait on each other's increments.
constexpr int kBlock = 256;
constexpr int kCopies = 4;

template <int kBins>
struct BinCounts {
  int64_t counts[kCopies][kBins];
};

template <int kBins>
void CountRow(const float* samples, int32_t count, double base, double factor, BinCounts<kBins>* bins) {
  static_assert(kBins >= 1 && kBins <= 256, "bin numbers are packed into bytes");
  constexpr double top = kBins - 1;
  const LevelScale levels = MakeLevelScale(base, factor, top);
  uint8_t block[kBlock];
  for (int32_t start = 0; start < count; start += kBlock) {
    const int n = count - start < kBlock ? static_cast<int>(count - start) : kBlock;
    int k = 0;
    for (; k + 16 <= n; k += 16) {
      const float* s = samples + start + k;
      __m128i bytes = PackLevels(LevelsOfFour(s, levels), LevelsOfFour(s + 4, levels),
                                 LevelsOfFour(s + 8, levels), LevelsOfFour(s + 12, levels));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(block + k), bytes);
    }
    for (; k < n; ++k) {
      // Truncation toward zero then clipping is the same as clipping the real
      // value first; a NaN fails "> 0" and lands in bin 0.
      double v = (static_cast<double>(samples[start + k]) - base) * factor;
      v = v > 0.0 ? v : 0.0;
      v = v < top ? v : top;
      block[k] = static_cast<uint8_t>(static_cast<int>(v));
    }
    k = 0;
    for (; k + kCopies <= n; k += kCopies)
      for (int c = 0; c < kCopies; ++c) ++bins->counts[c][block[k + c]];
    for (; k < n; ++k) ++bins->counts[0][block[k]];
  }
}

}  // namespace sample_bins_detail

// Counts every sample of every plane; totals[b] receives the count of bin b.
template <int kBins>
void CountSampleBins(SampleArray data, int16_t planes, int16_t rows, int16_t columns, double base,
                     double factor, int64_t (&totals)[kBins]) {
  using Counts = sample_bins_detail::BinCounts<kBins>;
  const int parts = CountRowParts(int64_t{columns} * rows * planes, rows);
  Counts bins[kMaxRowParts];
  RunRowParts(parts, rows, [&](int part, int32_t firstRow, int32_t endRow) {
    Counts& mine = bins[part];
    mine = Counts{};
    for (int16_t p = 0; p < planes; ++p)
      for (int32_t r = firstRow; r < endRow; ++r)
        sample_bins_detail::CountRow(data[p][r], columns, base, factor, &mine);
  });
  for (int b = 0; b < kBins; ++b) {
    totals[b] = 0;
    for (int part = 0; part < parts; ++part)
      for (int c = 0; c < sample_bins_detail::kCopies; ++c) totals[b] += bins[part].counts[c][b];
  }
}

}  // namespace quillet
