// A frame's sky level and noise, and what stacking makes of them: matching each
// frame's level to the reference's before rejection (normalisation), and
// weighting frames by how noisy they are.
//
// Invariants:
// - Background: the median of the plane's samples; noise: 1.4826 x their median
//   absolute deviation (the standard deviation for normal noise, which stars and
//   hot pixels barely move).  Samples that are not numbers are left out.
// - A normalised sample is sample x scale + offset: additive matching moves the
//   frame's background onto the reference's (scale 1), multiplicative matching
//   scales it there (offset 0); a frame whose background is not positive is not
//   scaled.
// - A frame's noise weight is 1 / (noise x scale)^2, the inverse variance of its
//   normalised samples; a frame without noise weighs as much as the least noisy.
#pragma once

#include <cstdint>

#include "image/fits_image.h"

namespace quillet {

struct FrameLevels {
  double background;
  double noise;
};

enum NormalizeMethod : int16_t {
  NORMALIZE_NONE = 0,
  NORMALIZE_ADDITIVE = 1,
  NORMALIZE_MULTIPLICATIVE = 2,
};

struct Normalization {
  double scale = 1.0, offset = 0.0;
};

// "none", "additive", "multiplicative" → the method; false for another name.
bool FindNormalizeMethod(const char* name, NormalizeMethod* method);

// The plane's levels; false (levels untouched) when it holds no number.  Works on
// a copy of the samples, which it allocates (false when memory runs out).
bool MeasureFrameLevels(const FITSImage* frame, int32_t plane, FrameLevels* levels);

Normalization NormalizationFor(NormalizeMethod method, const FrameLevels& frame, const FrameLevels& reference);
void NormalizeSamples(float* samples, int64_t count, const Normalization& normalization);
// Weights by 1 / variance of the frames' normalised samples, the least noisy
// frame weighing 1.
void NoiseWeights(const FrameLevels* levels, const Normalization* normalizations, int count, float* weights);

}  // namespace quillet
