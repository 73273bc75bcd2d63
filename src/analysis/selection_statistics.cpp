// Selection statistics; see selection_statistics.h.
//
// The full frame is read from memory once: each row is reduced in kLanes
// independent lanes (which the compiler turns into vector instructions), the
// first position of a row's extreme is looked up only when the row beats the
// extreme so far, and the row's deviations are summed while it is in cache.
#include "analysis/selection_statistics.h"

#include <cmath>
#include <limits>

namespace quillet {
namespace {

constexpr int kLanes = 8;

// The row kernels are built for AVX2 as well as the baseline where the compiler
// can pick the version at load time: double lanes twice as wide halve the
// work per sample.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define ROW_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define ROW_KERNEL
#endif

struct RowSummary {
  float minimum, maximum;
  double sum;
};

// Smallest and largest value of the row (NaN ignored) and the sum of all values.
ROW_KERNEL RowSummary SummarizeRow(const float* values, int32_t count) {
  float low[kLanes], high[kLanes];
  double sum[kLanes];
  for (int lane = 0; lane < kLanes; ++lane) {
    low[lane] = std::numeric_limits<float>::infinity();
    high[lane] = -std::numeric_limits<float>::infinity();
    sum[lane] = 0.0;
  }
  int32_t i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    for (int lane = 0; lane < kLanes; ++lane) {
      const float v = values[i + lane];
      low[lane] = v < low[lane] ? v : low[lane];
      high[lane] = v > high[lane] ? v : high[lane];
      sum[lane] += v;
    }
  }
  for (int lane = 0; i < count; ++i, ++lane) {
    const float v = values[i];
    low[lane] = v < low[lane] ? v : low[lane];
    high[lane] = v > high[lane] ? v : high[lane];
    sum[lane] += v;
  }
  RowSummary row = {low[0], high[0], sum[0]};
  for (int lane = 1; lane < kLanes; ++lane) {
    if (low[lane] < row.minimum) row.minimum = low[lane];
    if (high[lane] > row.maximum) row.maximum = high[lane];
    row.sum += sum[lane];
  }
  return row;
}

// Σ(v − mean)² over the row.
ROW_KERNEL double SumSquaredDeviations(const float* values, int32_t count, double mean) {
  double second[kLanes] = {};
  int32_t i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    for (int lane = 0; lane < kLanes; ++lane) {
      const double d = values[i + lane] - mean;
      second[lane] += d * d;
    }
  }
  for (int lane = 0; i < count; ++i, ++lane) {
    const double d = values[i] - mean;
    second[lane] += d * d;
  }
  double squares = 0.0;
  for (int lane = 0; lane < kLanes; ++lane) squares += second[lane];
  return squares;
}

// The first column of the row holding `value` (compared as equal, so that a
// -0.0 found by the lanes still finds the first zero).
int32_t FirstColumnOf(const float* values, int32_t count, float value) {
  for (int32_t i = 0; i < count; ++i)
    if (values[i] == value) return i;
  return 0;
}

}  // namespace

void MeasureRectangle(SamplePlane plane, int16_t left, int16_t top, int16_t right, int16_t bottom,
                      SelectionStatistics* statistics) {
  SelectionStatistics s = {};
  float minimum = std::numeric_limits<float>::infinity();
  float maximum = -std::numeric_limits<float>::infinity();
  const int32_t width = right - left + 1;
  if (width <= 0 || bottom < top) {
    s.minimum = minimum;
    s.maximum = maximum;
    *statistics = s;
    return;
  }
  // Each row's squared deviations are taken about the row's own mean while the
  // row is still in cache, and rows are merged with the pairwise update of the
  // mean and the sum of squared deviations, which stays exact for flat data.
  double mean = 0.0, squares = 0.0;
  for (int32_t row = top; row <= bottom; ++row) {
    const float* values = plane[row] + left;
    const RowSummary summary = SummarizeRow(values, width);
    if (summary.minimum < minimum) {
      const int32_t at = FirstColumnOf(values, width, summary.minimum);
      minimum = values[at];
      s.minimumColumn = static_cast<int16_t>(left + at);
      s.minimumRow = static_cast<int16_t>(row);
    }
    if (summary.maximum > maximum) {
      const int32_t at = FirstColumnOf(values, width, summary.maximum);
      maximum = values[at];
      s.maximumColumn = static_cast<int16_t>(left + at);
      s.maximumRow = static_cast<int16_t>(row);
    }
    const double rowMean = summary.sum / width;
    const double rowSquares = SumSquaredDeviations(values, width, rowMean);
    const double before = s.count, after = before + width;
    const double delta = rowMean - mean;
    mean += delta * width / after;
    squares += rowSquares + delta * delta * before * width / after;
    s.sum += summary.sum;
    s.count += width;
  }
  s.minimum = minimum;
  s.maximum = maximum;
  s.mean = s.sum / s.count;
  if (s.count >= 2) {
    const double variance = squares / (s.count - 1);
    s.standardDeviation = variance > 0.0 && std::isfinite(variance) ? std::sqrt(variance) : 0.0;
  }
  *statistics = s;
}

bool ComputeSelectionStatistics(const Image* image, ImageObject* selection) {
  if (!image || !selection || GetObjectKind(selection) != OBJECT_RECTANGLE) return false;
  int16_t left, top, right, bottom;
  GetObjectBounds(selection, &left, &top, &right, &bottom);
  const int16_t columns = GetImageWidth(image), rows = GetImageHeight(image);
  if (left < 0) left = 0;
  if (top < 0) top = 0;
  if (right >= columns) right = static_cast<int16_t>(columns - 1);
  if (bottom >= rows) bottom = static_cast<int16_t>(rows - 1);
  if (left > right || top > bottom) return false;
  SelectionStatistics s;
  MeasureRectangle(GetImagePlane(image, 0), left, top, right, bottom, &s);
  SetObjectValue(selection, STAT_COUNT, s.count);
  SetObjectValue(selection, STAT_SUM, s.sum);
  SetObjectValue(selection, STAT_MINIMUM, s.minimum);
  SetObjectValue(selection, STAT_MINIMUM_COLUMN, s.minimumColumn);
  SetObjectValue(selection, STAT_MINIMUM_ROW, s.minimumRow);
  SetObjectValue(selection, STAT_MAXIMUM, s.maximum);
  SetObjectValue(selection, STAT_MAXIMUM_COLUMN, s.maximumColumn);
  SetObjectValue(selection, STAT_MAXIMUM_ROW, s.maximumRow);
  SetObjectValue(selection, STAT_MEAN, s.mean);
  SetObjectSecondValue(selection, SLOT_STDDEV, s.standardDeviation);
  return true;
}

void ReadSelectionStatistics(const ImageObject* selection, SelectionStatistics* statistics) {
  SelectionStatistics s = {};
  s.count = static_cast<int32_t>(GetObjectValue(selection, STAT_COUNT));
  s.sum = GetObjectValue(selection, STAT_SUM);
  s.minimum = GetObjectValue(selection, STAT_MINIMUM);
  s.minimumColumn = static_cast<int16_t>(GetObjectValue(selection, STAT_MINIMUM_COLUMN));
  s.minimumRow = static_cast<int16_t>(GetObjectValue(selection, STAT_MINIMUM_ROW));
  s.maximum = GetObjectValue(selection, STAT_MAXIMUM);
  s.maximumColumn = static_cast<int16_t>(GetObjectValue(selection, STAT_MAXIMUM_COLUMN));
  s.maximumRow = static_cast<int16_t>(GetObjectValue(selection, STAT_MAXIMUM_ROW));
  s.mean = GetObjectValue(selection, STAT_MEAN);
  s.standardDeviation = GetObjectSecondValue(selection, SLOT_STDDEV);
  *statistics = s;
}

}  // namespace quillet
