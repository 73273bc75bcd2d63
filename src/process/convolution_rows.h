// The inner loop of convolution: one output row at a time, from the source rows
// its kernel covers, with the sums in double.
//
// A kernel is first sorted into one of three plans:
// - a box (every entry the same weight w, the two smoothing kernels): w times the
//   sum of the window;
// - a centred box (one weight around a different centre weight, the two
//   sharpening kernels): centre weight times the centre sample plus the outer
//   weight times the sum of the other samples;
// - anything else (Gradient): every nonzero entry as a tap, summed in the
//   kernel's row order.
// The boxes add each column of the window first and then the column sums, so a
// window costs a few additions per sample instead of a multiply-add per entry.
// Their sums take the same terms (every entry that is not 0, each once) in
// another order.  A product of a float weight and a float sample is exact in
// double, and so is a sum of a window's samples whose magnitudes are within
// about 2^25 of each other, so either sum is the exact one or within a rounding
// of double of it; rounded once to float they agree, unless the exact sum lies
// within that rounding of halfway between two floats.  Infinities and NaN give
// what the kernel-order sum gives (NaN when +inf and -inf meet), since the same
// terms take part.
//
// Invariant: an exactly zero sum is +0.0, as a sum from 0.0 gives.
#pragma once

#include <cstdint>

#include "process/filters.h"
#include "base/vector_level.h"

namespace quillet {

struct ConvolutionPlan {
  enum Shape { BOX, CENTRED_BOX, TAPS } shape;
  int32_t half;   // the kernel reaches this far on each side
  double outer;   // BOX: the weight; CENTRED_BOX: every weight but the centre's
  double centre;  // CENTRED_BOX: the centre's weight
  // TAPS: the nonzero entries in the kernel's row order.
  int32_t taps;
  int32_t tapRow[kMaxKernelSize * kMaxKernelSize];  // 0 .. 2 * half
  int32_t tapColumn[kMaxKernelSize * kMaxKernelSize];  // relative to the output sample
  double tapWeight[kMaxKernelSize * kMaxKernelSize];
};

ConvolutionPlan PlanConvolution(const Kernel* kernel);

// Output columns half .. columns - half - 1 of one row, whose source rows r -
// half .. r + half are rows[0 .. 2 * half]; columns > 2 * half.
void ConvolveRow(const ConvolutionPlan* plan, const float* const* rows, int32_t columns, float* target);
// The same with the loop built for `level`, which the processor must have (the
// tests run every level this machine has against the plain one).
void ConvolveRowAt(VectorLevel level, const ConvolutionPlan* plan, const float* const* rows, int32_t columns,
                   float* target);

}  // namespace quillet
