// Filters and clipping; see filters.h.  Convolution walks a row in blocks of
// columns whose double sums stay in the first-level cache, adding one kernel
// entry's weighted row at a time: every sum still adds its terms in the kernel's
// order, and the inner loop is a plain multiply-add that vectorises.
#include "process/filters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace quillet {
namespace {

struct KernelEntry {
  const char* name;
  Kernel kernel;
};

constexpr float kNinth = 1.0f / 9.0f;
constexpr float kTwentyFifth = 0.04f;

// The Gradient's centre is 0 so that its entries sum to 0 and flat areas become 0.
const KernelEntry kKernels[] = {
    {"soft-smooth", {3, {{kNinth, kNinth, kNinth}, {kNinth, kNinth, kNinth}, {kNinth, kNinth, kNinth}}}},
    {"hard-smooth",
     {5,
      {{kTwentyFifth, kTwentyFifth, kTwentyFifth, kTwentyFifth, kTwentyFifth},
       {kTwentyFifth, kTwentyFifth, kTwentyFifth, kTwentyFifth, kTwentyFifth},
       {kTwentyFifth, kTwentyFifth, kTwentyFifth, kTwentyFifth, kTwentyFifth},
       {kTwentyFifth, kTwentyFifth, kTwentyFifth, kTwentyFifth, kTwentyFifth},
       {kTwentyFifth, kTwentyFifth, kTwentyFifth, kTwentyFifth, kTwentyFifth}}}},
    {"soft-sharpen", {3, {{-1, -1, -1}, {-1, 10, -1}, {-1, -1, -1}}}},
    {"hard-sharpen",
     {5, {{-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1}, {-1, -1, 25, -1, -1}, {-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1}}}},
    {"gradient",
     {5, {{0, 0, -1, 0, 0}, {0, -1, -1, -1, 0}, {-1, -1, 0, 1, 1}, {0, 1, 1, 1, 0}, {0, 0, 1, 0, 0}}}},
};

constexpr int32_t kBlock = 512;  // columns per block: 4 KB of double sums

void ConvolveRow(const SamplePlane source, int32_t row, const Kernel* kernel, int32_t columns, float* target) {
  const int32_t half = kernel->size / 2;
  double sums[kBlock];
  for (int32_t start = half; start < columns - half; start += kBlock) {
    const int32_t count = std::min(kBlock, columns - half - start);
    std::fill(sums, sums + count, 0.0);
    for (int32_t m = 0; m < kernel->size; ++m) {
      const float* line = source[row - half + m] + start - half;
      for (int32_t n = 0; n < kernel->size; ++n) {
        const double weight = kernel->values[m][n];
        if (weight == 0.0) continue;
        const float* in = line + n;
        for (int32_t k = 0; k < count; ++k) sums[k] += weight * in[k];
      }
    }
    for (int32_t k = 0; k < count; ++k) target[start + k] = static_cast<float>(sums[k]);
  }
}

}  // namespace

bool GetConvolutionKernel(int16_t number, Kernel* kernel) {
  if (number < 1 || number > static_cast<int16_t>(std::size(kKernels))) return false;
  *kernel = kKernels[number - 1].kernel;
  return true;
}

int16_t FindConvolutionKernel(const char* name) {
  for (std::size_t i = 0; i < std::size(kKernels); ++i)
    if (std::strcmp(kKernels[i].name, name) == 0) return static_cast<int16_t>(i + 1);
  return 0;
}

void ConvolveSamples(const FITSImage* source, FITSImage* target, const Kernel* kernel) {
  const int32_t columns = source->naxis1, rows = source->naxis2, half = kernel->size / 2;
  for (int32_t p = 0; p < source->naxis3; ++p) {
    for (int32_t r = 0; r < rows; ++r) {
      float* to = target->data[p][r];
      std::memcpy(to, source->data[p][r], sizeof(float) * columns);
      if (r >= half && r < rows - half) ConvolveRow(source->data[p], r, kernel, columns, to);
    }
  }
}

void ClipSamples(const FITSImage* source, FITSImage* target, float upperThreshold, float upperReplacement,
                 float lowerThreshold, float lowerReplacement) {
  for (int32_t p = 0; p < source->naxis3; ++p)
    for (int32_t r = 0; r < source->naxis2; ++r) {
      const float* from = source->data[p][r];
      float* to = target->data[p][r];
      for (int32_t k = 0; k < source->naxis1; ++k) {
        const float v = from[k];
        to[k] = v > upperThreshold ? upperReplacement : v < lowerThreshold ? lowerReplacement : v;
      }
    }
}

}  // namespace quillet
