// The Analysis page (template 205): the pixel under the mouse and the statistics
// of the current window's selection.  The page is hosted here with its labels;
// its figures are filled in by the selection statistics when they arrive, so
// until then its value fields stay empty.
#include "camera/window/camera_control_pages.h"
#include "toolkit/dialogs.h"

namespace quillet {

namespace {
constexpr int16_t kValueItems[] = {4, 6, 8, 10, 12, 14, 16};
}  // namespace

void CreateAnalysisPage(Window* control, Window* page) {
  SetWindowTitle(control, "Image Analysis");
  for (int16_t item : kValueItems) SetItemText(page, item, "");
}

}  // namespace quillet
