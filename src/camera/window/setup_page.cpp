// The Setup page (template 201): camera type, filter type and port, and the
// Connect/Disconnect button.  The choices are remembered for the run so that the
// page shows them again whenever its tab comes back.  With the INDI camera
// chosen, the port means nothing; the INDI Server button and the line under it
// say which server and devices instead.
#include <initializer_list>
#include <string>

#include "camera/camera.h"
#include "camera/camera_tables.h"
#include "camera/drivers/indi/indi_camera.h"
#include "camera/drivers/indi/indi_settings.h"
#include "camera/window/camera_control_pages.h"
#include "camera/window/camera_control_window.h"
#include "camera/window/connection_failure.h"
#include "camera/window/setup_page_items.h"
#include "toolkit/dialogs.h"

namespace quillet {

namespace {

bool IndiChosen() {
  const CameraType* type = GetCameraType(GetSetupChoices()->cameraRow);
  return type && type->cameraId == kIndiCameraId;
}

std::string IndiSummary() {
  const IndiSettings& settings = GetIndiSettings();
  const auto device = [](const std::string& name) { return name.empty() ? std::string("first offered") : name; };
  std::string summary =
      "Server " + settings.host + ":" + std::to_string(settings.port) + "; CCD: " + device(settings.ccdDevice);
  const FilterType* filter = GetFilterType(GetSetupChoices()->filterRow);
  if (filter && filter->filterId == kIndiWheelFilterId) summary += "; wheel: " + device(settings.wheelDevice);
  return summary + ".";
}

void ShowConnected(Window* page, bool connected) {
  const bool indi = IndiChosen();
  SetItemText(page, kSetupConnectItem, connected ? "Disconnect" : "Connect");
  EnableItem(page, kSetupPortItem, !connected && !indi);
  EnableItem(page, kSetupCameraItem, !connected);
  EnableItem(page, kSetupFilterItem, !connected);
  // Only a user of the INDI camera needs the button, and only the others a port.
  Control* server = GetItemControl(page, kSetupIndiServerItem);
  if (indi)
    ShowControl(server);
  else
    HideControl(server);
  for (int16_t item : {kSetupPortLabelItem, kSetupPortItem}) {
    if (indi)
      HideItem(page, item);
    else
      ShowItem(page, item);
  }
  EnableItem(page, kSetupIndiServerItem, !connected && indi);
  SetItemText(page, kSetupIndiSummaryItem, indi ? IndiSummary().c_str() : "");
}

void ReadChoices(Window* page, SetupChoices* choices) {
  choices->cameraRow = GetItemValue(page, kSetupCameraItem);
  choices->filterRow = GetItemValue(page, kSetupFilterItem);
  choices->portNumber = GetItemValue(page, kSetupPortItem);
}

}  // namespace

void CreateSetupPage(Window* control, Window* page) {
  SetWindowTitle(control, "Camera Setup");
  const SetupChoices* choices = GetSetupChoices();
  Control* cameras = GetItemControl(page, kSetupCameraItem);
  for (int16_t row = 1; row <= CountCameraTypes(); ++row)
    InsertComboItem(cameras, row, GetCameraType(row)->name);
  SetItemValue(page, kSetupCameraItem, choices->cameraRow);
  Control* filters = GetItemControl(page, kSetupFilterItem);
  for (int16_t row = 1; row <= CountFilterTypes(); ++row)
    InsertComboItem(filters, row, GetFilterType(row)->name);
  SetItemValue(page, kSetupFilterItem, choices->filterRow);
  Control* ports = GetItemControl(page, kSetupPortItem);
  for (int16_t port = 1; port <= CountPorts(); ++port) {
    char name[32];
    GetPortName(port, name, sizeof name);
    InsertComboItem(ports, port, name);
  }
  SetItemValue(page, kSetupPortItem, choices->portNumber);
  ShowConnected(page, GetConnectedCamera() != nullptr);
  SetDefaultItem(page, kSetupConnectItem);
}

void HandleSetupItem(Window* page, int16_t item, int32_t code) {
  SetupChoices* choices = GetSetupChoices();
  switch (item) {
    case kSetupCameraItem:
    case kSetupFilterItem:
    case kSetupPortItem:
      ReadChoices(page, choices);
      ShowConnected(page, GetConnectedCamera() != nullptr);
      break;
    case kSetupIndiServerItem:
      if (RunIndiServerDialog() == 1) ShowConnected(page, GetConnectedCamera() != nullptr);
      break;
    case kSetupConnectItem:
      if (!GetConnectedCamera()) {
        ReadChoices(page, choices);
        // A camera on a network answers within seconds, not at once.
        ShowWaitCursor();
        Camera* opened = OpenCamera(choices->cameraRow, choices->filterRow, choices->portNumber);
        ShowArrowCursor();
        if (opened) {
          ShowConnected(page, true);
        } else {
          ShowWaitCursor();
          const std::string cause =
              DescribeConnectionFailure(choices->cameraRow, choices->filterRow, choices->portNumber);
          ShowArrowCursor();
          const std::string text = "Can't open camera connection!" + (cause.empty() ? "" : "\n\n" + cause);
          ShowAlert(ALERT_WARNING, ALERT_OK, text.c_str());
        }
      } else {
        // A failed disconnect (regulation would not switch off) has closed the
        // camera all the same: the page shows what is connected, not the result.
        const int16_t disconnected = DisconnectCamera();
        ShowConnected(page, GetConnectedCamera() != nullptr);
        if (!disconnected) ShowAlert(ALERT_WARNING, ALERT_OK, "Can't close camera connection!");
      }
      break;
    default:
      break;
  }
}

}  // namespace quillet
