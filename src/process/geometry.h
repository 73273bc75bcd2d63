// Geometry kernels: the nearest-sample lookup and the sample moves behind Flip,
// Trim, Shift, Scale and Rotate, from a source FITSImage into a target of the
// result's size.
//
// Invariants:
// - Source and target are distinct arrays with the same plane count; the target
//   has the size the operation gives (see the size helpers) and every sample of
//   it that the operation covers is written (others keep what they held).
// - Shift, Scale and arbitrary rotations read the source only through SampleAt,
//   so they never interpolate: positions truncate toward zero, and a position
//   outside the source reads 0.0.
// - Quarter turns and flips are exact index permutations.
// - No user-interface dependency: the program and quillet-cli share these.
#pragma once

#include <cmath>
#include <cstdint>

#include "image/fits_image.h"
#include "process/world_coordinates.h"

namespace quillet {

// The sample at row trunc(y), column trunc(x) when 0 <= x < columns and
// 0 <= y < rows, else 0.0 (NaN positions are outside).
inline float SampleAt(const SamplePlane plane, int32_t columns, int32_t rows, double x, double y) {
  if (!(x >= 0.0 && y >= 0.0 && x < columns && y < rows)) return 0.0f;
  return plane[static_cast<int32_t>(y)][static_cast<int32_t>(x)];
}

// A position from a fitted map (alignment, mosaic) carries the fit's rounding
// and the star positions' scatter: 2.9999999999997 where the user's stars lie
// 3 pixels apart.  Truncated as it stands, that reads the neighbouring pixel,
// so a position this close to a whole pixel is taken as that pixel.  The
// tolerance lies well above the fit's rounding and the matcher's precision on
// identical stars (about 1e-4 pixel) and well below any offset a user means.
constexpr double kWholePixelTolerance = 0.01;
inline double SnapToWholePixel(double position) {
  const double whole = std::nearbyint(position);
  return std::fabs(position - whole) <= kWholePixelTolerance ? whole : position;
}
// SampleAt at a position a fitted map gives, whole pixels taken as meant.
inline float MappedSampleAt(const SamplePlane plane, int32_t columns, int32_t rows, double x, double y) {
  return SampleAt(plane, columns, rows, SnapToWholePixel(x), SnapToWholePixel(y));
}

// Mirror left to right (horizontal) or top to bottom; target of the same size.
void FlipSamples(const FITSImage* source, FITSImage* target, bool horizontal);

// target[j][n] = source[top + j][left + n] where that lies in the source, else 0.0.
// Negative margins add zero rows or columns on that side.
void TrimSamples(const FITSImage* source, FITSImage* target, int32_t left, int32_t top);

// Moves the contents right and down (negative: left and up) into a target of the
// same size.  Only `plane` changes (-1: every plane); other planes of the target
// are left as they are.  With `wrap`, a position that falls off one side is
// brought back once by the image's width or height.
void ShiftSamples(const FITSImage* source, FITSImage* target, int32_t plane, double right, double down, bool wrap);

// target[j][k] = SampleAt(source, k / horizontal, j / vertical) for the target's size.
void ScaleSamples(const FITSImage* source, FITSImage* target, double horizontal, double vertical);

// The new size trunc(columns * factor) for a scale factor, as a 32-bit count so
// that callers can refuse what does not fit a 16-bit axis.
int64_t ScaledLength(int32_t length, double factor);

// An arbitrary rotation: the angle's cosine and sine and the bounds of the
// rotated picture, whose size is columns x rows (not yet checked for range).
struct RotationFrame {
  double cosine;
  double sine;
  double minX;
  double maxY;
  int64_t columns;
  int64_t rows;
};
// The rotated frame for a picture of columns x rows turned counterclockwise by
// `degrees`, with the program's degree factor (slightly above pi/180).
RotationFrame ComputeRotationFrame(int32_t columns, int32_t rows, double degrees);
// new[j][i] = SampleAt(source, u, -v) with (u, v) the point (minX + i, maxY - j)
// turned back by the angle.
void RotateSamples(const FITSImage* source, FITSImage* target, const RotationFrame* frame);

// The counterclockwise quarter turns (0..3) that `degrees` is an exact multiple
// of 90 for, or -1.  Such angles rotate by index permutation.
int QuarterTurnsOf(double degrees);
// Exact counterclockwise quarter turns; the target is columns x rows swapped for
// odd turns.
void QuarterTurnSamples(const FITSImage* source, FITSImage* target, int turns);

// How a picture of columns x rows turns by `degrees`: exact quarter turns for
// multiples of 90, else the arbitrary rotation's frame; and the result's size.
struct RotationPlan {
  int turns;  // 0..3, or -1 for an arbitrary angle
  RotationFrame frame;
  int64_t columns, rows;
};
RotationPlan PlanRotation(int32_t columns, int32_t rows, double degrees);
void RotatePlannedSamples(const FITSImage* source, FITSImage* target, const RotationPlan* plan);

// The geometric steps as the program and quillet-cli run them: the samples of
// `target` (the result's size) from `source`, and the header's sky coordinates
// and the valid area moved with them (world_coordinates.h, valid_area_moves.h).
// Each gives the step's map, for the objects to follow (object_moves.h); a shift
// with no single map (wrapping, or of one plane of several) gives the identity.
PixelMap FlipImageSamples(const FITSImage* source, FITSImage* target, bool horizontal);
PixelMap TrimImageSamples(const FITSImage* source, FITSImage* target, int32_t left, int32_t top);
PixelMap ShiftImageSamples(const FITSImage* source, FITSImage* target, int32_t plane, double right, double down,
                           bool wrap);
PixelMap ScaleImageSamples(const FITSImage* source, FITSImage* target, double horizontal, double vertical);
PixelMap RotateImageSamples(const FITSImage* source, FITSImage* target, const RotationPlan* plan);

// True when a size is one the program handles (1..32767 on each axis).
inline bool IsImageSizeAllowed(int64_t columns, int64_t rows) {
  return columns >= 1 && rows >= 1 && columns <= kMaxAxisLength && rows <= kMaxAxisLength;
}

}  // namespace quillet
