// Fills the camera core's user-interface table: alerts become message boxes, the
// status refresh is the Exposure page's, the message pump lets the toolkit handle
// what is pending during a download, and the exposure window's camera link is the
// image window record's.
#include <cstdint>

#include "base/ticks.h"
#include "camera/camera.h"
#include "camera/camera_user_interface.h"
#include "camera/window/camera_control_window.h"
#include "camera/window/exposure_sequence.h"
#include "display/window/image_window.h"
#include "toolkit/pending_events.h"

namespace quillet {

namespace {

constexpr uint32_t kPumpLimitMs = 100;

void PumpMessages() {
  const uint32_t start = GetTickCount();
  do {
    DispatchPendingEvents();
  } while (IsInputPending() && GetTickCount() - start <= kPumpLimitMs);
}

void LinkExposureWindow(Window* window, Camera* camera) {
  if (ImageWindow* record = GetImageWindowRecord(window)) record->exposure = camera;
}

void UnlinkExposureWindow(Window* window, Camera* camera) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (record && record->exposure == camera) record->exposure = nullptr;
}

}  // namespace

void InstallCameraUserInterface() {
  const CameraUserInterface table = {&ShowCameraAlert,     &RefreshExposureStatus, &PumpMessages,
                                     &LinkExposureWindow,  &UnlinkExposureWindow,  &ShowCameraNotice};
  SetCameraUserInterface(&table);
}

}  // namespace quillet
