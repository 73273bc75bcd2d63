// Filters and clipping; see filters.h.  Convolution goes row by row
// (convolution_rows.h); a full frame is split between two threads.
#include "process/filters.h"
#include "process/convolution_rows.h"
#include "process/row_bands.h"

#include <cstring>
#include <iterator>

namespace quillet {
namespace {

struct KernelEntry {
  const char* name;   // as quillet-cli takes it
  const char* title;  // as the Convolve submenu and Edit > Undo show it
  Kernel kernel;
};

constexpr float kNinth = 1.0f / 9.0f;
constexpr float kTwentyFifth = 0.04f;

// The Gradient's centre is 0 so that its entries sum to 0 and flat areas become 0.
const KernelEntry kKernels[] = {
    {"soft-smooth", "Soft Smooth", {3, {{kNinth, kNinth, kNinth}, {kNinth, kNinth, kNinth}, {kNinth, kNinth, kNinth}}}},
    {"hard-smooth", "Hard Smooth",
     {5,
      {{kTwentyFifth, kTwentyFifth, kTwentyFifth, kTwentyFifth, kTwentyFifth},
       {kTwentyFifth, kTwentyFifth, kTwentyFifth, kTwentyFifth, kTwentyFifth},
       {kTwentyFifth, kTwentyFifth, kTwentyFifth, kTwentyFifth, kTwentyFifth},
       {kTwentyFifth, kTwentyFifth, kTwentyFifth, kTwentyFifth, kTwentyFifth},
       {kTwentyFifth, kTwentyFifth, kTwentyFifth, kTwentyFifth, kTwentyFifth}}}},
    {"soft-sharpen", "Soft Sharpen", {3, {{-1, -1, -1}, {-1, 10, -1}, {-1, -1, -1}}}},
    {"hard-sharpen", "Hard Sharpen",
     {5, {{-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1}, {-1, -1, 25, -1, -1}, {-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1}}}},
    {"gradient", "Gradient",
     {5, {{0, 0, -1, 0, 0}, {0, -1, -1, -1, 0}, {-1, -1, 0, 1, 1}, {0, 1, 1, 1, 0}, {0, 0, 1, 0, 0}}}},
};

// Rows first..last-1 of every plane: rows whose kernel window does not lie
// wholly inside, and the border columns of the others, are copied.
void ConvolveBand(const FITSImage* source, FITSImage* target, const ConvolutionPlan* plan, int32_t first,
                  int32_t last) {
  const int32_t half = plan->half, columns = source->naxis1, rows = source->naxis2;
  for (int32_t p = 0; p < source->naxis3; ++p)
    for (int32_t r = first; r < last; ++r) {
      const float* from = source->data[p][r];
      float* to = target->data[p][r];
      if (r < half || r >= rows - half || columns <= 2 * half) {
        std::memcpy(to, from, sizeof(float) * columns);
        continue;
      }
      std::memcpy(to, from, sizeof(float) * half);
      std::memcpy(to + columns - half, from + columns - half, sizeof(float) * half);
      ConvolveRow(plan, source->data[p] + r - half, columns, to);
    }
}

// The limits arrive by value and both choices are plain selects, so the loop
// compiles to vector compares and blends (a NaN fails both tests and is kept).
void ClipRow(const float* from, float* to, int32_t columns, float upperThreshold, float upperReplacement,
             float lowerThreshold, float lowerReplacement) {
  for (int32_t k = 0; k < columns; ++k) {
    const float v = from[k];
    const float raised = v < lowerThreshold ? lowerReplacement : v;
    to[k] = v > upperThreshold ? upperReplacement : raised;
  }
}

}  // namespace

bool GetConvolutionKernel(int16_t number, Kernel* kernel) {
  if (number < 1 || number > static_cast<int16_t>(std::size(kKernels))) return false;
  *kernel = kKernels[number - 1].kernel;
  return true;
}

const char* GetConvolutionKernelTitle(int16_t number) {
  if (number < 1 || number > static_cast<int16_t>(std::size(kKernels))) return nullptr;
  return kKernels[number - 1].title;
}

int16_t FindConvolutionKernel(const char* name) {
  for (std::size_t i = 0; i < std::size(kKernels); ++i)
    if (std::strcmp(kKernels[i].name, name) == 0) return static_cast<int16_t>(i + 1);
  return 0;
}

void ConvolveSamples(const FITSImage* source, FITSImage* target, const Kernel* kernel) {
  const ConvolutionPlan plan = PlanConvolution(kernel);
  SplitRows(SampleCount(source->naxis1, source->naxis2, source->naxis3), source->naxis2,
            [&](int32_t first, int32_t last) { ConvolveBand(source, target, &plan, first, last); });
}

void ClipSamples(const FITSImage* source, FITSImage* target, float upperThreshold, float upperReplacement,
                 float lowerThreshold, float lowerReplacement) {
  const int32_t columns = source->naxis1, rows = source->naxis2, planes = source->naxis3;
  SplitRows(SampleCount(columns, rows, planes), rows, [&](int32_t first, int32_t end) {
    for (int32_t p = 0; p < planes; ++p)
      for (int32_t r = first; r < end; ++r)
        ClipRow(source->data[p][r], target->data[p][r], columns, upperThreshold, upperReplacement, lowerThreshold,
                lowerReplacement);
  });
}

}  // namespace quillet
