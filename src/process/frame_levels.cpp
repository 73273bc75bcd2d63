// Frame levels, normalisation and noise weights; see frame_levels.h.
#include "process/frame_levels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "process/pixel_combine.h"

namespace quillet {
namespace {

constexpr double kMadToSigma = 1.4826;

struct MethodName {
  const char* name;
  NormalizeMethod method;
};
constexpr MethodName kMethods[] = {
    {"none", NORMALIZE_NONE}, {"additive", NORMALIZE_ADDITIVE}, {"multiplicative", NORMALIZE_MULTIPLICATIVE}};

}  // namespace

bool FindNormalizeMethod(const char* name, NormalizeMethod* method) {
  for (const MethodName& row : kMethods)
    if (std::strcmp(row.name, name) == 0) return *method = row.method, true;
  return false;
}

bool MeasureFrameLevels(const FITSImage* frame, int32_t plane, FrameLevels* levels) {
  std::vector<float> values;
  try {
    values.reserve(static_cast<std::size_t>(frame->naxis1) * frame->naxis2);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int32_t r = 0; r < frame->naxis2; ++r)
    for (int32_t c = 0; c < frame->naxis1; ++c)
      if (!std::isnan(frame->data[plane][r][c])) values.push_back(frame->data[plane][r][c]);
  if (values.empty()) return false;
  const int count = static_cast<int>(values.size());
  const double median = MedianOfValues(values.data(), count);
  for (float& v : values) v = static_cast<float>(std::fabs(v - median));
  levels->background = median;
  levels->noise = kMadToSigma * MedianOfValues(values.data(), count);
  return true;
}

Normalization NormalizationFor(NormalizeMethod method, const FrameLevels& frame, const FrameLevels& reference) {
  Normalization normalization;
  if (method == NORMALIZE_ADDITIVE) normalization.offset = reference.background - frame.background;
  if (method == NORMALIZE_MULTIPLICATIVE && frame.background > 0)
    normalization.scale = reference.background / frame.background;
  return normalization;
}

void NormalizeSamples(float* samples, int64_t count, const Normalization& normalization) {
  for (int64_t i = 0; i < count; ++i)
    samples[i] = static_cast<float>(samples[i] * normalization.scale + normalization.offset);
}

void NoiseWeights(const FrameLevels* levels, const Normalization* normalizations, int count, float* weights) {
  double best = 0.0;
  std::vector<double> inverse(count, 0.0);
  for (int i = 0; i < count; ++i) {
    const double noise = levels[i].noise * normalizations[i].scale;
    inverse[i] = noise > 0 ? 1.0 / (noise * noise) : 0.0;
    best = std::max(best, inverse[i]);
  }
  for (int i = 0; i < count; ++i)
    weights[i] = best > 0 ? static_cast<float>(inverse[i] > 0 ? inverse[i] / best : 1.0) : 1.0f;
}

}  // namespace quillet
