// Percentile levels from the fine histogram counted with the statistics: the fine
// bin that holds each ranked sample fixes its level to within one fine bin.  When
// both levels land in the same fine bin, a counting pass splits that bin (with one
// neighbour on each side, so that rounding at its edges can't lose the samples)
// into narrow bins, and is repeated inside the narrow bin they share until they
// part or the bin is too narrow to hold two different sample values.
#include "display/image_percentiles.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "display/sample_bins.h"

namespace quillet {

namespace {

// A search pass counts into one bin below the interval (NaN included), the narrow
// bins, and one bin at or above it.
constexpr int kSearchBins = 255;
constexpr int kNarrowBins = kSearchBins - 2;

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

// The bin of `counts` holding the sample of `rank`; `bins` when none does.
template <typename Count>
int BinOfRank(const Count* counts, int bins, int64_t rank) {
  int64_t sum = 0;
  for (int bin = 0; bin < bins; ++bin) {
    sum += counts[bin];
    if (sum > rank) return bin;
  }
  return bins;
}

float HistogramLevel(const Image* image, int bin) {
  // Bin 0's lower edge is the minimum itself; computing it as minimum + range * 0
  // would give NaN for an image that holds an infinity.
  if (bin == 0) return image->minimum;
  const double low = image->minimum;
  const double range = static_cast<double>(image->maximum) - low;
  return static_cast<float>(low + range * bin / kHistogramBins);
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

// The level a bin gives: no sample in it lies below its lower edge, so the first
// float there is at most the ranked sample; and no sample lies below the minimum.
float LevelAt(const Image* image, double edge) {
  return edge <= image->minimum ? image->minimum : FloatAtOrAbove(edge);
}

// True when no two different floats can share the bin at `edge`: there are no two
// within half a bin width beyond each of its edges, which is far more than the
// rounding of the bin numbers can move a sample.
bool HoldsOneValue(double edge, double width) {
  const double from = std::fmax(edge - width / 2, -static_cast<double>(FLT_MAX));
  const float first = FloatAtOrAbove(from);
  return std::nextafter(first, INFINITY) >= edge + 1.5 * width;
}

// Narrows both levels inside the bin at `edge` they share, again inside the narrow
// bin they share until they part or it can hold only one sample value (the levels
// are then equal).
void SearchBoth(const Image* image, double edge, double width, const int64_t (&ranks)[2], float (&levels)[2]) {
  while (!HoldsOneValue(edge, width)) {
    const Interval interval = {edge - width, 3 * width / kNarrowBins};
    int64_t counts[kSearchBins];
    CountInterval(image, interval, counts);
    int narrow[2];
    for (int i = 0; i < 2; ++i) {
      narrow[i] = BinOfRank(counts, kSearchBins, ranks[i]);
      if (narrow[i] < 1 || narrow[i] > kNarrowBins) return;  // lost to rounding: keep the levels found
    }
    for (int i = 0; i < 2; ++i) levels[i] = LevelAt(image, EdgeOf(interval, narrow[i]));
    if (narrow[0] != narrow[1]) return;
    edge = EdgeOf(interval, narrow[0]);
    width = interval.width;
  }
}

}  // namespace

PercentileLevels ImagePercentiles(const Image* image, const FineHistogram& fine, double lowPercent,
                                  double highPercent) {
  const int64_t ranks[2] = {RankOf(image, lowPercent), RankOf(image, highPercent)};
  const double range = static_cast<double>(image->maximum) - image->minimum;
  float levels[2];
  if (!(range > 0.0 && std::isfinite(range))) {
    for (int i = 0; i < 2; ++i)
      levels[i] = HistogramLevel(image, BinOfRank(image->histogram, kHistogramBins, ranks[i]));
    return {levels[0], levels[1]};
  }
  const double width = range / kFineBins;
  int bins[2];
  for (int i = 0; i < 2; ++i) {
    bins[i] = BinOfRank(fine.counts, kFineBins, ranks[i]);
    // A rank beyond every bin is the maximum itself.
    levels[i] = bins[i] == kFineBins ? image->maximum : LevelAt(image, image->minimum + bins[i] * width);
  }
  if (bins[0] == bins[1] && bins[0] < kFineBins)
    SearchBoth(image, image->minimum + bins[0] * width, width, ranks, levels);
  return {levels[0], levels[1]};
}

PercentileLevels ValidAreaPercentiles(const Image* image, double lowPercent, double highPercent) {
  const FITSImage* fits = GetImageFITS(image);
  std::vector<float> numbers;
  ValidSpan spans[kMaxValidPieces];
  for (int32_t p = 0; p < fits->naxis3; ++p)
    for (int32_t r = 0; r < fits->naxis2; ++r) {
      const int count = ValidSpansOfRow(&fits->valid, r, fits->naxis1, spans);
      for (int s = 0; s < count; ++s)
        for (int32_t c = spans[s].first; c < spans[s].end; ++c)
          if (!std::isnan(fits->data[p][r][c])) numbers.push_back(fits->data[p][r][c]);
    }
  if (numbers.empty()) return {image->minimum, image->maximum};
  const int64_t n = static_cast<int64_t>(numbers.size());
  const auto ranked = [&](double percent) {
    const int64_t rank = std::min(static_cast<int64_t>(static_cast<double>(n) * percent / 100.0), n - 1);
    std::nth_element(numbers.begin(), numbers.begin() + rank, numbers.end());
    return numbers[rank];
  };
  PercentileLevels levels{ranked(lowPercent), ranked(highPercent)};
  if (levels.low == levels.high) {
    const auto [low, high] = std::minmax_element(numbers.begin(), numbers.end());
    levels = {*low, *high};
  }
  return levels;
}

}  // namespace quillet
