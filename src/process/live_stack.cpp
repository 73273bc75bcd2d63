// Live stacking; see live_stack.h.
//
// The running sums are kept in doubles and the result is rewritten after each
// frame, so that the window can show it at once; with the mean, the sums add
// the frames in the order the offline stack adds them, which gives the same
// doubles and the same floats.
#include "process/live_stack.h"

#include <cmath>
#include <new>

#include "analysis/star_measurement.h"
#include "process/resample.h"

namespace quillet {
namespace {

constexpr double kClipSigmas = 3.0;
constexpr int32_t kClipAfter = 3;  // values a pixel needs before one can be judged an outlier

}  // namespace

struct LiveStack {
  LiveStackMethod method;
  double hfrLimit;
  std::vector<StarPosition> referenceStars;
  int32_t columns = 0, rows = 0, planes = 0;
  std::vector<double> sum, squares;  // squares: the sum of squared distances from the mean (sigma clipping)
  std::vector<int32_t> count;
  FITSImage* result = nullptr;
  int32_t frames = 0;
  int32_t rejected[LIVE_NO_MEMORY + 1] = {};
  double exposureTime = 0.0;
};

namespace {

double ExposureTimeOf(const Image* frame) {
  FITSHeader header = GetImageFITS(frame)->header;
  int32_t index = 0;
  return FindFITSCard(header, "EXPTIME ", &index) ? GetCardReal(GetFITSCard(header, index)) : 0.0;
}

// Adds one frame already on the reference's grid and rewrites the result.
void Accumulate(LiveStack* stack, const FITSImage* frame) {
  const int32_t columns = stack->columns;
  for (int32_t p = 0; p < stack->planes; ++p)
    for (int32_t r = 0; r < stack->rows; ++r) {
      const float* in = frame->data[p][r];
      float* out = stack->result->data[p][r];
      const size_t base = (static_cast<size_t>(p) * stack->rows + r) * columns;
      for (int32_t c = 0; c < columns; ++c) {
        const float v = in[c];
        if (std::isnan(v)) continue;
        const size_t at = base + c;
        int32_t& n = stack->count[at];
        if (stack->method == LIVE_SIGMA_CLIPPED_MEAN) {
          // Welford's running mean and spread; an outlier is left out.
          const double mean = n ? stack->sum[at] : 0.0;
          if (n >= kClipAfter && std::fabs(v - mean) > kClipSigmas * std::sqrt(stack->squares[at] / n)) continue;
          const double delta = v - mean;
          const double updated = mean + delta / (n + 1);
          stack->squares[at] += delta * (v - updated);
          stack->sum[at] = updated;
          ++n;
          out[c] = static_cast<float>(updated);
        } else {
          stack->sum[at] += v;
          ++n;
          out[c] = static_cast<float>(stack->sum[at] / n);
        }
      }
    }
}

bool StartOn(LiveStack* stack, const Image* frame) {
  const FITSImage* fits = GetImageFITS(frame);
  stack->columns = fits->naxis1;
  stack->rows = fits->naxis2;
  stack->planes = GetImagePlaneCount(frame);
  const size_t samples = static_cast<size_t>(stack->columns) * stack->rows * stack->planes;
  stack->result = ResizeFITSImage(fits, stack->columns, stack->rows, stack->planes, false);
  if (!stack->result) return false;
  // A mean is a real number whatever the frames' data type.
  FITSImage* result = stack->result;
  result->bitpix = -32;
  result->bzero = 0.0;
  result->bscale = 1.0;
  FITSHeader* header = &result->header;
  if (!PutIntegerCard(header, PrepareFITSKeywordCard(header, "BITPIX"), "BITPIX", -32)) return false;
  int32_t index = 0;
  if (FindFITSCard(*header, "BZERO   ", &index)) PutRealCard(header, index, "BZERO", 0.0);
  index = 0;
  if (FindFITSCard(*header, "BSCALE  ", &index)) PutRealCard(header, index, "BSCALE", 1.0);
  stack->sum.assign(samples, 0.0);
  stack->count.assign(samples, 0);
  if (stack->method == LIVE_SIGMA_CLIPPED_MEAN) stack->squares.assign(samples, 0.0);
  return true;
}

}  // namespace

LiveStack* CreateLiveStack(LiveStackMethod method, double hfrLimit) {
  LiveStack* stack = new (std::nothrow) LiveStack;
  if (!stack) return nullptr;
  stack->method = method;
  stack->hfrLimit = hfrLimit;
  return stack;
}

void FreeLiveStack(LiveStack* stack) {
  if (!stack) return;
  FreeFITSImage(stack->result);
  delete stack;
}

LiveFrameResult AddLiveFrame(LiveStack* stack, const Image* frame) {
  LiveFrameResult result = LIVE_ADDED;
  try {
    const std::vector<StarPosition> stars = DetectStars(frame, kMatchedStars);
    FrameMeasurement focus{};
    if (stars.empty()) {
      result = LIVE_NO_STARS;
    } else if (stack->hfrLimit > 0.0 &&
               MeasureFrame(GetImagePlane(frame, 0), GetImageWidth(frame), GetImageHeight(frame),
                            kDefaultDetectionSettings, nullptr, &focus) &&
               focus.hfr > stack->hfrLimit) {
      result = LIVE_POOR_HFR;
    } else if (stack->frames == 0) {
      if (!StartOn(stack, frame)) {
        result = LIVE_NO_MEMORY;
      } else {
        stack->referenceStars = stars;
        Accumulate(stack, GetImageFITS(frame));
      }
    } else if (GetImagePlaneCount(frame) != stack->planes) {
      result = LIVE_WRONG_SIZE;
    } else {
      StarMatch match;
      if (!MatchStars(stack->referenceStars, stars, &match)) {
        result = LIVE_NOT_REGISTERED;
      } else {
        const FITSImage* fits = GetImageFITS(frame);
        FITSImage* aligned = ResizeFITSImage(fits, stack->columns, stack->rows, stack->planes, false);
        if (!aligned) {
          result = LIVE_NO_MEMORY;
        } else {
          ResampleLanczos(fits, aligned, match.matrix);
          Accumulate(stack, aligned);
          FreeFITSImage(aligned);
        }
      }
    }
  } catch (const std::bad_alloc&) {
    result = LIVE_NO_MEMORY;
  }
  if (result != LIVE_ADDED) {
    ++stack->rejected[result];
    return result;
  }
  ++stack->frames;
  stack->exposureTime += ExposureTimeOf(frame);
  FITSHeader* header = &stack->result->header;
  PutIntegerCard(header, PrepareFITSKeywordCard(header, "NCOMBINE"), "NCOMBINE", stack->frames);
  PutRealCard(header, PrepareFITSKeywordCard(header, "EXPTIME"), "EXPTIME", stack->exposureTime);
  return LIVE_ADDED;
}

const FITSImage* GetLiveStackResult(const LiveStack* stack) { return stack->frames ? stack->result : nullptr; }

int32_t GetLiveStackFrameCount(const LiveStack* stack) { return stack->frames; }

int32_t GetLiveStackRejectedCount(const LiveStack* stack, LiveFrameResult reason) {
  return reason > LIVE_ADDED && reason <= LIVE_NO_MEMORY ? stack->rejected[reason] : 0;
}

double GetLiveStackExposureTime(const LiveStack* stack) { return stack->exposureTime; }

}  // namespace quillet
