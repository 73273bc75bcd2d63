// Fine bins in one pass: a row is counted in blocks, first the fine bin numbers of
// a block (eight samples at a time in double precision), then the counting, spread
// over several copies of the counts so that runs of equal bins, the rule in sky
// images and clipped ones, don't wait on each other's increments.  Row bands
// (row_parts.h) count on their own threads and add their counts to the totals
// under a lock; sums of counts don't depend on order.
//
// The bin numbers are computed with AVX2 or SSE2 (vector_support.h): the same
// operations on each value, so the same bins.  The max and min instructions return their second
// operand when a comparison fails, so max(v, 0) turns a NaN into 0 exactly as
// the scalar rule "v > 0 ? v : 0" does, and min(v, top) matches "v < top ? v : top".
#include "display/fine_histogram.h"

#include <immintrin.h>

#include <cstring>
#include <mutex>

#include "base/row_parts.h"
#include "display/vector_support.h"

namespace quillet {

namespace {

constexpr int kBlock = 256;
constexpr int kCopies = 4;
// A band's counts are held in 32 bits while it counts, and added to the totals
// before any of them could pass 2^32.
constexpr int64_t kFlushSamples = int64_t{1} << 30;
constexpr double kTop = kHistogramBins - 1;
constexpr double kFineTop = kFineBins - 1;

struct BandCounts {
  uint32_t counts[kCopies][kFineBins];
};

struct FineScale {
  double minimum, scale;
};

// The histogram bin is the statistics rule: trunc(clip((v - minimum) * scale,
// 0, top)), a NaN landing in bin 0.  The product with kFineSplit can round up
// into the next histogram bin's first fine bin; the fine bin is held within the
// sample's histogram bin.
inline int FineBinOf(float sample, const FineScale& s) {
  double u = (static_cast<double>(sample) - s.minimum) * s.scale;
  u = u > 0.0 ? u : 0.0;
  const int bin = static_cast<int>(u < kTop ? u : kTop);
  double f = u * kFineSplit;
  f = f < kFineTop ? f : kFineTop;
  const int fine = static_cast<int>(f);
  const int last = bin * kFineSplit + kFineSplit - 1;
  return fine < last ? fine : last;
}

// Eight fine bins from the histogram and fine bins of two groups of four.
inline __m128i HeldFineBins(__m128i bins0, __m128i bins1, __m128i fine0, __m128i fine1) {
  const __m128i bins = _mm_packs_epi32(bins0, bins1);
  const __m128i last = _mm_add_epi16(_mm_mullo_epi16(bins, _mm_set1_epi16(kFineSplit)),
                                     _mm_set1_epi16(kFineSplit - 1));
  return _mm_min_epi16(_mm_packs_epi32(fine0, fine1), last);
}

inline void BinsOfTwo(__m128d values, const FineScale& s, __m128i* bins, __m128i* fine) {
  const __m128d u = _mm_max_pd(_mm_mul_pd(_mm_sub_pd(values, _mm_set1_pd(s.minimum)), _mm_set1_pd(s.scale)),
                               _mm_setzero_pd());
  *bins = _mm_cvttpd_epi32(_mm_min_pd(u, _mm_set1_pd(kTop)));
  *fine = _mm_cvttpd_epi32(_mm_min_pd(_mm_mul_pd(u, _mm_set1_pd(kFineSplit)), _mm_set1_pd(kFineTop)));
}

inline void BinsOfFour(const float* samples, const FineScale& s, __m128i* bins, __m128i* fine) {
  const __m128 x = _mm_loadu_ps(samples);
  __m128i b[2], f[2];
  BinsOfTwo(_mm_cvtps_pd(x), s, &b[0], &f[0]);
  BinsOfTwo(_mm_cvtps_pd(_mm_movehl_ps(x, x)), s, &b[1], &f[1]);
  *bins = _mm_unpacklo_epi64(b[0], b[1]);
  *fine = _mm_unpacklo_epi64(f[0], f[1]);
}

void FineBinsSse2(const float* samples, int count, const FineScale& s, uint16_t* out) {
  int k = 0;
  for (; k + 8 <= count; k += 8) {
    __m128i bins[2], fine[2];
    BinsOfFour(samples + k, s, &bins[0], &fine[0]);
    BinsOfFour(samples + k + 4, s, &bins[1], &fine[1]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), HeldFineBins(bins[0], bins[1], fine[0], fine[1]));
  }
  for (; k < count; ++k) out[k] = static_cast<uint16_t>(FineBinOf(samples[k], s));
}

__attribute__((target("avx2"))) inline void BinsOfFourAvx2(__m128 x, const FineScale& s, __m128i* bins,
                                                           __m128i* fine) {
  const __m256d u = _mm256_max_pd(
      _mm256_mul_pd(_mm256_sub_pd(_mm256_cvtps_pd(x), _mm256_set1_pd(s.minimum)), _mm256_set1_pd(s.scale)),
      _mm256_setzero_pd());
  *bins = _mm256_cvttpd_epi32(_mm256_min_pd(u, _mm256_set1_pd(kTop)));
  *fine = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_mul_pd(u, _mm256_set1_pd(kFineSplit)), _mm256_set1_pd(kFineTop)));
}

__attribute__((target("avx2"))) void FineBinsAvx2(const float* samples, int count, const FineScale& s,
                                                  uint16_t* out) {
  int k = 0;
  for (; k + 8 <= count; k += 8) {
    __m128i bins[2], fine[2];
    BinsOfFourAvx2(_mm_loadu_ps(samples + k), s, &bins[0], &fine[0]);
    BinsOfFourAvx2(_mm_loadu_ps(samples + k + 4), s, &bins[1], &fine[1]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), HeldFineBins(bins[0], bins[1], fine[0], fine[1]));
  }
  for (; k < count; ++k) out[k] = static_cast<uint16_t>(FineBinOf(samples[k], s));
}

using FineBinsKernel = void (*)(const float*, int, const FineScale&, uint16_t*);

void CountRow(FineBinsKernel kernel, const float* samples, int32_t count, const FineScale& s, BandCounts* band) {
  uint16_t block[kBlock];
  for (int32_t start = 0; start < count; start += kBlock) {
    const int n = count - start < kBlock ? static_cast<int>(count - start) : kBlock;
    kernel(samples + start, n, s, block);
    int k = 0;
    for (; k + kCopies <= n; k += kCopies)
      for (int c = 0; c < kCopies; ++c) ++band->counts[c][block[k + c]];
    for (; k < n; ++k) ++band->counts[0][block[k]];
  }
}

}  // namespace

void CountFineBins(SampleArray data, int16_t planes, int16_t rows, int16_t columns, double minimum,
                   double scale, FineHistogram* fine) {
  for (int64_t& count : fine->counts) count = 0;
  const FineBinsKernel kernel = UseAvx2() ? FineBinsAvx2 : FineBinsSse2;
  const FineScale s = {minimum, scale};
  const int parts = CountRowParts(int64_t{columns} * rows * planes, rows);
  std::mutex totals;
  RunRowParts(parts, rows, [&](int, int32_t firstRow, int32_t endRow) {
    BandCounts band;
    std::memset(&band, 0, sizeof band);
    auto flush = [&] {
      const std::lock_guard<std::mutex> hold(totals);
      for (int c = 0; c < kCopies; ++c)
        for (int b = 0; b < kFineBins; ++b) fine->counts[b] += band.counts[c][b];
      std::memset(&band, 0, sizeof band);
    };
    int64_t counted = 0;
    for (int16_t p = 0; p < planes; ++p)
      for (int32_t r = firstRow; r < endRow; ++r) {
        if (counted + columns > kFlushSamples) {
          flush();
          counted = 0;
        }
        CountRow(kernel, data[p][r], columns, s, &band);
        counted += columns;
      }
    flush();
  });
}

}  // namespace quillet
