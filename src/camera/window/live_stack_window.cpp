// Live stacking during a Multiple Exposure run; see live_stack_window.h.
#include "camera/window/live_stack_window.h"

#include <cstdio>

#include "display/window/image_window.h"
#include "display/window/image_window_list.h"
#include "image/fits_image.h"
#include "image/image.h"

namespace quillet {
namespace {

// Process-wide: the dialog's choice and the run's stack with its window.
struct LiveStackState {
  LiveStackOptions options = {false, LIVE_MEAN, 0.0};
  LiveStack* stack = nullptr;
  Window* window = nullptr;
};

LiveStackState& State() {
  static LiveStackState state;
  return state;
}

// The window, unless the user has closed it meanwhile.
Window* OpenStackWindow() {
  LiveStackState& state = State();
  if (state.window && ImageWindowPosition(state.window) == 0) state.window = nullptr;
  return state.window;
}

int32_t LeftOut(const LiveStack* stack) {
  int32_t count = 0;
  for (LiveFrameResult reason : {LIVE_NO_STARS, LIVE_POOR_HFR, LIVE_NOT_REGISTERED, LIVE_WRONG_SIZE, LIVE_NO_MEMORY})
    count += GetLiveStackRejectedCount(stack, reason);
  return count;
}

// Shows the stack so far: a copy of its samples and header in the window (made
// with the first frame), redrawn, and the counts in the title.
void ShowStack(const LiveStack* stack) {
  LiveStackState& state = State();
  const FITSImage* result = GetLiveStackResult(stack);
  if (result) {
    FITSImage* copy = ResizeFITSImage(result, result->naxis1, result->naxis2, result->naxis3, true);
    if (!copy) return;  // out of memory: the window keeps the stack as it was
    Window* window = OpenStackWindow();
    if (!window) {
      Image* image = CreateImage("Live Stack", result->naxis3 == 3 ? IMAGE_RGB : IMAGE_MONO,
                                 static_cast<int16_t>(result->naxis3), static_cast<int16_t>(result->naxis2),
                                 static_cast<int16_t>(result->naxis1));
      window = image ? CreateImageWindow(image) : nullptr;
      if (!window) {
        if (image) DestroyImage(image);
        FreeFITSImage(copy);
        return;
      }
      state.window = window;
      SelectWindow(window);
    }
    Image* image = GetImageWindowImage(window);
    FreeFITSImage(GetImageFITS(image));
    SetImageFITS(image, copy);
    ImageChanged(image);
  }
  if (Window* window = OpenStackWindow()) {
    char title[96];
    std::snprintf(title, sizeof title, "Live Stack (%ld frames, %ld left out)",
                  static_cast<long>(GetLiveStackFrameCount(stack)), static_cast<long>(LeftOut(stack)));
    SetImageTitle(GetImageWindowImage(window), title);
  }
}

}  // namespace

const LiveStackOptions& GetLiveStackOptions() { return State().options; }

void SetLiveStackOptions(const LiveStackOptions& options) { State().options = options; }

bool IsLiveStackRun(const Camera* camera) {
  return State().options.on &&
         (camera->exposureMode == EXPOSURE_MULTIPLE_COMBINED || camera->exposureMode == EXPOSURE_MULTIPLE_FILES);
}

void AddToLiveStack(Window* window) {
  LiveStackState& state = State();
  const Image* frame = GetImageWindowImage(window);
  if (!frame) return;
  if (!state.stack) {
    state.stack = CreateLiveStack(state.options.method, state.options.hfrLimit);
    state.window = nullptr;
    if (!state.stack) return;
  }
  AddLiveFrame(state.stack, frame);
  ShowStack(state.stack);
}

void EndLiveStack() {
  LiveStackState& state = State();
  FreeLiveStack(state.stack);
  state.stack = nullptr;
  state.window = nullptr;
}

Window* GetLiveStackWindow() { return OpenStackWindow(); }

}  // namespace quillet
