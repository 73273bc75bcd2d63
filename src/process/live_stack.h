// Live stacking: frames arriving one by one from the camera are registered on
// the first by their stars, resampled onto its grid and added to a running
// combination, so that faint objects build up on screen while the camera runs.
//
// Invariants:
// - The first frame accepted is the reference: it is added as it is, and every
//   later frame is matched to it (MatchImages, as quillet-cli stack does) and
//   resampled with the Lanczos-3 kernel; a running mean of N frames therefore
//   equals quillet-cli stack --method mean of the same frames to float rounding.
// - A sample without a value (NaN, such as the border a resampled frame leaves)
//   takes no part; where no frame has a value the result is 0.0.
// - The running sigma-clipped mean leaves out a sample farther than κ = 3
//   standard deviations from its pixel's mean so far, once the pixel has three
//   values (a satellite trail or a cosmic-ray hit in one frame); it cannot equal
//   the offline sigma-clipped mean, which sees every frame at once.
// - A frame is left out, and counted by its reason, when it has no stars, when
//   its median half-flux radius exceeds the limit (clouds, a bump), or when its
//   stars do not match the reference's.
// - No user-interface dependency.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/star_matching.h"
#include "image/fits_image.h"
#include "image/image.h"

namespace quillet {

enum LiveStackMethod : int16_t { LIVE_MEAN = 1, LIVE_SIGMA_CLIPPED_MEAN = 2 };

enum LiveFrameResult : int16_t {
  LIVE_ADDED = 1,
  LIVE_NO_STARS = 2,
  LIVE_POOR_HFR = 3,
  LIVE_NOT_REGISTERED = 4,
  LIVE_WRONG_SIZE = 5,
  LIVE_NO_MEMORY = 6,
};

struct LiveStack;

// A stack with no frames; hfrLimit 0 accepts any focus.  nullptr when memory runs out.
LiveStack* CreateLiveStack(LiveStackMethod method, double hfrLimit);
void FreeLiveStack(LiveStack* stack);

// Registers the frame and adds it, or says why it was left out.
LiveFrameResult AddLiveFrame(LiveStack* stack, const Image* frame);

// The combination so far, planes × rows × columns of the reference (nullptr
// before the first frame); it stays owned by the stack.
const FITSImage* GetLiveStackResult(const LiveStack* stack);
int32_t GetLiveStackFrameCount(const LiveStack* stack);
// Frames left out for `reason` (one of the results other than LIVE_ADDED).
int32_t GetLiveStackRejectedCount(const LiveStack* stack, LiveFrameResult reason);
// The sum of the exposure times (EXPTIME) of the frames added, in seconds.
double GetLiveStackExposureTime(const LiveStack* stack);

}  // namespace quillet
