// The steps of an exposure sequence that need no user interface.  The Camera
// Control window's idle-driven sequencing and quillet-cli's capture loop both take
// their exposures through these, so a sequence plans, starts, times, counts and
// ends the same way whoever drives it; each driver of a sequence adds only what it
// shows (alerts, status, windows) and where the frames go.
//
// A sequence: PlanExposureList (exposure_list.h), then for each item the shutter
// request (if any) and the filter move, StartExposureItem, waiting until
// ExposureTimeIsUp unless the driver timed it, EndCameraExposure, DownloadExposure
// (exposure_download.h), EndCameraReadout, AdvanceExposureList; when it runs out
// or is stopped, EndExposureSequence and the filter back to the selected position.
//
// quillet-cli drives a sequence with no event loop: between these steps it only
// sleeps and reads the exposure state.  A driver therefore makes its progress
// inside its own commands (or on a thread of its own), never by waiting for the
// user interface's idle events: CAM_END_EXPOSURE, for one, returns once the frame
// can be read.
#pragma once

#include <cstdint>

namespace quillet {

struct Camera;
struct ExposureItem;

// Below this length the driver times the exposure itself: the start waits for it.
constexpr float kShortExposureSeconds = 0.1f;

// Makes sure the Camera has a dark frame of the readout size: every dark line is
// read into and out of it.  False when memory runs out (no dark frame then).
bool PrepareDarkFrame(Camera* camera, int16_t width, int16_t height);

// The string id of what the user must do before `item` when the camera can't
// darken itself and the item's kind differs from the last exposure's (cover it
// for a dark frame, uncover it for a light one), or 0 when nothing is needed.
int ShutterRequestFor(Camera* camera, const ExposureItem* item);

// Copies the item's length and kind into the Camera, selects its readout mode,
// counts the exposure and starts it: a short one with the wait flag, so that it
// is over when this returns (*timedByDriver true), a longer one without.  The
// result of StartCameraExposure.
int16_t StartExposureItem(Camera* camera, const ExposureItem* item, bool* timedByDriver);

// True while exposing once the exposure is over: when the length has passed, or,
// for a camera that times its own exposures, when its frame is in or can no
// longer come.
bool ExposureTimeIsUp(Camera* camera);

// The current item becomes the next; in the focus mode a used-up list is planned
// again (focus exposures repeat until stopped).  The new current item, or none.
ExposureItem* AdvanceExposureList(Camera* camera);

// Abandons what is under way (the exposure aborted, the readout ended), frees the
// rest of the list and sets the exposure counter back to 0.  The filter is moved
// back by the caller, which shows the move its own way.
void EndExposureSequence(Camera* camera);

}  // namespace quillet
