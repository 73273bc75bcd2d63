// Convolution rows; see convolution_rows.h.  The plan, the choice of loop, and
// the loop for plain x86-64.
#include "process/convolution_rows.h"
#include "process/convolution_row_loops.h"

namespace quillet {
namespace {

// Plain x86-64 has two doubles to a register, too few for a 5 x 5 box's pair of
// vectors: it takes four, as two registers.
void RowPlain(const ConvolutionPlan* plan, const float* const* rows, int32_t columns, float* target) {
  RowBody<4>(plan, rows, columns, target);
}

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
      return ConvolveRowAVX512(plan, rows, columns, target);
    case VectorLevel::AVX2:
      return ConvolveRowAVX2(plan, rows, columns, target);
#endif
    default:
      return RowPlain(plan, rows, columns, target);
  }
}

}  // namespace quillet
