// The mosaic canvas and its samples; see mosaic.h.
#include "process/mosaic.h"

#include <algorithm>
#include <cmath>

#include "process/geometry.h"
#include "process/valid_area_moves.h"
#include "process/world_coordinates.h"

namespace quillet {
namespace {

// Far beyond any axis the program holds, yet safe to subtract and print.
constexpr double kBoundLimit = 1e15;

double ClampBound(double value) {
  if (std::isnan(value)) return kBoundLimit;
  return std::clamp(value, -kBoundLimit, kBoundLimit);
}

}  // namespace

MosaicCanvas PlanMosaicCanvas(int32_t bColumns, int32_t bRows, int32_t aColumns, int32_t aRows,
                              const double aToB[3][2]) {
  double minX = 0.0, maxX = bColumns, minY = 0.0, maxY = bRows;
  const double corners[4][2] = {{0.0, 0.0}, {double(aColumns), 0.0}, {double(aColumns), double(aRows)},
                                {0.0, double(aRows)}};
  bool wild = false;
  for (const auto& corner : corners) {
    const double x = SnapToWholePixel(aToB[0][0] * corner[0] + aToB[1][0] * corner[1] + aToB[2][0]);
    const double y = SnapToWholePixel(aToB[0][1] * corner[0] + aToB[1][1] * corner[1] + aToB[2][1]);
    if (!std::isfinite(x) || !std::isfinite(y)) wild = true;
    if (x < minX) minX = std::trunc(ClampBound(x));
    if (x > maxX) maxX = std::trunc(ClampBound(x));
    if (y < minY) minY = std::trunc(ClampBound(y));
    if (y > maxY) maxY = std::trunc(ClampBound(y));
  }
  if (wild) return MosaicCanvas{0, 0, static_cast<int64_t>(kBoundLimit), static_cast<int64_t>(kBoundLimit)};
  return MosaicCanvas{static_cast<int64_t>(minX), static_cast<int64_t>(minY), static_cast<int64_t>(maxX - minX),
                      static_cast<int64_t>(maxY - minY)};
}

void MosaicSamples(const FITSImage* b, const FITSImage* a, FITSImage* target, const MosaicCanvas* canvas,
                   const double bToA[3][2]) {
  for (int32_t p = 0; p < target->naxis3; ++p) {
    const SamplePlane bPlane = b->data[p];
    const SamplePlane aPlane = a->data[std::min(p, a->naxis3 - 1)];
    for (int32_t r = 0; r < target->naxis2; ++r) {
      SampleRow out = target->data[p][r];
      const double y = static_cast<double>(canvas->top + r);
      for (int32_t k = 0; k < target->naxis1; ++k) {
        const double x = static_cast<double>(canvas->left + k);
        const bool inB = x >= 0.0 && y >= 0.0 && x < b->naxis1 && y < b->naxis2;
        const double u = SnapToWholePixel(bToA[0][0] * x + bToA[1][0] * y + bToA[2][0]);
        const double v = SnapToWholePixel(bToA[0][1] * x + bToA[1][1] * y + bToA[2][1]);
        const bool inA = u >= 0.0 && v >= 0.0 && u < a->naxis1 && v < a->naxis2;
        const float bValue = inB ? bPlane[static_cast<int32_t>(y)][static_cast<int32_t>(x)] : 0.0f;
        const float aValue = inA ? SampleAt(aPlane, a->naxis1, a->naxis2, u, v) : 0.0f;
        out[k] = inA && inB ? (aValue + bValue) * 0.5f : inA ? aValue : bValue;
      }
    }
  }  const PixelMap toB = TrimPixelMap(static_cast<int32_t>(canvas->left), static_cast<int32_t>(canvas->top));
  MoveWorldCoordinates(&target->header, toB);
  // Canvas p lies at B's p + (left, top) and so at A's bToA(p + (left, top)).
  PixelMap toA = AlignmentPixelMap(bToA);
  toA.offset[0] += toA.matrix[0][0] * canvas->left + toA.matrix[0][1] * canvas->top;
  toA.offset[1] += toA.matrix[1][0] * canvas->left + toA.matrix[1][1] * canvas->top;
  CombineValidAreas(b, toB, a, toA, target);
}

}  // namespace quillet
