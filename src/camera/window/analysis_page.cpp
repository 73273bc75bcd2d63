// The Analysis page (template 205): the pixel under the mouse in the current
// image window and the statistics of that window's selection.  Both show
// operations do nothing unless the page is the one shown; the page is emptied
// when no image window is left to describe.
#include <cstdio>
#include <initializer_list>

#include "analysis/readout_text.h"
#include "analysis/selection_statistics.h"
#include "camera/window/camera_control_pages.h"
#include "camera/window/camera_control_window.h"
#include "display/window/image_window.h"
#include "display/window/image_window_list.h"
#include "resources/dialog_templates.h"
#include "toolkit/dialogs.h"

namespace quillet {

namespace {

constexpr int16_t kColumnItem = 4, kRowItem = 6, kValueItem = 8;
constexpr int16_t kSumItem = 10, kMinimumItem = 12, kMaximumItem = 14, kMeanItem = 16;

void FillPixel(Window* page, Window* window, int16_t x, int16_t y) {
  const ImageWindow* record = GetImageWindowRecord(window);
  int32_t column = -1, row = -1;
  if (record) WindowToImagePixel(window, x, y, &column, &row);
  char value[96] = "";
  if (record) FormatPixelValue(record->view.image, column, row, value, sizeof value);
  if (!value[0]) {
    for (int16_t item : {kColumnItem, kRowItem, kValueItem}) SetItemText(page, item, "");
    return;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%hd", static_cast<int16_t>(column));
  SetItemText(page, kColumnItem, text);
  std::snprintf(text, sizeof text, "%hd", static_cast<int16_t>(row));
  SetItemText(page, kRowItem, text);
  SetItemText(page, kValueItem, value);
}

void FillStatistics(Window* page, const ImageObject* selection) {
  if (!selection) {
    for (int16_t item : {kSumItem, kMinimumItem, kMaximumItem, kMeanItem}) SetItemText(page, item, "");
    return;
  }
  SelectionStatistics s;
  ReadSelectionStatistics(selection, &s);
  char text[96];
  if (s.nonfinite > 0)
    std::snprintf(text, sizeof text, "%.2f (%ld pixels, %ld not finite)", s.sum, static_cast<long>(s.count),
                  static_cast<long>(s.nonfinite));
  else
    std::snprintf(text, sizeof text, "%.2f (%ld pixels)", s.sum, static_cast<long>(s.count));
  SetItemText(page, kSumItem, text);
  std::snprintf(text, sizeof text, "%.2f (at col %hd, row %hd)", s.minimum, s.minimumColumn, s.minimumRow);
  SetItemText(page, kMinimumItem, text);
  std::snprintf(text, sizeof text, "%.2f (at col %hd, row %hd)", s.maximum, s.maximumColumn, s.maximumRow);
  SetItemText(page, kMaximumItem, text);
  std::snprintf(text, sizeof text, "%.2f (std. dev.: %.2f)", s.mean, s.standardDeviation);
  SetItemText(page, kMeanItem, text);
}

}  // namespace

void ShowAnalysisPixel(Window* window, int16_t x, int16_t y) {
  if (Window* page = GetShownCameraControlPage(DLG_ANALYSIS_PAGE)) FillPixel(page, window, x, y);
}

void ShowAnalysisStatistics(const ImageObject* selection) {
  if (Window* page = GetShownCameraControlPage(DLG_ANALYSIS_PAGE)) FillStatistics(page, selection);
}

void CreateAnalysisPage(Window* control, Window* page) {
  SetWindowTitle(control, "Image Analysis");
  Window* window = CurrentImageWindow();
  const ImageWindow* record = GetImageWindowRecord(window);
  int16_t x = -1, y = -1;
  if (record) GetMousePosition(window, &x, &y);
  FillPixel(page, window, x, y);
  FillStatistics(page, record ? record->selection : nullptr);
}

void ClearAnalysisPage() {
  if (Window* page = GetShownCameraControlPage(DLG_ANALYSIS_PAGE)) {
    FillPixel(page, nullptr, -1, -1);
    FillStatistics(page, nullptr);
  }
}

}  // namespace quillet
