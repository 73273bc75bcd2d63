// Stacking aligned frames; see stacking.h.
//
// Rows go in blocks: each block is shared between two threads (row_bands.h),
// and the progress callback runs between blocks on the caller's thread, so that
// a user interface can update and cancel without locking.
#include "process/stacking.h"

#include <algorithm>
#include <cmath>

#include "process/row_bands.h"

namespace quillet {
namespace {

constexpr int32_t kRowsPerBlock = 64;

double Mean(const float* values, int count) {
  double sum = 0.0;
  for (int i = 0; i < count; ++i) sum += values[i];
  return sum / count;
}

// The middle value, or the mean of the two middle values of an even count.
double Median(float* values, int count) {
  const int middle = count / 2;
  std::nth_element(values, values + middle, values + count);
  const double upper = values[middle];
  if (count % 2) return upper;
  return (upper + *std::max_element(values, values + middle)) * 0.5;
}

// Passes of: centre = median, spread = standard deviation (of all values kept),
// keep the values within κ spreads of the centre; then their mean.  The median
// as centre keeps one wild value from dragging the centre toward itself.
double SigmaClippedMean(float* values, int count, float* scratch) {
  for (int pass = 0; pass < kStackClipPasses && count > 2; ++pass) {
    std::copy(values, values + count, scratch);
    const double centre = Median(scratch, count);
    const double mean = Mean(values, count);
    double squares = 0.0;
    for (int i = 0; i < count; ++i) squares += (values[i] - mean) * (values[i] - mean);
    const double limit = kStackClipSigma * std::sqrt(squares / count);
    int kept = 0;
    for (int i = 0; i < count; ++i)
      if (std::fabs(values[i] - centre) <= limit) values[kept++] = values[i];
    if (kept == count || kept == 0) break;
    count = kept;
  }
  return Mean(values, count);
}

double Combine(float* values, int count, float* scratch, StackMethod method) {
  switch (method) {
    case StackMethod::Mean: return Mean(values, count);
    case StackMethod::Median: return Median(values, count);
    case StackMethod::SigmaClippedMean: return SigmaClippedMean(values, count, scratch);
  }
  return 0.0;
}

void StackRows(const std::vector<const FITSImage*>& frames, FITSImage* output, StackMethod method, int32_t plane,
               int32_t first, int32_t last) {
  std::vector<float> values(frames.size()), scratch(frames.size());
  for (int32_t j = first; j < last; ++j) {
    SampleRow out = output->data[plane][j];
    for (int32_t c = 0; c < output->naxis1; ++c) {
      int count = 0;
      for (const FITSImage* frame : frames) {
        const float v = frame->data[plane][j][c];
        if (!std::isnan(v)) values[count++] = v;
      }
      out[c] = count ? static_cast<float>(Combine(values.data(), count, scratch.data(), method)) : 0.0f;
    }
  }
}

}  // namespace

bool StackFrames(const std::vector<const FITSImage*>& frames, FITSImage* output, StackMethod method,
                 const StackProgress& progress) {
  for (const FITSImage* frame : frames)
    if (frame->naxis1 != output->naxis1 || frame->naxis2 != output->naxis2 || frame->naxis3 != output->naxis3)
      return false;
  const int32_t rows = output->naxis2, planes = output->naxis3;
  const int total = planes * rows;
  for (int32_t p = 0; p < planes; ++p) {
    for (int32_t first = 0; first < rows; first += kRowsPerBlock) {
      const int32_t count = std::min(kRowsPerBlock, rows - first);
      const int64_t samples = SampleCount(output->naxis1, count, static_cast<int32_t>(frames.size()));
      SplitRows(samples, count, [&](int32_t a, int32_t b) { StackRows(frames, output, method, p, first + a, first + b); });
      if (progress && !progress(p * rows + first + count, total)) return false;
    }
  }
  return true;
}

}  // namespace quillet
