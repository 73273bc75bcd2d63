// The INDI Server dialog (template 212): which server the INDI camera talks to
// and which of the CCDs and filter wheels it offers.  Find Devices asks the
// server what it has; OK keeps the choices for this run and the next ones.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "camera/drivers/indi/indi_camera.h"
#include "camera/drivers/indi/indi_settings.h"
#include "camera/window/camera_control_pages.h"
#include "resources/dialog_templates.h"
#include "toolkit/dialogs.h"

namespace quillet {

namespace {

constexpr int16_t kOkItem = 1;
constexpr int16_t kCancelItem = 2;
constexpr int16_t kServerItem = 4;
constexpr int16_t kFindItem = 5;
constexpr int16_t kCcdItem = 7;
constexpr int16_t kWheelItem = 9;
constexpr int16_t kStatusItem = 10;
constexpr const char* kFirstOffered = "(first the server offers)";
constexpr const char* kServerRefused = "Type the server as HOST or HOST:PORT, with a port from 1 to 65535.";

// One device list: entry 1 of the combo box is "first offered" (an empty name),
// entries 2 onward are `names`.
struct DeviceChoice {
  int16_t item;
  std::vector<std::string> names;
};

struct ServerDialog {
  DeviceChoice ccds{kCcdItem, {}};
  DeviceChoice wheels{kWheelItem, {}};
};

// Lists `names`, keeping `chosen` listed (and selected) even when the server
// does not offer it now.
void FillChoice(Window* dialog, DeviceChoice* choice, std::vector<std::string> names, const std::string& chosen) {
  Control* combo = GetItemControl(dialog, choice->item);
  for (int16_t position = static_cast<int16_t>(choice->names.size() + 1); position >= 1; --position)
    DeleteComboItem(combo, position);
  if (!chosen.empty() && std::find(names.begin(), names.end(), chosen) == names.end()) names.insert(names.begin(), chosen);
  choice->names = names;
  InsertComboItem(combo, 1, kFirstOffered);
  int16_t selected = 1;
  for (std::size_t k = 0; k < names.size(); ++k) {
    InsertComboItem(combo, static_cast<int16_t>(k + 2), names[k].c_str());
    if (names[k] == chosen) selected = static_cast<int16_t>(k + 2);
  }
  SetItemValue(dialog, choice->item, selected);
}

std::string ChosenName(Window* dialog, const DeviceChoice& choice) {
  const int16_t selected = GetItemValue(dialog, choice.item);
  return selected >= 2 && static_cast<std::size_t>(selected - 1) <= choice.names.size() ? choice.names[selected - 2]
                                                                                          : std::string();
}

void FindDevices(Window* dialog, ServerDialog* state) {
  char text[256];
  GetItemText(dialog, kServerItem, text);
  IndiSettings server;
  if (!ParseIndiServer(text, &server)) {
    ShowAlert(ALERT_WARNING, ALERT_OK, kServerRefused);
    return;
  }
  SetItemText(dialog, kStatusItem, "Asking the server...");
  ShowWaitCursor();
  IndiDeviceList devices;
  const bool reached = ListIndiDevices(server.host.c_str(), server.port, &devices);
  ShowArrowCursor();
  if (!reached) {
    SetItemText(dialog, kStatusItem, "");
    ShowAlert(ALERT_WARNING, ALERT_OK, "Can't reach the INDI server!");
    return;
  }
  FillChoice(dialog, &state->ccds, devices.ccds, ChosenName(dialog, state->ccds));
  FillChoice(dialog, &state->wheels, devices.wheels, ChosenName(dialog, state->wheels));
  char status[256];
  std::snprintf(status, sizeof status, "The server offers %zu camera(s) and %zu filter wheel(s).", devices.ccds.size(),
                devices.wheels.size());
  SetItemText(dialog, kStatusItem, status);
}

bool Accept(Window* dialog, ServerDialog* state) {
  char text[256];
  GetItemText(dialog, kServerItem, text);
  IndiSettings settings = GetIndiSettings();
  if (!ParseIndiServer(text, &settings)) {
    ShowAlert(ALERT_WARNING, ALERT_OK, kServerRefused);
    return false;
  }
  settings.ccdDevice = ChosenName(dialog, state->ccds);
  settings.wheelDevice = ChosenName(dialog, state->wheels);
  SetIndiSettings(settings);
  // Kept for the next run; a settings file that can't be written only loses that.
  SaveIndiSettings(IndiSettingsPath());
  return true;
}

int32_t ServerDialogCallback(int16_t event, Window* dialog, int32_t p1, int32_t) {
  auto* state = static_cast<ServerDialog*>(GetWindowData(dialog));
  if (!state) return 1;
  if (event == EVT_CREATE) {
    const IndiSettings& settings = GetIndiSettings();
    const std::string server = settings.host + ":" + std::to_string(settings.port);
    SetItemText(dialog, kServerItem, server.c_str());
    FillChoice(dialog, &state->ccds, {}, settings.ccdDevice);
    FillChoice(dialog, &state->wheels, {}, settings.wheelDevice);
    SetItemText(dialog, kStatusItem, "");
  } else if (event == EVT_ITEM) {
    switch (p1) {
      case kFindItem: FindDevices(dialog, state); break;
      case kOkItem:
        if (Accept(dialog, state)) EndModalDialog(1);
        break;
      case kCancelItem: EndModalDialog(2); break;
      default: break;
    }
  }
  return 1;
}

}  // namespace

int32_t RunIndiServerDialog() {
  ServerDialog state;
  return RunModalDialog(DLG_INDI_SERVER, &state, &ServerDialogCallback) == 1 ? 1 : 2;
}

}  // namespace quillet
