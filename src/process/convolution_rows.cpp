// Convolution rows; see convolution_rows.h.
//
// The loops work on eight samples at a time as GCC/Clang vector types, so that
// one body serves every processor: it is compiled once for plain x86-64 (SSE2)
// and again for AVX2 and for AVX-512, and the widest the processor has is picked
// on first use.  Like the rest of the module this file is built without fused
// multiply-add, so that every machine rounds alike.
#include "process/convolution_rows.h"
#include "base/vector_level.h"

#include <cstring>
#include <utility>

// The vector helpers below are always inlined, so no call passes a vector in
// registers whose convention would depend on the instruction set.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace quillet {
namespace {

constexpr int32_t kLanes = 8;

using Float8 = float __attribute__((vector_size(kLanes * sizeof(float))));
using Double8 = double __attribute__((vector_size(kLanes * sizeof(double))));

// Written element by element, which compilers turn into one widening load
// (__builtin_convertvector of a loaded vector takes GCC three instructions).
QUILLET_INLINE Double8 Widen(const float* from) {
  Double8 values;
  for (int32_t i = 0; i < kLanes; ++i) values[i] = from[i];
  return values;
}

// Adding 0.0 turns an exactly zero sum of -0.0 terms into +0.0, as a sum that
// starts from 0.0 has it, and changes nothing else.
QUILLET_INLINE void Narrow(float* to, Double8 sum) {
  const Float8 samples = __builtin_convertvector(sum + 0.0, Float8);
  std::memcpy(to, &samples, sizeof samples);
}

// The window's column sums at columns from .. from + 7: full over all its rows,
// outer without the centre row (full = outer + centre row).
template <int Half>
QUILLET_INLINE void SumColumns(const float* const* rows, int32_t from, Double8* outer, Double8* full) {
  Double8 sum = Widen(rows[0] + from);
  for (int i = 1; i <= 2 * Half; ++i)
    if (i != Half) sum += Widen(rows[i] + from);
  *outer = sum;
  *full = sum + Widen(rows[Half] + from);
}

template <int Half>
QUILLET_INLINE double SumColumn(const float* const* rows, int32_t column, bool withCentre) {
  double sum = rows[0][column];
  for (int i = 1; i <= 2 * Half; ++i)
    if (i != Half) sum += rows[i][column];
  return withCentre ? sum + rows[Half][column] : sum;
}

// Lanes K .. K + 7 of the sixteen in low, high.
template <int K>
QUILLET_INLINE Double8 Lanes(Double8 low, Double8 high) {
  return __builtin_shufflevector(low, high, K, K + 1, K + 2, K + 3, K + 4, K + 5, K + 6, K + 7);
}

// The sums of the windows whose first columns are lane 0 .. 7 of low: their
// column sums in column order, the centre column's without its centre row when
// Centred.
template <int Half, bool Centred, int... K>
QUILLET_INLINE Double8 SumWindows(Double8 outerLow, Double8 outerHigh, Double8 fullLow, Double8 fullHigh,
                                  std::integer_sequence<int, K...>) {
  Double8 sum = fullLow;
  ((sum += Centred && K + 1 == Half ? Lanes<K + 1>(outerLow, outerHigh) : Lanes<K + 1>(fullLow, fullHigh)), ...);
  return sum;
}

// The boxes: weight times the window's sum; the centred box: the centre weight
// times the centre sample plus the outer weight times the sum of the others.
// Each column is summed once, and the windows are put together from the column
// sums of two neighbouring vectors held in registers; the tail, too short for a
// pair of vectors, is summed one output sample at a time in the same order.
template <int Half, bool Centred>
QUILLET_INLINE void BoxRow(const ConvolutionPlan* plan, const float* const* windowRows, int32_t columns,
                           float* target) {
  const double outerWeight = plan->outer, centreWeight = plan->centre;
  const float* rows[2 * Half + 1];  // held in registers: no store below can change them
  for (int i = 0; i <= 2 * Half; ++i) rows[i] = windowRows[i];
  int32_t j = Half;  // the output sample, whose window starts at column j - Half
  if (2 * kLanes <= columns) {
    Double8 outerLow, fullLow;
    SumColumns<Half>(rows, 0, &outerLow, &fullLow);
    for (; j - Half + 2 * kLanes <= columns; j += kLanes) {
      Double8 outerHigh, fullHigh;
      SumColumns<Half>(rows, j - Half + kLanes, &outerHigh, &fullHigh);
      const Double8 sum = SumWindows<Half, Centred>(outerLow, outerHigh, fullLow, fullHigh,
                                                    std::make_integer_sequence<int, 2 * Half>());
      Narrow(target + j, Centred ? centreWeight * Widen(rows[Half] + j) + outerWeight * sum : outerWeight * sum);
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

// Any other kernel: every tap in the kernel's order, sums from 0.0.  Four
// vectors of output at a time keep enough independent sums in flight that the
// additions, which must stay in order within each sum, do not wait on each other.
QUILLET_INLINE void TapsRow(const ConvolutionPlan* plan, const float* const* rows, int32_t columns, float* target) {
  constexpr int32_t kBlock = 4 * kLanes;
  const float* from[kMaxKernelSize * kMaxKernelSize];
  for (int32_t t = 0; t < plan->taps; ++t) from[t] = rows[plan->tapRow[t]] + plan->tapColumn[t];
  const int32_t last = columns - plan->half;
  int32_t c = plan->half;
  for (; c + kBlock <= last; c += kBlock) {
    Double8 sum[4] = {};
    for (int32_t t = 0; t < plan->taps; ++t)
      for (int q = 0; q < 4; ++q) sum[q] += plan->tapWeight[t] * Widen(from[t] + c + q * kLanes);
    for (int q = 0; q < 4; ++q) Narrow(target + c + q * kLanes, sum[q]);
  }
  for (; c < last; ++c) {
    double sum = 0.0;
    for (int32_t t = 0; t < plan->taps; ++t) sum += plan->tapWeight[t] * from[t][c];
    target[c] = static_cast<float>(sum);
  }
}

QUILLET_INLINE void RowBody(const ConvolutionPlan* plan, const float* const* rows, int32_t columns, float* target) {
  const bool centred = plan->shape == ConvolutionPlan::CENTRED_BOX;
  if (plan->shape == ConvolutionPlan::TAPS)
    TapsRow(plan, rows, columns, target);
  else if (plan->half == 1)
    centred ? BoxRow<1, true>(plan, rows, columns, target) : BoxRow<1, false>(plan, rows, columns, target);
  else
    centred ? BoxRow<2, true>(plan, rows, columns, target) : BoxRow<2, false>(plan, rows, columns, target);
}

void RowPlain(const ConvolutionPlan* plan, const float* const* rows, int32_t columns, float* target) {
  RowBody(plan, rows, columns, target);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void RowAVX2(const ConvolutionPlan* plan, const float* const* rows,
                                                  int32_t columns, float* target) {
  RowBody(plan, rows, columns, target);
}

__attribute__((target("avx512f"))) void RowAVX512(const ConvolutionPlan* plan, const float* const* rows,
                                                   int32_t columns, float* target) {
  RowBody(plan, rows, columns, target);
}
#endif

// The weight that every entry but the centre has, or 0 when they differ.
float OuterWeight(const Kernel* kernel) {
  const int32_t half = kernel->size / 2;
  const float weight = kernel->values[0][0];
  for (int32_t m = 0; m < kernel->size; ++m)
    for (int32_t n = 0; n < kernel->size; ++n)
      if ((m != half || n != half) && kernel->values[m][n] != weight) return 0.0f;
  return weight;
}

}  // namespace

ConvolutionPlan PlanConvolution(const Kernel* kernel) {
  ConvolutionPlan plan{};
  plan.half = kernel->size / 2;
  const float centre = kernel->values[plan.half][plan.half];
  const float outer = OuterWeight(kernel);
  if ((plan.half == 1 || plan.half == 2) && outer != 0.0f && centre != 0.0f) {
    plan.shape = centre == outer ? ConvolutionPlan::BOX : ConvolutionPlan::CENTRED_BOX;
    plan.outer = outer;
    plan.centre = centre;
    return plan;
  }
  plan.shape = ConvolutionPlan::TAPS;
  for (int32_t m = 0; m < kernel->size; ++m)
    for (int32_t n = 0; n < kernel->size; ++n)
      if (kernel->values[m][n] != 0.0f) {
        plan.tapRow[plan.taps] = m;
        plan.tapColumn[plan.taps] = n - plan.half;
        plan.tapWeight[plan.taps++] = kernel->values[m][n];
      }
  return plan;
}

void ConvolveRow(const ConvolutionPlan* plan, const float* const* rows, int32_t columns, float* target) {
  static const VectorLevel level = DetectVectorLevel();
  ConvolveRowAt(level, plan, rows, columns, target);
}

void ConvolveRowAt(VectorLevel level, const ConvolutionPlan* plan, const float* const* rows, int32_t columns,
                   float* target) {
  switch (level) {
#if defined(__x86_64__)
    case VectorLevel::AVX512:
      return RowAVX512(plan, rows, columns, target);
    case VectorLevel::AVX2:
      return RowAVX2(plan, rows, columns, target);
#endif
    default:
      return RowPlain(plan, rows, columns, target);
  }
}

}  // namespace quillet
