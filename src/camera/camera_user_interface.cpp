// The camera core's user-interface hooks (see camera_user_interface.h).
#include "camera/camera_user_interface.h"

namespace quillet {

namespace {

void NoAlert(int16_t, const char*) {}
void NoRefresh(uint32_t) {}
void NoPump() {}
void NoLink(Window*, Camera*) {}

constexpr CameraUserInterface kNoUserInterface = {NoAlert, NoRefresh, NoPump, NoLink, NoLink};

// Process-wide: the one user interface the camera core reports to.
CameraUserInterface gCameraUserInterface = kNoUserInterface;

}  // namespace

const CameraUserInterface& GetCameraUserInterface() { return gCameraUserInterface; }

void SetCameraUserInterface(const CameraUserInterface* table) {
  gCameraUserInterface = kNoUserInterface;
  if (!table) return;
  if (table->alert) gCameraUserInterface.alert = table->alert;
  if (table->refreshStatus) gCameraUserInterface.refreshStatus = table->refreshStatus;
  if (table->pumpMessages) gCameraUserInterface.pumpMessages = table->pumpMessages;
  if (table->linkExposureWindow) gCameraUserInterface.linkExposureWindow = table->linkExposureWindow;
  if (table->unlinkExposureWindow)
    gCameraUserInterface.unlinkExposureWindow = table->unlinkExposureWindow;
}

}  // namespace quillet
