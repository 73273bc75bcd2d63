// Mouse tools, box menus and the readout strip; see mouse_tools.h.
#include "display/window/mouse_tools.h"

#include "analysis/object_search.h"
#include "analysis/readout_text.h"
#include "analysis/selection_statistics.h"
#include "analysis/sky_coordinates.h"
#include "display/window/image_window.h"
#include "display/window/view_geometry.h"
#include "toolkit/drawing.h"

namespace quillet {
namespace {

// Where the boxes' menus live: bar menu 3 (Display) and its submenus.
constexpr int16_t kDisplayBarPosition = 3;
constexpr int16_t kMagnificationItem = 1;
constexpr int16_t kColorTableItem = 6;
constexpr int16_t kColorFrameItem = 7;
constexpr int16_t kMouseCoordinatesItem = 9;
constexpr int16_t kReadoutTextLeft = 3;
constexpr int kAnyButton = 3;

const ImageWindowHooks& Hooks() { return *GetImageWindowHooks(); }

int16_t Columns(const ImageWindow* record) { return GetImageWidth(record->view.image); }
int16_t Rows(const ImageWindow* record) { return GetImageHeight(record->view.image); }

bool PixelInside(const ImageWindow* record, int32_t column, int32_t row) {
  return column >= 0 && row >= 0 && column < Columns(record) && row < Rows(record);
}

// The window rectangle the whole image covers.
Rect ImageWindowArea(Window* window, const ImageWindow* record) {
  const Rect pixels = {0, 0, Columns(record), Rows(record)};
  Rect area;
  ImageToWindowRect(window, &pixels, &area);
  return area;
}

void ShowPixel(Window* window, int16_t x, int16_t y) {
  if (Hooks().showPixel) Hooks().showPixel(window, x, y);
}

void DrawReadoutStrip(Window* window, const ImageWindow* record, int16_t x, int16_t y) {
  ImageWindowLayout layout;
  GetImageWindowLayout(window, &layout);
  const Rect& strip = layout.readoutStrip;
  if (strip.right <= strip.left || strip.bottom <= strip.top) return;
  ReadoutPoint point;
  WindowToRealImagePoint(window, x, y, &point.x, &point.y);
  WindowToImagePixel(window, x, y, &point.column, &point.row);
  SkyCoordinates* sky = nullptr;
  if (record->coordinateMode == COORDINATES_RA_DEC) sky = CreateSkyCoordinates(GetImageFITS(record->view.image)->header);
  char text[160];
  FormatReadoutText(record->view.image, record->coordinateMode, record->view.settings.colorFrame, point, sky, text,
                    sizeof text);
  FreeSkyCoordinates(sky);

  Color color;
  int16_t pen;
  int fill;
  GetDrawingColors(&color, &pen, &fill);
  const int16_t mode = GetDrawMode();
  SetDrawMode(DRAW_MODE_COPY);
  SetDrawingColors(BlackColor, 0, 1);
  // A pen-less rectangle fills inside its outline: one pixel larger all round.
  const Rect filled = {strip.left - 1, strip.top - 1, strip.right + 1, strip.bottom + 1};
  DrawRect(&filled);
  SetDrawingColors(WhiteColor, 1, 0);
  SetDrawingFont("MS Sans Serif", 14, 0);
  int16_t width = 0, height = 0;
  MeasureText(text[0] ? text : "0", 0, &width, &height);
  if (text[0])
    DrawTextAt(text, 0, static_cast<int16_t>(strip.left + kReadoutTextLeft),
               static_cast<int16_t>(strip.top + (strip.bottom - strip.top - height) / 2 + 1));
  DrawLine(static_cast<int16_t>(strip.left), static_cast<int16_t>(strip.bottom - 1),
           static_cast<int16_t>(strip.right - 1), static_cast<int16_t>(strip.bottom - 1));
  SetDrawMode(mode);
  SetDrawingColors(color, pen, fill);
}

// The pixel of a window point, clipped to the image.
void ClippedPixel(Window* window, const ImageWindow* record, int16_t x, int16_t y, int32_t* column, int32_t* row) {
  WindowToImagePixel(window, x, y, column, row);
  if (*column < 0) *column = 0;
  if (*row < 0) *row = 0;
  if (*column >= Columns(record)) *column = Columns(record) - 1;
  if (*row >= Rows(record)) *row = Rows(record) - 1;
}

Rect Ordered(int32_t c0, int32_t r0, int32_t c1, int32_t r1) {
  return {c0 < c1 ? c0 : c1, r0 < r1 ? r0 : r1, c0 < c1 ? c1 : c0, r0 < r1 ? r1 : r0};
}

// Makes the inclusive pixel rectangle the selection, with its statistics.
void MakeSelection(Window* window, ImageWindow* record, const Rect& pixels) {
  ImageObject* selection =
      NewImageObject(OBJECT_RECTANGLE, static_cast<int16_t>(pixels.left), static_cast<int16_t>(pixels.top),
                     static_cast<int16_t>(pixels.right), static_cast<int16_t>(pixels.bottom));
  if (!selection) return;
  ComputeSelectionStatistics(record->view.image, selection);
  SetImageWindowSelection(window, selection);
  if (Hooks().selectionChanged) Hooks().selectionChanged(window);
}

void RunSelectTool(Window* window, ImageWindow* record, int16_t x, int16_t y) {
  int32_t anchorColumn, anchorRow;
  WindowToImagePixel(window, x, y, &anchorColumn, &anchorRow);
  if (!PixelInside(record, anchorColumn, anchorRow)) return;
  SetImageWindowSelection(window, nullptr);
  Rect band = {anchorColumn, anchorRow, anchorColumn, anchorRow};
  DrawPixelRectOutline(window, &band);
  int32_t lastColumn = anchorColumn, lastRow = anchorRow;
  // One look after the release too: a quick drag can end before the loop has
  // seen where the mouse went.
  for (bool held = true; held;) {
    held = IsMouseButtonDown(kAnyButton);
    int16_t mx, my;
    GetMousePosition(window, &mx, &my);
    int32_t column, row;
    ClippedPixel(window, record, mx, my, &column, &row);
    if (column == lastColumn && row == lastRow) continue;
    DrawPixelRectOutline(window, &band);
    band = Ordered(anchorColumn, anchorRow, column, row);
    DrawPixelRectOutline(window, &band);
    lastColumn = column;
    lastRow = row;
    ShowPixel(window, mx, my);
    UpdateReadoutStrip(window, mx, my);
  }
  DrawPixelRectOutline(window, &band);  // the selection's own outline replaces it
  MakeSelection(window, record, band);
}

void DrawCrosshair(Window* window, const Rect& area, int16_t x, int16_t y) {
  Rect clip;
  GetImageAreaRect(window, &clip);
  BeginDrawing(window);
  SetClipRect(&clip);
  SetDrawMode(DRAW_MODE_INVERT);
  SetDrawingColors(BlackColor, 1, 0);
  DrawLine(x, static_cast<int16_t>(area.top), x, static_cast<int16_t>(area.bottom - 1));
  DrawLine(static_cast<int16_t>(area.left), y, static_cast<int16_t>(area.right - 1), y);
  ClearClip();
  EndDrawing(window);
}

void RunShiftTool(Window* window, ImageWindow* record, int16_t x, int16_t y) {
  const Rect area = ImageWindowArea(window, record);
  if (!PointInRect(x, y, &area)) return;
  SelectNoPixels(window);
  bool drawn = true;
  int16_t cx = x, cy = y;
  DrawCrosshair(window, area, cx, cy);
  for (bool held = true; held;) {
    held = IsMouseButtonDown(kAnyButton);
    int16_t mx, my;
    GetMousePosition(window, &mx, &my);
    if (mx == cx && my == cy) continue;
    if (drawn) DrawCrosshair(window, area, cx, cy);
    drawn = PointInRect(mx, my, &area);
    cx = mx;
    cy = my;
    if (drawn) DrawCrosshair(window, area, cx, cy);
    ShowPixel(window, mx, my);
    UpdateReadoutStrip(window, mx, my);
  }
  if (drawn) DrawCrosshair(window, area, cx, cy);
  if (!drawn || !Hooks().shiftImage) return;
  double pressX, pressY, releaseX, releaseY;
  WindowToRealImagePoint(window, x, y, &pressX, &pressY);
  WindowToRealImagePoint(window, cx, cy, &releaseX, &releaseY);
  Hooks().shiftImage(window, releaseX - pressX, releaseY - pressY);
}

// The picture follows the mouse while a button is held: the image point
// pressed stays under the mouse (as far as the image's edges allow).
void RunDragTool(Window* window, ImageWindow* record, int16_t x, int16_t y) {
  const int32_t startColumn = record->centreColumn, startRow = record->centreRow;
  const int16_t m = record->view.settings.magnification;
  for (bool held = true; held;) {
    held = IsMouseButtonDown(kAnyButton);
    int16_t mx, my;
    GetMousePosition(window, &mx, &my);
    MoveImageWindowCentre(window, startColumn + PageScrollAmount(m, x - mx, true),
                          startRow + PageScrollAmount(m, y - my, true));
    if (!GetImageWindowRecord(window)) return;
  }
}

void RunMarkTool(Window* window, ImageWindow* record, int16_t x, int16_t y) {
  int32_t column, row;
  WindowToImagePixel(window, x, y, &column, &row);
  if (!PixelInside(record, column, row)) return;
  MarkObject(record->view.image, static_cast<int16_t>(column), static_cast<int16_t>(row));
  InvalidateWindowRect(window, nullptr);
}

// The menu a box pops up, or nullptr (the colour box of a complex image).
Menu* BoxMenu(const ImageWindow* record, int16_t box) {
  Menu* display = GetMenuBarMenu(kDisplayBarPosition);
  switch (box) {
    case BOX_MAGNIFICATION: return GetSubmenuAt(display, kMagnificationItem);
    case BOX_COORDINATES: return GetSubmenuAt(display, kMouseCoordinatesItem);
    case BOX_COLOR: {
      const ImageType type = GetImageType(record->view.image);
      if (type == IMAGE_MONO) return GetSubmenuAt(display, kColorTableItem);
      if (type == IMAGE_RGB) return GetSubmenuAt(display, kColorFrameItem);
      return nullptr;
    }
    default: return nullptr;
  }
}

void PopUpBoxMenu(Window* window, const ImageWindow* record, int16_t box, const Rect& rect) {
  Menu* menu = BoxMenu(record, box);
  if (!menu) return;
  DrawImageWindowBox(window, box, 1);
  int16_t x = static_cast<int16_t>(rect.right), y = static_cast<int16_t>(rect.top);
  ClientToScreenPoint(window, &x, &y);
  PopUpMenu(menu, x, y);
  // The command chosen may have closed or changed the window.
  if (GetImageWindowRecord(window)) DrawImageWindowBox(window, box, 0);
}

}  // namespace

void HandleImageMouseDown(Window* window, int16_t x, int16_t y, int16_t tool) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record) return;
  Rect rect;
  if (const int16_t box = HitImageWindowBox(window, x, y, &rect)) {
    PopUpBoxMenu(window, record, box, rect);
    return;
  }
  const Rect area = ImageWindowArea(window, record);
  if (!PointInRect(x, y, &area)) return;
  switch (tool) {
    case TOOL_SELECT: RunSelectTool(window, record, x, y); break;
    case TOOL_SHIFT: RunShiftTool(window, record, x, y); break;
    case TOOL_MARK: RunMarkTool(window, record, x, y); break;
    case TOOL_DRAG: RunDragTool(window, record, x, y); break;
    case TOOL_ZOOM_IN:
    case TOOL_ZOOM_OUT:
      if (ZoomImageWindowAt(window, x, y, tool == TOOL_ZOOM_IN ? 1 : -1) && Hooks().zoomed) Hooks().zoomed(window);
      break;
    default: break;
  }
}

void HandleImageMouseMove(Window* window, int16_t x, int16_t y, int16_t tool) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record) return;
  ShowPixel(window, x, y);
  UpdateReadoutStrip(window, x, y);
  const Rect area = ImageWindowArea(window, record);
  Rect imageArea;
  GetImageAreaRect(window, &imageArea);
  const bool overImage = PointInRect(x, y, &area) && PointInRect(x, y, &imageArea);
  Cursor* cursor = tool == TOOL_DRAG ? GetHandCursor() : GetCrossCursor();
  SetWindowClassCursor(window, overImage ? cursor : nullptr);
}

void UpdateReadoutStrip(Window* window, int16_t x, int16_t y) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record || record->coordinateMode == COORDINATES_NONE) return;
  BeginDrawing(window);
  DrawReadoutStrip(window, record, x, y);
  EndDrawing(window);
}

void DrawReadoutForMouse(Window* window) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record || record->coordinateMode == COORDINATES_NONE) return;
  int16_t x, y;
  GetMousePosition(window, &x, &y);
  DrawReadoutStrip(window, record, x, y);
}

void SelectAllPixels(Window* window) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record) return;
  MakeSelection(window, record, {0, 0, Columns(record) - 1, Rows(record) - 1});
}

void SelectNoPixels(Window* window) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record) return;
  SetImageWindowSelection(window, nullptr);
  if (Hooks().selectionChanged) Hooks().selectionChanged(window);
}

}  // namespace quillet
