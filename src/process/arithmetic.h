// Sample arithmetic: the four operations with a constant or with a second sample
// set, and Invert.
//
// Invariants:
// - Each result is what the exact value of the operation on the two 32-bit
//   values rounds to as a 32-bit float (float arithmetic is correctly rounded,
//   so it gives the same as computing in double and rounding once more).
// - With a second set, only the block both have in common changes (planes, rows
//   and columns from 0); the second set may be the first one itself.
// - Division gives 0 where the divisor is 0 (a constant 0 clears every sample).
#pragma once

#include <cstdint>

#include "image/fits_image.h"

namespace quillet {

enum ArithmeticOperation : int16_t {
  ARITHMETIC_ADD = 1,
  ARITHMETIC_SUBTRACT = 2,
  ARITHMETIC_MULTIPLY = 3,
  ARITHMETIC_DIVIDE = 4,
};

void ArithmeticWithConstant(FITSImage* image, ArithmeticOperation operation, float constant);
void ArithmeticWithImage(FITSImage* image, ArithmeticOperation operation, const FITSImage* second);

// Every finite sample v becomes minimum + maximum - v (computed in double), with
// the finite samples' minimum and maximum over all planes; infinite and NaN
// samples stay as they are, so that one of them can't spoil the whole image.
void InvertSamples(FITSImage* image);

// True when `constant` is usable as a 32-bit float: finite there, and not
// rounded to 0 from a value that is not 0 (1e-50 would clear an image it
// divides, 1e39 would fill with infinity an image it is added to).
bool IsUsableConstant(double constant);

}  // namespace quillet
