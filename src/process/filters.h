// Filters and clipping: the five fixed convolution kernels, convolution with
// the border kept, and Clip.
//
// Invariants:
// - Kernels are square, of odd size, indexed [row][column] and applied without
//   mirroring (kernel row 0 weighs the upper rows).
// - A convolved sample is the sum over the kernel of kernel value times sample,
//   products and sums in double, rounded once to a 32-bit float; an exactly
//   zero sum is +0.0.  Entries that are 0 are left out of the sum, so an
//   infinite sample under one does not turn the sum into NaN.  The smoothing
//   and sharpening kernels add in another order than the kernel's (see
//   convolution_rows.h), which can change a result only by the last place of
//   double before the rounding to float.
//   Samples whose kernel window does not lie wholly inside keep their values.
#pragma once

#include <cstdint>

#include "image/fits_image.h"

namespace quillet {

enum ConvolutionKernel : int16_t {
  KERNEL_SOFT_SMOOTH = 1,
  KERNEL_HARD_SMOOTH = 2,
  KERNEL_SOFT_SHARPEN = 3,
  KERNEL_HARD_SHARPEN = 4,
  KERNEL_GRADIENT = 5,
};
constexpr int kMaxKernelSize = 5;

struct Kernel {
  int32_t size;  // 3 or 5
  float values[kMaxKernelSize][kMaxKernelSize];
};

// Kernel 1..5 (the Convolve submenu's items); false for any other number.
bool GetConvolutionKernel(int16_t number, Kernel* kernel);
// "Soft Smooth" ... "Gradient" for kernels 1..5, else nullptr.
const char* GetConvolutionKernelTitle(int16_t number);
// The kernel's number for a name ("soft-smooth" ... "gradient"), or 0.
int16_t FindConvolutionKernel(const char* name);

// target = source convolved with the kernel; target has the source's size.
void ConvolveSamples(const FITSImage* source, FITSImage* target, const Kernel* kernel);

// For every sample v of the source: upper replacement when v > upper threshold,
// else lower replacement when v < lower threshold, else v (NaN stays).
void ClipSamples(const FITSImage* source, FITSImage* target, float upperThreshold, float upperReplacement,
                 float lowerThreshold, float lowerReplacement);

}  // namespace quillet
