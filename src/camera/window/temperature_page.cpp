// The Temperature page (template 202): regulation on or off, the setpoint on a
// trackbar of whole degrees from -30 to +30 and in an edit field, and the
// temperatures and cooler power read back from the camera once a second.
// Dragging the trackbar only shows the setpoint; the camera changes when the
// thumb is released, so a drag does not send a stream of regulation commands.
#include <algorithm>
#include <cmath>

#include "base/ticks.h"
#include "camera/camera.h"
#include "camera/window/camera_control_pages.h"
#include "camera/window/camera_control_window.h"
#include "resources/dialog_templates.h"
#include "toolkit/dialogs.h"

namespace quillet {

namespace {

constexpr int16_t kSetItem = 3;
constexpr int16_t kOffItem = 5;
constexpr int16_t kOnItem = 6;
constexpr int16_t kPowerItem = 8;
constexpr int16_t kAmbientItem = 10;
constexpr int16_t kImagerItem = 12;
constexpr int16_t kSetpointTrackbar = 14;
constexpr int16_t kSetpointItem = 15;
constexpr int16_t kFirstItem = 3;
constexpr int16_t kLastItem = 15;
constexpr int16_t kLowestSetpoint = -30;
constexpr int16_t kHighestSetpoint = 30;
constexpr double kSetpointSpan = 60.0;

// Process-wide: when the temperatures were last shown.
uint32_t gLastTemperatureTick = 0;

// The setpoint typed in the edit field; the camera's own when it isn't a number.
// It is held to the trackbar's range, which is also what the camera is sent, and
// the field then shows the setpoint actually used.
float TypedSetpoint(Window* page, const Camera* camera) {
  double value = camera->setpoint;
  if (!ReadItemNumber(page, kSetpointItem, &value) || std::isnan(value)) value = camera->setpoint;
  const double held = std::clamp<double>(value, kLowestSetpoint, kHighestSetpoint);
  if (held != value) SetItemNumber(page, kSetpointItem, "%+.1f", held);
  return static_cast<float>(held);
}

// A thermistor that reads nothing usable (open or shorted) has no temperature.
void ShowTemperature(Window* page, int16_t item, float celsius) {
  if (std::isfinite(celsius))
    SetItemNumber(page, item, "%+.1f", celsius);
  else
    SetItemText(page, item, "unavailable");
}

void SetRegulation(Window* page, Camera* camera, int16_t on, float setpoint) {
  if (SetCameraRegulation(camera, on, setpoint)) CheckRadioItem(page, kOffItem, kOnItem, on ? kOnItem : kOffItem);
}

}  // namespace

void CreateTemperaturePage(Window* control, Window* page) {
  Camera* camera = GetConnectedCamera();
  if (!camera) {
    EnableItems(page, kFirstItem, kLastItem, 0);
    return;
  }
  SetWindowTitle(control, "Camera Temperature Control");
  EnableItems(page, kFirstItem, kLastItem, 1);
  int16_t on = 0;
  float setpoint = 0.0f;
  GetCameraRegulation(camera, &on, &setpoint);
  CheckRadioItem(page, kOffItem, kOnItem, on ? kOnItem : kOffItem);
  SetItemNumber(page, kSetpointItem, "%+.1f", setpoint);
  Control* trackbar = GetItemControl(page, kSetpointTrackbar);
  SetControlMaximum(trackbar, kHighestSetpoint);
  SetControlMinimum(trackbar, kLowestSetpoint);
  SetControlValue(trackbar, static_cast<int16_t>(setpoint));
  SetDefaultItem(page, kSetItem);
  RefreshTemperatureStatus(0);
}

void HandleTemperatureItem(Window* page, int16_t item, int32_t code) {
  Camera* camera = GetConnectedCamera();
  if (!camera) return;
  Control* trackbar = GetItemControl(page, kSetpointTrackbar);
  const int16_t low = GetControlMinimum(trackbar);
  const int16_t high = GetControlMaximum(trackbar);
  switch (item) {
    case kSetItem: {
      const float setpoint = TypedSetpoint(page, camera);
      SetControlValue(trackbar, static_cast<int16_t>((high - low) * (setpoint - kLowestSetpoint) / kSetpointSpan + low));
      SetRegulation(page, camera, 1, setpoint);
      break;
    }
    case kOffItem:
    case kOnItem:
      SetRegulation(page, camera, item == kOnItem, TypedSetpoint(page, camera));
      break;
    case kSetpointTrackbar: {
      if (high == low) break;
      const float setpoint = static_cast<float>((GetControlValue(trackbar) - low) * kSetpointSpan / (high - low) + kLowestSetpoint);
      SetItemNumber(page, kSetpointItem, "%+.1f", setpoint);
      if (code == SCROLL_THUMBDONE) SetRegulation(page, camera, 1, setpoint);
      break;
    }
    default:
      break;
  }
}

void RefreshTemperatureStatus(uint32_t intervalMs) {
  Window* page = GetShownCameraControlPage(DLG_CAMERA_TEMPERATURE);
  Camera* camera = GetConnectedCamera();
  if (!page || !camera) return;
  if (intervalMs != 0 && GetTickCount() - gLastTemperatureTick < intervalMs) return;
  float imager = 0.0f, ambient = 0.0f, power = 0.0f;
  // A failed query leaves the time alone, so that the next idle event asks again.
  if (!QueryCameraTemperatures(camera, &imager, &ambient, &power)) return;
  ShowTemperature(page, kImagerItem, imager);
  ShowTemperature(page, kAmbientItem, ambient);
  SetItemNumber(page, kPowerItem, "%.1f", power * 100.0);
  gLastTemperatureTick = GetTickCount();
}

}  // namespace quillet
