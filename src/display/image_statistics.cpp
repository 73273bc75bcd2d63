// Image statistics in two passes over the samples, both split into row bands:
// the range pass finds minimum and maximum, the histogram pass counts samples into
// the 100 bins split into fine bins (fine_histogram.h).  Each band keeps its own partial results, which are
// combined in band order, so the outcome is that of a single pass whatever the split.
#include "display/image_statistics.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "base/row_parts.h"
#include "display/fine_histogram.h"
#include "display/sample_levels.h"

namespace quillet {

namespace {

// Independent running minima and maxima: a chain of compares on one value would
// keep the processor waiting on each result.  A NaN never replaces a lane's value,
// because every comparison with it is false.
constexpr int kLanes = 8;

struct RangeLanes {
  float low[kLanes];
  float high[kLanes];
};

// _mm_min_ps(x, low) is "x < low ? x : low" and _mm_max_ps(x, high) is
// "x > high ? x : high", lane by lane, NaN rule included.
void ScanRow(const float* samples, int32_t count, RangeLanes* lanes) {
  int32_t i = 0;
  __m128 low0 = _mm_loadu_ps(lanes->low), low1 = _mm_loadu_ps(lanes->low + 4);
  __m128 high0 = _mm_loadu_ps(lanes->high), high1 = _mm_loadu_ps(lanes->high + 4);
  for (; i + kLanes <= count; i += kLanes) {
    __m128 x0 = _mm_loadu_ps(samples + i), x1 = _mm_loadu_ps(samples + i + 4);
    low0 = _mm_min_ps(x0, low0);
    low1 = _mm_min_ps(x1, low1);
    high0 = _mm_max_ps(x0, high0);
    high1 = _mm_max_ps(x1, high1);
  }
  _mm_storeu_ps(lanes->low, low0);
  _mm_storeu_ps(lanes->low + 4, low1);
  _mm_storeu_ps(lanes->high, high0);
  _mm_storeu_ps(lanes->high + 4, high1);
  for (int j = 0; i < count; ++i, ++j) {
    float x = samples[i];
    lanes->low[j] = x < lanes->low[j] ? x : lanes->low[j];
    lanes->high[j] = x > lanes->high[j] ? x : lanes->high[j];
  }
}

// The first sample, in plane, row, column order, that is a number; false when none is.
bool FindFirstNumber(SampleArray data, int16_t planes, int16_t rows, int16_t columns,
                     float* first) {
  for (int16_t p = 0; p < planes; ++p)
    for (int16_t r = 0; r < rows; ++r)
      for (int16_t c = 0; c < columns; ++c)
        if (!std::isnan(data[p][r][c])) {
          *first = data[p][r][c];
          return true;
        }
  return false;
}

// +0 and -0 are equal, so the lanes may have settled on either; a single pass keeps
// the first sample that equals the extreme, and this finds it.
float FirstZero(SampleArray data, int16_t planes, int16_t rows, int16_t columns) {
  for (int16_t p = 0; p < planes; ++p)
    for (int16_t r = 0; r < rows; ++r)
      for (int16_t c = 0; c < columns; ++c)
        if (data[p][r][c] == 0.0f) return data[p][r][c];
  return 0.0f;  // not reached: called only when some sample equals 0
}

}  // namespace

void ComputeImageStatistics(Image* image) {
  FineHistogram fine;
  ComputeImageStatistics(image, &fine);
}

void ComputeImageStatistics(Image* image, FineHistogram* fine) {
  const int16_t columns = GetImageWidth(image);
  const int16_t rows = GetImageHeight(image);
  const int16_t planes = GetImagePlaneCount(image);
  SampleArray data = GetImageFITS(image)->data;
  const int64_t total = int64_t{columns} * rows * planes;
  const int parts = CountRowParts(total, rows);

  float minimum = std::numeric_limits<float>::quiet_NaN();
  float maximum = minimum;
  float first = 0.0f;
  if (FindFirstNumber(data, planes, rows, columns, &first)) {
    RangeLanes lanes[kMaxRowParts];
    RunRowParts(parts, rows, [&](int part, int32_t firstRow, int32_t endRow) {
      RangeLanes& mine = lanes[part];
      for (int j = 0; j < kLanes; ++j) mine.low[j] = mine.high[j] = first;
      for (int16_t p = 0; p < planes; ++p)
        for (int32_t r = firstRow; r < endRow; ++r) ScanRow(data[p][r], columns, &mine);
    });
    minimum = maximum = first;
    for (int part = 0; part < parts; ++part)
      for (int j = 0; j < kLanes; ++j) {
        if (lanes[part].low[j] < minimum) minimum = lanes[part].low[j];
        if (lanes[part].high[j] > maximum) maximum = lanes[part].high[j];
      }
    if (minimum == 0.0f) minimum = FirstZero(data, planes, rows, columns);
    if (maximum == 0.0f) maximum = FirstZero(data, planes, rows, columns);
  }
  image->minimum = minimum;
  image->maximum = maximum;

  // Scale 0 when minimum equals maximum puts every sample in bin 0; a NaN range
  // (no sample is a number) gives NaN bins, which land in bin 0 as well.
  const double low = minimum;
  const double range = static_cast<double>(maximum) - low;
  const double scale = minimum == maximum ? 0.0 : 100.0 / range;
  CountFineBins(data, planes, rows, columns, low, scale, fine);
  for (int b = 0; b < kHistogramBins; ++b) {
    int64_t count = 0;
    for (int f = b * kFineSplit; f < (b + 1) * kFineSplit; ++f) count += fine->counts[f];
    // A count only exceeds 32 bits for images of several gigasamples; it is held
    // at the largest count the histogram can store rather than wrapped negative.
    image->histogram[b] = count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
  }
}

}  // namespace quillet
