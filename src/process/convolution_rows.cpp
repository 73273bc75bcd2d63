// Convolution rows; see convolution_rows.h.
//
// The loops work on eight samples at a time as GCC/Clang vector types, so that
// one body serves every processor: it is compiled once for plain x86-64 (SSE2)
// and again for AVX2 and for AVX-512, and the widest the processor has is picked
// on first use.  Like the rest of the module this file is built without fused
// multiply-add, so that every machine rounds alike.
#include "process/convolution_rows.h"
#include "process/vector_level.h"

#include <algorithm>
#include <cstring>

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

QUILLET_INLINE Double8 Load(const double* from) {
  Double8 values;
  std::memcpy(&values, from, sizeof values);
  return values;
}

QUILLET_INLINE void Store(double* to, Double8 values) { std::memcpy(to, &values, sizeof values); }

// Adding 0.0 turns an exactly zero sum of -0.0 terms into +0.0, as a sum that
// starts from 0.0 has it, and changes nothing else.
QUILLET_INLINE void Narrow(float* to, Double8 sum) {
  const Float8 samples = __builtin_convertvector(sum + 0.0, Float8);
  std::memcpy(to, &samples, sizeof samples);
}

// full[c] = the window's column c summed over its rows; with Centred, also
// outer[c] = the same without the centre row (full = outer + centre row).
template <int Half, bool Centred>
QUILLET_INLINE void SumColumns(const float* const* windowRows, int32_t columns, double* outer, double* full) {
  const float* rows[2 * Half + 1];  // held in registers: no store below can change them
  for (int i = 0; i <= 2 * Half; ++i) rows[i] = windowRows[i];
  int32_t c = 0;
  for (; c + kLanes <= columns; c += kLanes) {
    Double8 sum = Widen(rows[0] + c);
    for (int i = 1; i <= 2 * Half; ++i)
      if (i != Half) sum += Widen(rows[i] + c);
    if (Centred) Store(outer + c, sum);
    Store(full + c, sum + Widen(rows[Half] + c));
  }
  for (; c < columns; ++c) {
    double sum = rows[0][c];
    for (int i = 1; i <= 2 * Half; ++i)
      if (i != Half) sum += rows[i][c];
    if (Centred) outer[c] = sum;
    full[c] = sum + rows[Half][c];
  }
}

// Output samples 0 .. count-1 of a box, from the column sums of their windows:
// full[j .. j + 2 * Half] for sample j, whose own column is j + Half.  The box is
// weight times their sum; the centred box is the centre weight times the centre
// sample plus the outer weight times the sum with the centre column's `outer`.
template <int Half, bool Centred>
QUILLET_INLINE void CombineColumns(const ConvolutionPlan* plan, const double* outer, const double* full,
                                   const float* centreRow, int32_t count, float* target) {
  const double outerWeight = plan->outer, centreWeight = plan->centre;
  int32_t j = 0;
  for (; j + kLanes <= count; j += kLanes) {
    Double8 sum = Load(full + j);
    for (int k = 1; k <= 2 * Half; ++k) sum += Load((Centred && k == Half ? outer : full) + j + k);
    Narrow(target + j, Centred ? centreWeight * Widen(centreRow + j) + outerWeight * sum : outerWeight * sum);
  }
  for (; j < count; ++j) {
    double sum = full[j];
    for (int k = 1; k <= 2 * Half; ++k) sum += (Centred && k == Half ? outer : full)[j + k];
    target[j] = static_cast<float>((Centred ? centreWeight * centreRow[j] + outerWeight * sum : outerWeight * sum) + 0.0);
  }
}

// The boxes, a chunk of output columns at a time so that the column sums are
// still in the first-level cache when they are combined.
template <int Half, bool Centred>
QUILLET_INLINE void BoxRow(const ConvolutionPlan* plan, const float* const* rows, int32_t columns, float* target) {
  constexpr int32_t kChunk = 512;
  double outer[kChunk + 2 * Half], full[kChunk + 2 * Half];
  const int32_t last = columns - Half;
  for (int32_t first = Half; first < last; first += kChunk) {
    const int32_t count = std::min(kChunk, last - first);
    const float* chunkRows[2 * Half + 1];
    for (int i = 0; i <= 2 * Half; ++i) chunkRows[i] = rows[i] + first - Half;
    SumColumns<Half, Centred>(chunkRows, count + 2 * Half, outer, full);
    CombineColumns<Half, Centred>(plan, outer, full, rows[Half] + first, count, target + first);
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
