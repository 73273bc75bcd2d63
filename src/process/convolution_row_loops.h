// The convolution row loops as templates over the vector width L (doubles per
// vector), included by one file per instruction set: convolution_rows.cpp
// (plain x86-64, SSE2), convolution_rows_avx2.cpp (built for AVX2 and FMA) and
// convolution_rows_avx512.cpp (AVX-512).  Each gives its vectors the width of
// its registers (see VectorOf).  Everything here is in an unnamed
// namespace so that each file keeps its own copy, compiled for its own
// instruction set, and the linker never swaps one for another.
//
// Like the rest of the module these files are built without contraction into
// fused multiply-adds, so that every machine rounds alike; the one fused
// multiply-add written out below rounds as its two steps do.
#pragma once

#include <cstring>
#include <utility>

#include "base/vector_level.h"
#include "process/convolution_rows.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// The vector helpers below are always inlined, so no call passes a vector in
// registers whose convention would depend on the instruction set.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace quillet {

// Each instruction set's row loop; ConvolveRowAt calls the one asked for.
void ConvolveRowAVX2(const ConvolutionPlan* plan, const float* const* rows, int32_t columns, float* target);
void ConvolveRowAVX512(const ConvolutionPlan* plan, const float* const* rows, int32_t columns, float* target);

namespace {

template <int L>
using Floats = typename VectorOf<float, L>::Type;
template <int L>
using Doubles = typename VectorOf<double, L>::Type;

// Written element by element, which compilers turn into one widening load
// (__builtin_convertvector of a loaded vector takes GCC three instructions).
template <int L>
QUILLET_INLINE Doubles<L> Widen(const float* from) {
  Doubles<L> values;
  for (int32_t i = 0; i < L; ++i) values[i] = from[i];
  return values;
}

// Adding 0.0 turns an exactly zero sum of -0.0 terms into +0.0, as a sum that
// starts from 0.0 has it, and changes nothing else.
template <int L>
QUILLET_INLINE void Narrow(float* to, Doubles<L> sum) {
  const Floats<L> samples = __builtin_convertvector(sum + 0.0, Floats<L>);
  std::memcpy(to, &samples, sizeof samples);
}

// The window's column sums at columns from .. from + L - 1: full over all its
// rows, outer without the centre row (full = outer + centre row).
template <int L, int Half>
QUILLET_INLINE void SumColumns(const float* const* rows, int32_t from, Doubles<L>* outer, Doubles<L>* full) {
  Doubles<L> sum = Widen<L>(rows[0] + from);
  for (int i = 1; i <= 2 * Half; ++i)
    if (i != Half) sum += Widen<L>(rows[i] + from);
  *outer = sum;
  *full = sum + Widen<L>(rows[Half] + from);
}

template <int Half>
QUILLET_INLINE double SumColumn(const float* const* rows, int32_t column, bool withCentre) {
  double sum = rows[0][column];
  for (int i = 1; i <= 2 * Half; ++i)
    if (i != Half) sum += rows[i][column];
  return withCentre ? sum + rows[Half][column] : sum;
}

// Lanes K .. K + L - 1 of the 2L in low, high.
template <int K, int L, int... I>
QUILLET_INLINE Doubles<L> LanesFrom(Doubles<L> low, Doubles<L> high, std::integer_sequence<int, I...>) {
  return __builtin_shufflevector(low, high, (K + I)...);
}
template <int K, int L>
QUILLET_INLINE Doubles<L> Lanes(Doubles<L> low, Doubles<L> high) {
  return LanesFrom<K, L>(low, high, std::make_integer_sequence<int, L>());
}

// The sums of the windows whose first columns are lane 0 .. L - 1 of low: their
// column sums in column order, the centre column's without its centre row when
// Centred.
template <int L, int Half, bool Centred, int... K>
QUILLET_INLINE Doubles<L> SumWindows(Doubles<L> outerLow, Doubles<L> outerHigh, Doubles<L> fullLow,
                                     Doubles<L> fullHigh, std::integer_sequence<int, K...>) {
  Doubles<L> sum = fullLow;
  ((sum += Centred && K + 1 == Half ? Lanes<K + 1, L>(outerLow, outerHigh) : Lanes<K + 1, L>(fullLow, fullHigh)),
   ...);
  return sum;
}

// The boxes: weight times the window's sum; the centred box: the centre weight
// times the centre sample plus the outer weight times the sum of the others.
// Each column is summed once, and the windows are put together from the column
// sums of two neighbouring vectors held in registers (so a window may span at
// most L + 1 columns); the tail, too short for a pair of vectors, is summed one
// output sample at a time in the same order.
template <int L, int Half, bool Centred>
QUILLET_INLINE void BoxRow(const ConvolutionPlan* plan, const float* const* windowRows, int32_t columns,
                           float* target) {
  static_assert(2 * Half <= L);
  const double outerWeight = plan->outer, centreWeight = plan->centre;
  const float* rows[2 * Half + 1];  // held in registers: no store below can change them
  for (int i = 0; i <= 2 * Half; ++i) rows[i] = windowRows[i];
  int32_t j = Half;  // the output sample, whose window starts at column j - Half
  if (2 * L <= columns) {
    Doubles<L> outerLow, fullLow;
    SumColumns<L, Half>(rows, 0, &outerLow, &fullLow);
    for (; j - Half + 2 * L <= columns; j += L) {
      Doubles<L> outerHigh, fullHigh;
      SumColumns<L, Half>(rows, j - Half + L, &outerHigh, &fullHigh);
      const Doubles<L> sum = SumWindows<L, Half, Centred>(outerLow, outerHigh, fullLow, fullHigh,
                                                          std::make_integer_sequence<int, 2 * Half>());
      Narrow<L>(target + j,
                Centred ? centreWeight * Widen<L>(rows[Half] + j) + outerWeight * sum : outerWeight * sum);
      outerLow = outerHigh;
      fullLow = fullHigh;
    }
  }
  for (; j < columns - Half; ++j) {
    double sum = SumColumn<Half>(rows, j - Half, true);
    for (int k = 1; k <= 2 * Half; ++k) sum += SumColumn<Half>(rows, j - Half + k, !Centred || k != Half);
    target[j] = static_cast<float>((Centred ? centreWeight * rows[Half][j] + outerWeight * sum : outerWeight * sum) + 0.0);
  }
}

// sum + weight * samples.  A float weight times float samples is exact in
// double, so rounding the sum once (a fused multiply-add, where the processor
// has one) gives the same bits as the product and the addition, in one
// instruction instead of two.
template <int L>
QUILLET_INLINE Doubles<L> AddProducts(Doubles<L> sum, double weight, Doubles<L> samples) {
#if defined(__AVX512F__)
  if constexpr (L == 8) return _mm512_fmadd_pd(samples, _mm512_set1_pd(weight), sum);
#endif
#if defined(__FMA__)
  if constexpr (L == 4) return _mm256_fmadd_pd(samples, _mm256_set1_pd(weight), sum);
#endif
  return sum + weight * samples;
}

// Any other kernel: every tap in the kernel's order, sums from 0.0.  Thirty-two
// output samples at a time keep enough independent sums in flight that the
// additions, which must stay in order within each sum, do not wait on each other.
template <int L>
QUILLET_INLINE void TapsRow(const ConvolutionPlan* plan, const float* const* rows, int32_t columns, float* target) {
  constexpr int32_t kBlock = 32, kSums = kBlock / L;
  const float* from[kMaxKernelSize * kMaxKernelSize];
  for (int32_t t = 0; t < plan->taps; ++t) from[t] = rows[plan->tapRow[t]] + plan->tapColumn[t];
  const int32_t last = columns - plan->half;
  int32_t c = plan->half;
  for (; c + kBlock <= last; c += kBlock) {
    Doubles<L> sum[kSums] = {};
    for (int32_t t = 0; t < plan->taps; ++t)
      for (int q = 0; q < kSums; ++q)
        sum[q] = AddProducts<L>(sum[q], plan->tapWeight[t], Widen<L>(from[t] + c + q * L));
    for (int q = 0; q < kSums; ++q) Narrow<L>(target + c + q * L, sum[q]);
  }
  for (; c < last; ++c) {
    double sum = 0.0;
    for (int32_t t = 0; t < plan->taps; ++t) sum += plan->tapWeight[t] * from[t][c];
    target[c] = static_cast<float>(sum);
  }
}

template <int L>
QUILLET_INLINE void RowBody(const ConvolutionPlan* plan, const float* const* rows, int32_t columns, float* target) {
  const bool centred = plan->shape == ConvolutionPlan::CENTRED_BOX;
  if (plan->shape == ConvolutionPlan::TAPS)
    TapsRow<L>(plan, rows, columns, target);
  else if (plan->half == 1)
    centred ? BoxRow<L, 1, true>(plan, rows, columns, target) : BoxRow<L, 1, false>(plan, rows, columns, target);
  else
    centred ? BoxRow<L, 2, true>(plan, rows, columns, target) : BoxRow<L, 2, false>(plan, rows, columns, target);
}

}  // namespace
}  // namespace quillet
