// What the camera core asks of the user interface, as a table of function
// pointers that the application fills in when it creates the Camera Control
// window.
//
// Until then every entry is a no-op: alerts are not shown (their callers still
// report failure by their result), there is no status to refresh, no message to
// pump and no window to link.  The core never includes a user-interface header.
#pragma once

#include <cstdint>

namespace quillet {

struct Camera;
struct Window;

// The icon of an alert; the same numbers as the toolkit's alert icons.
enum CameraAlertKind : int16_t {
  CAMERA_ALERT_INFORMATION = 1,
  CAMERA_ALERT_WARNING = 2,
  CAMERA_ALERT_ERROR = 3,
};

struct CameraUserInterface {
  // A message box with one OK button; returns when the user has pressed it.
  void (*alert)(int16_t kind, const char* text);
  // Refreshes the Exposure page's status when it is shown and at least
  // `intervalMs` have passed since its last refresh (0 always refreshes).
  void (*refreshStatus)(uint32_t intervalMs);
  // Fetches and dispatches pending input (at least one message, then for as long
  // as input is pending and no more than 100 ms have passed).  Handlers may stop
  // the running exposure, so callers check the exposure state afterwards.
  void (*pumpMessages)();
  // Points the window's camera link at `camera`, unless it already does.
  void (*linkExposureWindow)(Window* window, Camera* camera);
  // Clears the window's camera link if it points at `camera`.
  void (*unlinkExposureWindow)(Window* window, Camera* camera);
  // Something the user should know about the connection without being stopped
  // by it (where a simulated camera's sky comes from): the window shows it in
  // the Exposure page's status line.  ReportCameraNotice also writes it to
  // standard error.
  void (*notice)(const char* text);
};

// The table in force (never null; entries the application left null act as no-ops).
const CameraUserInterface& GetCameraUserInterface();
// Installs `table` (copied); null restores the no-op table.
void SetCameraUserInterface(const CameraUserInterface* table);

// Writes `text` to standard error and hands it to the notice entry.
void ReportCameraNotice(const char* text);

}  // namespace quillet
