// Percentile levels by narrowing: the statistics histogram names the bin that
// holds each ranked sample; one more counting pass splits that bin (with one
// neighbour on each side, so that rounding at its edges can't lose the sample)
// into narrow bins, which fixes the level to within one narrow bin.  When both
// levels land in the same narrow bin the pass is repeated inside it, until they
// part or the bin is too narrow to hold two different sample values.
#include "display/image_percentiles.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "display/sample_bins.h"

namespace quillet {

namespace {

// A search pass counts into one bin below the interval (NaN included), the narrow
// bins, and one bin at or above it.
constexpr int kSearchBins = 255;
constexpr int kNarrowBins = kSearchBins - 2;
// Levels whose histogram bins lie at most this many bins apart share one search
// interval: with a neighbour on each side that spans 12 bins of range / 100,
// split 253 ways into narrow bins of about range / 2100.  Levels further apart
// are searched one at a time in 3 bins, giving narrow bins of range / 8400.
constexpr int kSharedSpread = 9;

// Narrow bin i (1..kNarrowBins) is [low + (i - 1) * width, low + i * width).
struct Interval {
  double low;
  double width;
};

int64_t RankOf(const Image* image, double percent) {
  const double samples = static_cast<double>(GetImageWidth(image)) * GetImageHeight(image) *
                         GetImagePlaneCount(image);
  return static_cast<int64_t>(std::trunc(samples * percent * 0.01));
}

// The histogram bin holding the sample of `rank`; kHistogramBins when none does.
int HistogramBinOf(const Image* image, int64_t rank) {
  int64_t sum = 0;
  for (int bin = 0; bin < kHistogramBins; ++bin) {
    sum += image->histogram[bin];
    if (sum > rank) return bin;
  }
  return kHistogramBins;
}

float HistogramLevel(const Image* image, int bin) {
  // Bin 0's lower edge is the minimum itself; computing it as minimum + range * 0
  // would give NaN for an image that holds an infinity.
  if (bin == 0) return image->minimum;
  const double low = image->minimum;
  const double range = static_cast<double>(image->maximum) - low;
  return static_cast<float>(low + range * bin / kHistogramBins);
}

// The narrow bin (1..kNarrowBins) holding the sample of `rank`; 0 when it fell
// outside the interval.
int NarrowBinOf(const int64_t (&counts)[kSearchBins], int64_t rank) {
  int64_t sum = 0;
  for (int bin = 0; bin < kSearchBins; ++bin) {
    sum += counts[bin];
    if (sum > rank) return bin >= 1 && bin <= kNarrowBins ? bin : 0;
  }
  return 0;
}

void CountInterval(const Image* image, const Interval& interval, int64_t (&counts)[kSearchBins]) {
  // Bin 1 starts at interval.low, so the counting starts one bin width lower.
  CountSampleBins(GetImageFITS(image)->data, GetImagePlaneCount(image), GetImageHeight(image),
                  GetImageWidth(image), interval.low - interval.width, 1.0 / interval.width, counts);
}

double EdgeOf(const Interval& interval, int bin) { return interval.low + (bin - 1) * interval.width; }

// The smallest float at or above `value` (which lies within the float range).
float FloatAtOrAbove(double value) {
  const float rounded = static_cast<float>(value);
  return rounded < value ? std::nextafter(rounded, INFINITY) : rounded;
}

// The level a narrow bin gives: no sample in it lies below its lower edge, so the
// first float there is at most the ranked sample; and no sample lies below the minimum.
float LevelAt(const Image* image, double edge) {
  return edge <= image->minimum ? image->minimum : FloatAtOrAbove(edge);
}

// True when no two different floats can share the narrow bin at `edge`: there are
// no two within half a bin width beyond each of its edges, which is far more than
// the rounding of the bin numbers can move a sample.
bool HoldsOneValue(double edge, double width) {
  const double from = std::fmax(edge - width / 2, -static_cast<double>(FLT_MAX));
  const float first = FloatAtOrAbove(from);
  return std::nextafter(first, INFINITY) >= edge + 1.5 * width;
}

// The histogram bins first..last and a neighbour on each side, split into narrow bins.
Interval AroundBins(const Image* image, int first, int last) {
  const double low = image->minimum;
  const double binWidth = (static_cast<double>(image->maximum) - low) / kHistogramBins;
  return {low + (first - 1) * binWidth, (last - first + 3) * binWidth / kNarrowBins};
}

// Narrows one level alone.
void SearchOne(const Image* image, int bin, int64_t rank, float* level) {
  const Interval interval = AroundBins(image, bin, bin);
  int64_t counts[kSearchBins];
  CountInterval(image, interval, counts);
  if (const int narrow = NarrowBinOf(counts, rank)) *level = LevelAt(image, EdgeOf(interval, narrow));
}

// Narrows both levels in one interval, again inside the narrow bin they share
// until they part or it can hold only one sample value (the levels are then equal).
void SearchBoth(const Image* image, Interval interval, const int64_t (&ranks)[2], float (&levels)[2]) {
  for (;;) {
    int64_t counts[kSearchBins];
    CountInterval(image, interval, counts);
    const int narrow[2] = {NarrowBinOf(counts, ranks[0]), NarrowBinOf(counts, ranks[1])};
    if (narrow[0] == 0 || narrow[1] == 0) return;
    for (int i = 0; i < 2; ++i) levels[i] = LevelAt(image, EdgeOf(interval, narrow[i]));
    const double edge = EdgeOf(interval, narrow[0]);
    if (narrow[0] != narrow[1] || HoldsOneValue(edge, interval.width)) return;
    interval = {edge - interval.width, 3 * interval.width / kNarrowBins};
  }
}

}  // namespace

PercentileLevels ImagePercentiles(const Image* image, double lowPercent, double highPercent) {
  const int64_t ranks[2] = {RankOf(image, lowPercent), RankOf(image, highPercent)};
  const int bins[2] = {HistogramBinOf(image, ranks[0]), HistogramBinOf(image, ranks[1])};
  float levels[2] = {HistogramLevel(image, bins[0]), HistogramLevel(image, bins[1])};

  const double range = static_cast<double>(image->maximum) - image->minimum;
  if (range > 0.0 && std::isfinite(range)) {
    // A rank beyond every bin is the maximum itself and needs no search.
    const bool searched[2] = {bins[0] < kHistogramBins, bins[1] < kHistogramBins};
    if (searched[0] && searched[1] && std::abs(bins[1] - bins[0]) <= kSharedSpread) {
      const int first = bins[0] < bins[1] ? bins[0] : bins[1];
      const int last = bins[0] < bins[1] ? bins[1] : bins[0];
      SearchBoth(image, AroundBins(image, first, last), ranks, levels);
    } else {
      for (int i = 0; i < 2; ++i)
        if (searched[i]) SearchOne(image, bins[i], ranks[i], &levels[i]);
    }
  }
  return {levels[0], levels[1]};
}

}  // namespace quillet
