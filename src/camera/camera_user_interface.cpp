// The camera core's user-interface hooks (see camera_user_interface.h).
#include "camera/camera_user_interface.h"

#include <cstdio>

namespace quillet {

namespace {

void NoAlert(int16_t, const char*) {}
void NoRefresh(uint32_t) {}
void NoPump() {}
void NoLink(Window*, Camera*) {}
void NoNotice(const char*) {}

constexpr CameraUserInterface kNoUserInterface = {NoAlert, NoRefresh, NoPump, NoLink, NoLink, NoNotice};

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
  if (table->notice) gCameraUserInterface.notice = table->notice;
}

void ReportCameraNotice(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  gCameraUserInterface.notice(text);
}

}  // namespace quillet
