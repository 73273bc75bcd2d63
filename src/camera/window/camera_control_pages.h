// The pages of the Camera Control window as the window's callback sees them: each
// page has a creation handler (run when its tab is shown) and an item handler
// (its items are numbered from 3).  Also the Multiple Exposure Setup dialog and
// the Exposure page's Length trackbar scale.
#pragma once

#include <cstdint>

#include "toolkit/toolkit.h"

namespace quillet {

struct Camera;

void CreateSetupPage(Window* control, Window* page);
void HandleSetupItem(Window* page, int16_t item, int32_t code);
void CreateTemperaturePage(Window* control, Window* page);
void HandleTemperatureItem(Window* page, int16_t item, int32_t code);
void CreateExposurePage(Window* control, Window* page);
void HandleExposureItem(Window* page, int16_t item, int32_t code);
void CreateDisplayPage(Window* control, Window* page);
void HandleDisplayItem(Window* page, int16_t item, int32_t code);
void CreateAnalysisPage(Window* control, Window* page);
void HandleAnalysisItem(Window* page, int16_t item, int32_t code);

// The Setup choices remembered for the run: camera row, filter row, port number.
struct SetupChoices {
  int16_t cameraRow;
  int16_t filterRow;
  int16_t portNumber;
};
SetupChoices* GetSetupChoices();

// Runs the INDI Server dialog: 1 OK (the choices kept), 2 Cancel.
int32_t RunIndiServerDialog();

// Runs the Multiple Exposure Setup dialog for the camera: 1 OK, 2 Cancel.
int32_t RunMultipleExposureDialog(Camera* camera);

// The Length trackbar's five decades: positions 1..50 to seconds and back.
constexpr int16_t kLengthPositionMin = 1;
constexpr int16_t kLengthPositionMax = 50;
float LengthOfTrackbarPosition(int16_t position);
int16_t TrackbarPositionOfLength(float seconds);

// Menus brought up to date through the application's hook.
void UpdateCameraControlMenus();
// Writes through the application's hook; 0 without one.
int WriteExposureDocument(Window* window, const char* path);
// File > Save of an exposure window through the application's hook (Save As
// when it has no file yet); 1 when written, 0 without a hook.
int SaveExposureDocument(Window* window);

// Formats into a control's text; the formats are the program's own.
void SetItemNumber(Window* page, int16_t item, const char* format, double value);
// Reads a control's text as a number; false when it isn't one.
bool ReadItemNumber(Window* page, int16_t item, double* value);
void EnableItems(Window* page, int16_t first, int16_t last, int on);

}  // namespace quillet
