// Selection statistics; see selection_statistics.h.
//
// The frame is read from memory once, each row in one sweep: eight lanes of
// running minimum and maximum (floats) and of the sum and the sum of squares of
// each value's distance from a shift (doubles), written with vector types so
// that the compiler keeps them in vector registers.  The shift is one of the
// row's own values, so the distances are exact in double and the row's squared
// deviations about its mean come out without the cancellation that sums of
// plain squares suffer on flat data.  Rows are merged with the pairwise update
// of the mean and the squared deviations; the first position of a row's
// extreme is looked up only when the row beats the extreme so far.
#include "analysis/selection_statistics.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace quillet {
namespace {

// The row kernel is built for AVX2 as well as the baseline where the compiler
// can pick the version at load time.  Both do the same operations lane by lane
// (no fused multiply-add), so the results do not depend on the processor.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define ROW_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define ROW_KERNEL
#endif

typedef float Floats4 __attribute__((vector_size(16)));
typedef double Doubles4 __attribute__((vector_size(32)));

inline Floats4 LoadFloats4(const float* values) {
  Floats4 v;
  std::memcpy(&v, values, sizeof v);
  return v;
}

struct RowSummary {
  float minimum, maximum;  // NaN ignored; +inf and -inf when the row holds only NaN
  double shift;            // the distances below are taken from it
  double distances;        // Σ(v − shift)
  double squares;          // Σ(v − shift)²
};

// A shift close to the row's values: the median of its first, middle and last
// value (a lone outlier at an end can't be picked), or 0 when that is not finite.
float ShiftOf(const float* values, int32_t count) {
  const float a = values[0], b = values[count / 2], c = values[count - 1];
  const float median = std::fmax(std::fmin(a, b), std::fmin(std::fmax(a, b), c));
  return std::isfinite(median) ? median : 0.0f;
}

ROW_KERNEL RowSummary SummarizeRow(const float* values, int32_t count) {
  const float shift = ShiftOf(values, count);
  const Doubles4 k = {shift, shift, shift, shift};
  const float inf = std::numeric_limits<float>::infinity();
  Floats4 low[2] = {{inf, inf, inf, inf}, {inf, inf, inf, inf}};
  Floats4 high[2] = {-low[0], -low[0]};
  Doubles4 sum[2] = {}, squares[2] = {};
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    for (int half = 0; half < 2; ++half) {
      const Floats4 v = LoadFloats4(values + i + 4 * half);
      low[half] = v < low[half] ? v : low[half];
      high[half] = v > high[half] ? v : high[half];
      const Doubles4 d = __builtin_convertvector(v, Doubles4) - k;
      sum[half] += d;
      squares[half] += d * d;
    }
  }
  RowSummary row = {inf, -inf, shift, 0.0, 0.0};
  for (int lane = 0; lane < 8; ++lane) {
    const int half = lane / 4, j = lane % 4;
    if (low[half][j] < row.minimum) row.minimum = low[half][j];
    if (high[half][j] > row.maximum) row.maximum = high[half][j];
    row.distances += sum[half][j];
    row.squares += squares[half][j];
  }
  for (; i < count; ++i) {
    const float v = values[i];
    if (v < row.minimum) row.minimum = v;
    if (v > row.maximum) row.maximum = v;
    const double d = static_cast<double>(v) - shift;
    row.distances += d;
    row.squares += d * d;
  }
  return row;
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
  double mean = 0.0, squares = 0.0;
  std::vector<float> finite;
  for (int32_t row = top; row <= bottom; ++row) {
    const float* values = plane[row] + left;
    RowSummary summary = SummarizeRow(values, width);
    int32_t used = width;
    // Sums of finite floats stay finite in double, so a sum that is not finite
    // tells of a sample that is not; that row is measured again without them.
    if (!std::isfinite(summary.distances) || !std::isfinite(summary.squares)) {
      finite.clear();
      for (int32_t k = 0; k < width; ++k)
        if (std::isfinite(values[k])) finite.push_back(values[k]);
      used = static_cast<int32_t>(finite.size());
      s.nonfinite += width - used;
      if (used == 0) continue;
      summary = SummarizeRow(finite.data(), used);
    }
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
    // The row's squared deviations about its own mean; rounding can leave a
    // flat row a hair below zero.
    const double rowOffset = summary.distances / used;
    const double rowSquares = std::fmax(summary.squares - summary.distances * rowOffset, 0.0);
    const double rowMean = summary.shift + rowOffset;
    const double before = s.count, after = before + used;
    const double delta = rowMean - mean;
    mean += delta * used / after;
    squares += rowSquares + delta * delta * before * used / after;
    s.sum += summary.shift * used + summary.distances;
    s.count += used;
  }
  s.minimum = minimum;
  s.maximum = maximum;
  s.mean = s.count > 0 ? s.sum / s.count : 0.0;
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
  SetObjectSecondValue(selection, kNonFiniteSlot, s.nonfinite);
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
  s.nonfinite = static_cast<int32_t>(GetObjectSecondValue(selection, kNonFiniteSlot));
  *statistics = s;
}

}  // namespace quillet
