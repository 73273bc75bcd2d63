// The image window's view: fitting and cropping the window to its picture,
// magnification, the centre and scrolling by scroll bar and mouse wheel; see
// image_window.h.
//
// Scrolling moves the pixels already on screen and repaints only the strip that
// was uncovered, which keeps large images at high magnification responsive.
#include "display/window/image_window.h"

#include <algorithm>

#include "display/window/image_window_internal.h"
#include "display/window/view_geometry.h"
#include "toolkit/dialogs.h"

namespace quillet {

using namespace image_window_detail;

namespace {

// The shortest scroll bar a window keeps, in bar widths: two arrows and a thumb.
constexpr int32_t kLeastScrollBarLengths = 3;
// How far the picture moves for one notch of the mouse wheel, in window pixels.
constexpr int32_t kWheelNotchPixels = 48;
int16_t ClipToRange(int32_t value, int32_t limit) {
  return static_cast<int16_t>(value < 0 ? 0 : value > limit ? limit : value);
}

}  // namespace

// ---- View -----------------------------------------------------------------------------

int FitImageWindow(Window* window, Rect* frame) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record) return 0;
  const int16_t m = record->view.settings.magnification;
  const ImageWindowMetrics* metrics = GetImageWindowMetrics();
  // However small the picture, the window keeps its boxes beside a usable
  // horizontal scroll bar and a usable vertical one below the coordinate-menu
  // box; the picture then sits in the middle of a black image area.
  const int32_t leastBar = kLeastScrollBarLengths * metrics->barWidth;
  int32_t width = metrics->barWidth + ZoomedLength(m, GetImageWidth(record->view.image));
  int32_t height = metrics->barHeight + ZoomedLength(m, GetImageHeight(record->view.image));
  width = std::max(width, metrics->magnificationBoxWidth + metrics->colorBoxWidth + leastBar + metrics->barWidth);
  height = std::max(height, metrics->barWidth + leastBar + metrics->barHeight);
  if (record->coordinateMode != COORDINATES_NONE) height += metrics->barHeight;
  Rect area, outer, client;
  GetDocumentAreaRect(&area);
  GetWindowFrameRect(window, &outer);
  GetWindowClientRect(window, &client);
  // What the frame adds around the client: title bar and borders.  A window that
  // was never shown has no layout yet, and its client size says nothing.
  if (IsWindowShown(window)) {
    width += (outer.right - outer.left) - (client.right - client.left);
    height += (outer.bottom - outer.top) - (client.bottom - client.top);
  }
  Rect fitted = {outer.left, outer.top, outer.left + width, outer.top + height};
  int fits = 1;
  if (fitted.right > area.right) {
    fitted.right = area.right;
    fitted.left = area.right - width < area.left ? area.left : area.right - width;
    fits = 0;
  }
  if (fitted.bottom > area.bottom) {
    fitted.bottom = area.bottom;
    fitted.top = area.bottom - height < area.top ? area.top : area.bottom - height;
    fits = 0;
  }
  *frame = fitted;
  return fits;
}

void CropImageWindow(Window* window) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record) return;
  if (IsWindowMinimized(window)) RestoreWindow(window);
  Rect frame;
  if (FitImageWindow(window, &frame)) {
    if (IsWindowMaximized(window)) RestoreWindow(window);
    SetWindowFrameRect(window, &frame);
  } else if (!IsWindowMaximized(window)) {
    MaximizeWindow(window);
  }
  LayoutScrollBars(window);
  SetImageWindowCentreColumn(window, static_cast<int16_t>(GetImageWidth(record->view.image) / 2));
  SetImageWindowCentreRow(window, static_cast<int16_t>(GetImageHeight(record->view.image) / 2));
  InvalidateWindowRect(window, nullptr);
}

int SetImageWindowMagnification(Window* window, int16_t magnification) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record) return 0;
  if (magnification < kMinMagnification) magnification = kMinMagnification;
  if (magnification > kMaxMagnification) magnification = kMaxMagnification;
  if (magnification == record->view.settings.magnification) return 0;
  SetDisplayMagnification(&record->view, magnification);
  Rect frame;
  if (FitImageWindow(window, &frame) || !IsWindowMaximized(window)) CropImageWindow(window);
  InvalidateWindowRect(window, nullptr);
  return 1;
}

void SetImageWindowCentreRow(Window* window, int16_t row) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record) return;
  record->centreRow = ClipToRange(row, GetImageHeight(record->view.image));
  SetControlValue(GetItemControl(window, kVerticalScrollItem), record->centreRow);
}

void SetImageWindowCentreColumn(Window* window, int16_t column) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record) return;
  record->centreColumn = ClipToRange(column, GetImageWidth(record->view.image));
  SetControlValue(GetItemControl(window, kHorizontalScrollItem), record->centreColumn);
}

namespace {

// Moves the centre along one axis by `amount` image pixels, clipped to the
// image; the pixels on screen move with it and only the uncovered strip is
// painted.
void MoveCentreBy(Window* window, ImageWindow* record, bool vertical, int32_t amount) {
  const int16_t m = record->view.settings.magnification;
  const int32_t limit = vertical ? GetImageHeight(record->view.image) : GetImageWidth(record->view.image);
  const int32_t old = vertical ? record->centreRow : record->centreColumn;
  const int16_t centre = ClipToRange(old + amount, limit);
  if (centre == old) return;
  if (vertical)
    SetImageWindowCentreRow(window, centre);
  else
    SetImageWindowCentreColumn(window, centre);
  // How far every pixel of the picture moved on screen; at reductions this is
  // measured through the conversion itself, so the moved pixels always agree
  // with what a repaint would draw.
  const int32_t shift = ImageToWindowAxis(m, centre, 0, 0) - ImageToWindowAxis(m, old, 0, 0);
  Rect area;
  GetImageAreaRect(window, &area);
  ScrollWindowContent(window, static_cast<int16_t>(vertical ? 0 : shift),
                      static_cast<int16_t>(vertical ? shift : 0), &area, &area, 1);
  UpdateWindowNow(window);
}

}  // namespace

void MoveImageWindowCentre(Window* window, int32_t column, int32_t row) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record) return;
  MoveCentreBy(window, record, false, column - record->centreColumn);
  MoveCentreBy(window, record, true, row - record->centreRow);
}

int ZoomImageWindowAt(Window* window, int32_t x, int32_t y, int16_t step) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record) return 0;
  int32_t column = 0, row = 0;
  WindowToImagePixel(window, x, y, &column, &row);
  if (!SetImageWindowMagnification(window, static_cast<int16_t>(record->view.settings.magnification + step)))
    return 0;
  SetImageWindowCentreColumn(window, ClipToRange(column, GetImageWidth(record->view.image)));
  SetImageWindowCentreRow(window, ClipToRange(row, GetImageHeight(record->view.image)));
  InvalidateWindowRect(window, nullptr);
  return 1;
}

void ScrollImageWindow(Window* window, int16_t item, int32_t code) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record || (item != kVerticalScrollItem && item != kHorizontalScrollItem)) return;
  const bool vertical = item == kVerticalScrollItem;
  const int16_t m = record->view.settings.magnification;
  const int32_t limit = vertical ? GetImageHeight(record->view.image) : GetImageWidth(record->view.image);
  Rect area;
  GetImageAreaRect(window, &area);
  int32_t amount;
  switch (code) {
    case SCROLL_THUMBDONE:
    case SCROLL_THUMBTRACK: {
      const int16_t position = ClipToRange(GetItemValue(window, item), limit);
      if (vertical)
        record->centreRow = position;
      else
        record->centreColumn = position;
      InvalidateWindowRect(window, &area);
      UpdateWindowNow(window);
      return;
    }
    case SCROLL_PAGEBACK:
    case SCROLL_PAGEFORWARD:
      amount = PageScrollAmount(m, vertical ? area.bottom - area.top : area.right - area.left,
                                code == SCROLL_PAGEFORWARD);
      break;
    case SCROLL_LINEBACK:
    case SCROLL_LINEFORWARD:
      amount = LineScrollAmount(m, code == SCROLL_LINEFORWARD);
      break;
    default:
      return;
  }
  MoveCentreBy(window, record, vertical, amount);
}

void TurnImageWindowWheel(Window* window, int32_t turn, int32_t keys) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record) return;
  const int16_t m = record->view.settings.magnification;
  if (keys & WHEEL_CONTROL) {
    // Fine wheels send parts of a notch; they add up to whole steps.
    record->zoomTurn += turn;
    const int32_t steps = record->zoomTurn / WHEEL_NOTCH;
    record->zoomTurn -= steps * WHEEL_NOTCH;
    if (steps != 0 && SetImageWindowMagnification(window, static_cast<int16_t>(m + steps)) && Hooks().zoomed)
      Hooks().zoomed(window);
    return;
  }
  // A turn away from the user shows what is above (or, sideways, to the left).
  const bool vertical = !(keys & (WHEEL_HORIZONTAL | WHEEL_SHIFT));
  const int32_t pixels = turn * kWheelNotchPixels / WHEEL_NOTCH;
  MoveCentreBy(window, record, vertical, PageScrollAmount(m, pixels, false));
}

}  // namespace quillet
