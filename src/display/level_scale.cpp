// The Display tab's slider scale; see level_scale.h.
#include "display/level_scale.h"

#include <algorithm>
#include <cmath>

namespace quillet {

namespace {

// Equal parts of lo..hi the samples are counted in: fine enough that a part of
// a 16-bit range is under one unit.
constexpr int kParts = 1 << 16;

}  // namespace

LevelScale MakeLevelScale(const Image* image, double lo, double hi) {
  LevelScale scale;
  scale.lo = lo;
  scale.hi = hi;
  if (!(hi > lo) || !std::isfinite(hi - lo)) return scale;
  std::vector<int64_t> counts(kParts, 0);
  int64_t total = 0;
  const double perValue = kParts / (hi - lo);
  const FITSImage* fits = GetImageFITS(image);
  for (int32_t plane = 0; plane < GetImagePlaneCount(image); ++plane)
    for (int32_t row = 0; row < GetImageHeight(image); ++row) {
      const float* samples = fits->data[plane][row];
      for (int32_t column = 0; column < GetImageWidth(image); ++column) {
        const double part = (samples[column] - lo) * perValue;
        if (!(part == part)) continue;  // not a number
        ++counts[static_cast<std::size_t>(std::clamp(part, 0.0, kParts - 1.0))];
        ++total;
      }
    }
  scale.shares.resize(kParts + 1);
  int64_t below = 0;
  for (int part = 0; part <= kParts; ++part) {
    const double sampleShare = total > 0 ? static_cast<double>(below) / total : 0.0;
    scale.shares[part] = kSampleShare * sampleShare + (1.0 - kSampleShare) * part / kParts;
    if (part < kParts) below += counts[part];
  }
  return scale;
}

int16_t LevelPosition(const LevelScale& scale, double value) {
  if (scale.shares.empty() || !(value > scale.lo)) return 0;
  if (value >= scale.hi) return kLevelSteps;
  const double edge = (value - scale.lo) / (scale.hi - scale.lo) * kParts;
  const int part = std::min(static_cast<int>(edge), kParts - 1);
  const double share = scale.shares[part] + (edge - part) * (scale.shares[part + 1] - scale.shares[part]);
  return static_cast<int16_t>(std::lround(share * kLevelSteps));
}

double LevelValue(const LevelScale& scale, int32_t position) {
  if (scale.shares.empty() || position <= 0) return scale.lo;
  if (position >= kLevelSteps) return scale.hi;
  const double share = static_cast<double>(position) / kLevelSteps;
  // The part whose shares enclose the wanted one, and the point within it.
  const auto above = std::upper_bound(scale.shares.begin(), scale.shares.end(), share);
  const int part = static_cast<int>(above - scale.shares.begin()) - 1;
  const double width = scale.shares[part + 1] - scale.shares[part];
  const double within = width > 0.0 ? (share - scale.shares[part]) / width : 0.0;
  return scale.lo + (part + within) * (scale.hi - scale.lo) / kParts;
}

}  // namespace quillet
