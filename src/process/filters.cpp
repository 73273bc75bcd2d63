// Filters and clipping; see filters.h.
//
// Convolution gathers the kernel's nonzero entries as taps (in the kernel's row
// order) and computes eight adjacent output samples at a time, their double sums
// held in registers while every tap adds its weighted samples: each sum still
// adds its terms in the kernel's order, and a product of a float sample and a
// float weight is exact in double, so the vector code rounds exactly as the
// written sum does.  The source rows a kernel covers are kept converted to
// double in a ring, each row converted once.  Where the processor has AVX2 the
// same code is compiled for it; a full frame is split between two threads.
#include "process/filters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <thread>
#include <vector>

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

// The nonzero entries of a kernel: where each reads, relative to the output
// sample, and its weight.
struct Taps {
  int32_t count;
  int32_t rowOffset[kMaxKernelSize * kMaxKernelSize];
  int32_t columnOffset[kMaxKernelSize * kMaxKernelSize];
  double weight[kMaxKernelSize * kMaxKernelSize];
};

Taps TapsOf(const Kernel* kernel) {
  Taps taps{};
  const int32_t half = kernel->size / 2;
  for (int32_t m = 0; m < kernel->size; ++m)
    for (int32_t n = 0; n < kernel->size; ++n)
      if (kernel->values[m][n] != 0.0f) {
        taps.rowOffset[taps.count] = m - half;
        taps.columnOffset[taps.count] = n - half;
        taps.weight[taps.count++] = kernel->values[m][n];
      }
  return taps;
}

using Double4 = double __attribute__((vector_size(32)));

// Output columns first..last-1 of one row; `rows` point at the source rows the
// taps read, as doubles (one per tap, already offset by the tap's column).
inline __attribute__((always_inline)) void ConvolveSpanBody(const double* const* rows, const double* weight,
                                                           int32_t taps, int32_t first, int32_t last, float* target) {
  int32_t k = first;
  for (; k + 8 <= last; k += 8) {
    Double4 low = {0.0, 0.0, 0.0, 0.0}, high = {0.0, 0.0, 0.0, 0.0};
    for (int32_t t = 0; t < taps; ++t) {
      Double4 a, b;
      std::memcpy(&a, rows[t] + k, sizeof a);
      std::memcpy(&b, rows[t] + k + 4, sizeof b);
      low += weight[t] * a;
      high += weight[t] * b;
    }
    for (int l = 0; l < 4; ++l) {
      target[k + l] = static_cast<float>(low[l]);
      target[k + 4 + l] = static_cast<float>(high[l]);
    }
  }
  for (; k < last; ++k) {
    double sum = 0.0;
    for (int32_t t = 0; t < taps; ++t) sum += weight[t] * rows[t][k];
    target[k] = static_cast<float>(sum);
  }
}

void ConvolveSpanPlain(const double* const* rows, const double* weight, int32_t taps, int32_t first, int32_t last,
                       float* target) {
  ConvolveSpanBody(rows, weight, taps, first, last, target);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void ConvolveSpanAVX2(const double* const* rows, const double* weight, int32_t taps,
                                                      int32_t first, int32_t last, float* target) {
  ConvolveSpanBody(rows, weight, taps, first, last, target);
}
#endif

using SpanProcedure = void (*)(const double* const*, const double*, int32_t, int32_t, int32_t, float*);

SpanProcedure ChooseSpanProcedure() {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) return &ConvolveSpanAVX2;
#endif
  return &ConvolveSpanPlain;
}

// Rows first..last-1 of every plane.
void ConvolveRows(const FITSImage* source, FITSImage* target, const Taps* taps, int32_t size, int32_t first,
                  int32_t last) {
  static const SpanProcedure span = ChooseSpanProcedure();
  const int32_t half = size / 2, columns = source->naxis1, rows = source->naxis2;
  // Source row i as doubles lives in ring slot i % size while rows i - half ..
  // i + half are being written.
  std::vector<double> ring(static_cast<std::size_t>(size) * columns);
  const double* tapRows[kMaxKernelSize * kMaxKernelSize];
  for (int32_t p = 0; p < source->naxis3; ++p) {
    int32_t converted = -1;  // the last source row in the ring
    for (int32_t r = first; r < last; ++r) {
      float* to = target->data[p][r];
      std::memcpy(to, source->data[p][r], sizeof(float) * columns);
      if (r < half || r >= rows - half || columns <= 2 * half) continue;
      for (int32_t i = std::max(converted + 1, r - half); i <= r + half; ++i) {
        const float* from = source->data[p][i];
        double* slot = ring.data() + static_cast<std::size_t>(i % size) * columns;
        for (int32_t c = 0; c < columns; ++c) slot[c] = from[c];
      }
      converted = r + half;
      for (int32_t t = 0; t < taps->count; ++t)
        tapRows[t] = ring.data() + static_cast<std::size_t>((r + taps->rowOffset[t]) % size) * columns +
                     taps->columnOffset[t];
      span(tapRows, taps->weight, taps->count, half, columns - half, to);
    }
  }
}

// Below this many samples a second thread costs more than it saves.
constexpr int64_t kThreadedSamples = int64_t{1} << 20;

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
  const Taps taps = TapsOf(kernel);
  const int32_t size = kernel->size, rows = source->naxis2;
  if (int64_t{source->naxis1} * rows * source->naxis3 < kThreadedSamples) {
    ConvolveRows(source, target, &taps, size, 0, rows);
    return;
  }
  std::thread lower(ConvolveRows, source, target, &taps, size, rows / 2, rows);
  ConvolveRows(source, target, &taps, size, 0, rows / 2);
  lower.join();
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
