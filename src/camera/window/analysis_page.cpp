// The Analysis page (template 205): the pixel under the mouse and the statistics
// of the current window's selection.  The page is hosted here with its labels;
// its figures are filled in by the selection statistics when they arrive, so
// until then its value fields stay empty, and they are emptied again when no
// image window is left to describe.
#include "camera/window/camera_control_pages.h"
#include "camera/window/camera_control_window.h"
#include "resources/dialog_templates.h"
#include "toolkit/dialogs.h"

namespace quillet {

namespace {
constexpr int16_t kValueItems[] = {4, 6, 8, 10, 12, 14, 16};

void ClearFigures(Window* page) {
  for (int16_t item : kValueItems) SetItemText(page, item, "");
}

}  // namespace

void CreateAnalysisPage(Window* control, Window* page) {
  SetWindowTitle(control, "Image Analysis");
  ClearFigures(page);
}

void ClearAnalysisPage() {
  if (Window* page = GetShownCameraControlPage(DLG_ANALYSIS_PAGE)) ClearFigures(page);
}

}  // namespace quillet
