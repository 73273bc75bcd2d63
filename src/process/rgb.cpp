// RGB kernels; see rgb.h.
#include "process/rgb.h"

#include <cstring>

namespace quillet {
namespace {

void CopyPlane(const FITSImage* source, int32_t from, FITSImage* target, int32_t to) {
  for (int32_t r = 0; r < target->naxis2; ++r)
    std::memcpy(target->data[to][r], source->data[from][r], sizeof(float) * target->naxis1);
}

}  // namespace

void CombineRGBSamples(const FITSImage* red, const FITSImage* green, const FITSImage* blue, FITSImage* target) {
  CopyPlane(red, 0, target, 0);
  CopyPlane(green, 0, target, 1);
  CopyPlane(blue, 0, target, 2);
}

void CopyPlaneSamples(const FITSImage* source, int32_t plane, FITSImage* target) {
  CopyPlane(source, plane, target, 0);
}

void BalanceSamples(FITSImage* image, const double weights[3]) {
  for (int32_t p = 0; p < image->naxis3; ++p) {
    const double weight = weights[p % 3];
    for (int32_t r = 0; r < image->naxis2; ++r) {
      float* row = image->data[p][r];
      for (int32_t k = 0; k < image->naxis1; ++k) row[k] = static_cast<float>(row[k] * weight);
    }
  }
}

}  // namespace quillet
