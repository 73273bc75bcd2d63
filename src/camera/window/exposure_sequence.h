// Exposure sequencing: one press of Start becomes the planned list of exposures,
// each started through the Camera operations, ended on an idle tick when its time
// is up, downloaded into the exposure window (or saved as its own file in the
// separate-files mode) and followed by the next, until the list runs out or Stop.
//
// Nothing runs on a timer or a thread: the application calls CameraIdleTick on
// every idle event while a camera is connected.
//
// Invariants:
// - The exposure window is created hidden and shown after its first download; an
//   exposure window that no download has reached is closed when the sequence stops.
// - After FinishExposure's download the window and the exposure state are checked
//   again before either is touched: the download lets the user interface run, and
//   the user may have closed the window or pressed Stop meanwhile.
// - Idle ticks that arrive while downloading start nothing.
#pragma once

#include <cstdint>

namespace quillet {

struct Camera;

void CameraIdleTick(Camera* camera);
// Starts the current exposure item, planning the list first when there is none.
void StartNextExposure(Camera* camera);
// Ends the running exposure, downloads it and moves on to the next item.
void FinishExposure(Camera* camera);
// Abandons the running exposure or readout and the rest of the list.
void StopExposureSequence(Camera* camera);
// Moves the filter (waiting until it is there), showing the move on the Exposure
// page; the result of SetCameraFilter.
int16_t MoveFilter(Camera* camera, int16_t position);
// Refreshes the Exposure page's status line, progress bar and button when the page
// is shown, a camera is connected and `intervalMs` have passed since the last
// refresh.  0 always refreshes and also sets Start/Stop and the page's enabling.
void RefreshExposureStatus(uint32_t intervalMs);

// The camera core's alert as a message box with one OK button (`kind` is the
// icon); the alert entry of the camera user-interface table.
void ShowCameraAlert(int16_t kind, const char* text);
// The camera core's notice: shown in the Exposure page's status line, at once
// when the page is shown, else at its next refresh while the camera is idle.
void ShowCameraNotice(const char* text);

// The "display image in filter color" flag (on at program start).
bool GetFilterColorDisplay();
void ToggleFilterColorDisplay();

}  // namespace quillet
