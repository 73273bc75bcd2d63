// Sample arithmetic; see arithmetic.h.  Each operation is its own tight loop over
// a row so that the compiler vectorises it, and the rows are split between
// threads (see row_bands.h).
#include "process/arithmetic.h"

#include <algorithm>
#include <cmath>

#include "process/row_bands.h"

namespace quillet {
namespace {

template <typename Combine>
void ForEachRowPair(FITSImage* image, const FITSImage* second, Combine combine) {
  const int32_t planes = std::min(image->naxis3, second->naxis3);
  const int32_t rows = std::min(image->naxis2, second->naxis2);
  const int32_t columns = std::min(image->naxis1, second->naxis1);
  SplitRows(SampleCount(columns, rows, planes), rows, [&](int32_t first, int32_t end) {
    for (int32_t p = 0; p < planes; ++p)
      for (int32_t r = first; r < end; ++r) combine(image->data[p][r], second->data[p][r], columns);
  });
}

template <typename Combine>
void ForEachRow(FITSImage* image, Combine combine) {
  SplitRows(SampleCount(image->naxis1, image->naxis2, image->naxis3), image->naxis2, [&](int32_t first, int32_t end) {
    for (int32_t p = 0; p < image->naxis3; ++p)
      for (int32_t r = first; r < end; ++r) combine(image->data[p][r], image->naxis1);
  });
}

}  // namespace

void ArithmeticWithConstant(FITSImage* image, ArithmeticOperation operation, float constant) {
  const float c = constant;
  switch (operation) {
    case ARITHMETIC_ADD:
      ForEachRow(image, [c](float* a, int32_t n) { for (int32_t k = 0; k < n; ++k) a[k] += c; });
      break;
    case ARITHMETIC_SUBTRACT:
      ForEachRow(image, [c](float* a, int32_t n) { for (int32_t k = 0; k < n; ++k) a[k] -= c; });
      break;
    case ARITHMETIC_MULTIPLY:
      ForEachRow(image, [c](float* a, int32_t n) { for (int32_t k = 0; k < n; ++k) a[k] *= c; });
      break;
    case ARITHMETIC_DIVIDE:
      if (c == 0.0f)
        ForEachRow(image, [](float* a, int32_t n) { std::fill(a, a + n, 0.0f); });
      else
        ForEachRow(image, [c](float* a, int32_t n) { for (int32_t k = 0; k < n; ++k) a[k] /= c; });
      break;
  }
}

void ArithmeticWithImage(FITSImage* image, ArithmeticOperation operation, const FITSImage* second) {
  switch (operation) {
    case ARITHMETIC_ADD:
      ForEachRowPair(image, second, [](float* a, const float* b, int32_t n) { for (int32_t k = 0; k < n; ++k) a[k] += b[k]; });
      break;
    case ARITHMETIC_SUBTRACT:
      ForEachRowPair(image, second, [](float* a, const float* b, int32_t n) { for (int32_t k = 0; k < n; ++k) a[k] -= b[k]; });
      break;
    case ARITHMETIC_MULTIPLY:
      ForEachRowPair(image, second, [](float* a, const float* b, int32_t n) { for (int32_t k = 0; k < n; ++k) a[k] *= b[k]; });
      break;
    case ARITHMETIC_DIVIDE:
      ForEachRowPair(image, second, [](float* a, const float* b, int32_t n) {
        for (int32_t k = 0; k < n; ++k) a[k] = b[k] != 0.0f ? a[k] / b[k] : 0.0f;
      });
      break;
  }
}

void InvertSamples(FITSImage* image) {
  float minimum = INFINITY, maximum = -INFINITY;
  for (int32_t p = 0; p < image->naxis3; ++p)
    for (int32_t r = 0; r < image->naxis2; ++r)
      for (const float* a = image->data[p][r]; a < image->data[p][r] + image->naxis1; ++a)
        if (std::isfinite(*a)) minimum = std::fmin(minimum, *a), maximum = std::fmax(maximum, *a);
  const double sum = static_cast<double>(minimum) + maximum;
  ForEachRow(image, [sum](float* a, int32_t n) {
    for (int32_t k = 0; k < n; ++k)
      if (std::isfinite(a[k])) a[k] = static_cast<float>(sum - a[k]);
  });
}

bool IsUsableConstant(double constant) {
  const float single = static_cast<float>(constant);
  return std::isfinite(single) && (single != 0.0f || constant == 0.0);
}

}  // namespace quillet
