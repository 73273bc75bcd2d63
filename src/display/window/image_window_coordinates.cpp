// The image window's layout (scroll bars, boxes, readout strip, image area) and
// the conversions between window and image coordinates; see image_window.h.
#include "display/window/image_window.h"

#include "display/window/image_window_internal.h"
#include "display/window/view_geometry.h"
#include "resources/menu_resources.h"
#include "toolkit/drawing.h"

namespace quillet {

using namespace image_window_detail;

namespace {

// The integer division truncates, so an area running from 0 to 5 has its centre at 2.
int32_t AreaCentreX(const Rect& area) { return (area.left + area.right) / 2; }
int32_t AreaCentreY(const Rect& area) { return (area.top + area.bottom) / 2; }

// Returns the larger of the running width and the width the text needs, so folding it over every
// text leaves the widest one.
int16_t WidestBevelBox(int16_t width, const char* text) {
  const int16_t needed = MeasureBevelBoxWidth(text);
  return needed > width ? needed : width;
}

}  // namespace

// ---- Layout ---------------------------------------------------------------------------

const ImageWindowMetrics* GetImageWindowMetrics() {
  // Measured once: the layout is asked for on every coordinate conversion, and
  // neither the font nor the texts change while the program runs.
  static const ImageWindowMetrics metrics = [] {
    // Both box widths start at 0 so the loops below raise them to the widest text. The bar sizes
    // come from the toolkit.
    ImageWindowMetrics m = {GetScrollBarWidth(), GetScrollBarHeight(), 0, 0};
    for (int16_t power = kMinMagnification; power <= kMaxMagnification; ++power)
      m.magnificationBoxWidth = WidestBevelBox(m.magnificationBoxWidth, GetMagnificationText(power));
    // Colour table names are tried from 1 until GetColorTableName returns null, so a gap in the
    // numbering ends the scan early.
    for (int16_t table = 1; GetColorTableName(table); ++table)
      m.colorBoxWidth = WidestBevelBox(m.colorBoxWidth, GetColorTableName(table));
    // Without the Color Frame menu the frame loop is skipped, and the colour box is sized by the
    // table names alone.
    const MenuResource* frames = FindMenuResource(kDisplayColorFrameMenu);
    for (int16_t frame = 1; frames && frame <= frames->itemCount; ++frame)
      m.colorBoxWidth = WidestBevelBox(m.colorBoxWidth, ColorFrameText(frame));
    return m;
  }();
  return &metrics;
}

// This depends only on its arguments. Example: client 0,0,400,300 with bars 16 wide and 16 high
// and box widths 60 and 80 gives coordinate box 384,0,400,16, vertical bar 384,16,400,284,
// magnification box 0,284,60,300, colour box 60,284,140,300 and horizontal bar 140,284,384,300.
// The image area is 0,0,384,284, or 0,16,384,284 when the readout strip is shown.
void ComputeImageWindowLayout(const Rect* client, const ImageWindowMetrics* metrics, int16_t coordinateMode,
                              ImageWindowLayout* layout) {
  const int32_t barWidth = metrics->barWidth;
  const int32_t right = client->right, bottom = client->bottom;
  const int32_t barLeft = right - barWidth, barTop = bottom - metrics->barHeight;
  // The coordinate box is a barWidth square in the top-right corner, and the vertical bar starts
  // below it.
  layout->coordinateBox = {barLeft, client->top, right, client->top + barWidth};
  layout->verticalBar = {barLeft, layout->coordinateBox.bottom, right, barTop};
  layout->magnificationBox = {client->left, barTop, client->left + metrics->magnificationBoxWidth, bottom};
  layout->colorBox = {layout->magnificationBox.right, barTop,
                      layout->magnificationBox.right + metrics->colorBoxWidth, bottom};
  layout->horizontalBar = {layout->colorBox.right, barTop, barLeft, bottom};
  // In a window too narrow for both boxes, the horizontal bar shrinks to zero width instead of
  // going negative. The next line does the same for the vertical bar in a window that is too
  // short.
  if (layout->horizontalBar.right < layout->horizontalBar.left)
    layout->horizontalBar.right = layout->horizontalBar.left;
  if (layout->verticalBar.bottom < layout->verticalBar.top) layout->verticalBar.bottom = layout->verticalBar.top;
  // When shown, the readout strip fills the coordinate box's row to its left and pushes the image
  // area's top down to that row's bottom. When hidden, it is an empty rectangle.
  const bool readout = coordinateMode != COORDINATES_NONE;
  layout->readoutStrip = readout ? Rect{client->left, client->top, barLeft, layout->coordinateBox.bottom}
                                 : Rect{0, 0, 0, 0};
  layout->imageArea = {client->left, readout ? layout->coordinateBox.bottom : client->top, barLeft, barTop};
}

// A window without an image-window record is laid out as if it had no coordinate readout.
void GetImageWindowLayout(Window* window, ImageWindowLayout* layout) {
  ImageWindow* record = GetImageWindowRecord(window);
  Rect client;
  GetWindowClientRect(window, &client);
  ComputeImageWindowLayout(&client, GetImageWindowMetrics(),
                           record ? record->coordinateMode : int16_t{COORDINATES_NONE}, layout);
}

// Returns `rect` itself so the call can be used inside an expression.
Rect* GetImageAreaRect(Window* window, Rect* rect) {
  ImageWindowLayout layout;
  GetImageWindowLayout(window, &layout);
  *rect = layout.imageArea;
  return rect;
}

// ---- Coordinates -----------------------------------------------------------------------

namespace {

// What every conversion between window and image coordinates starts from: the
// magnification and, per axis, the image centre and the image area's centre.
struct ViewAxes {
  int16_t magnification;
  // Copied from the record at the time of the call.
  int16_t centreColumn, centreRow;
  // Integer midpoints of the image area from the current layout, so they follow resizing and the
  // readout strip.
  int32_t areaCentreX, areaCentreY;
};

// Returns false and leaves `axes` unwritten when the window has no image-window record.
bool GetViewAxes(Window* window, ViewAxes* axes) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record) return false;
  Rect area;
  GetImageAreaRect(window, &area);
  *axes = {record->view.settings.magnification, record->centreColumn, record->centreRow, AreaCentreX(area),
           AreaCentreY(area)};
  return true;
}

}  // namespace

void ImageToWindowPoint(Window* window, int32_t column, int32_t row, int32_t* x, int32_t* y) {
  ViewAxes v;
  // Without a record, x and y are left unwritten, so callers must give them values first.
  if (!GetViewAxes(window, &v)) return;
  *x = ImageToWindowAxis(v.magnification, v.centreColumn, v.areaCentreX, column);
  *y = ImageToWindowAxis(v.magnification, v.centreRow, v.areaCentreY, row);
}

// Same axis inputs as ImageToWindowPoint, with the conversion going the other way to whole pixels.
void WindowToImagePixel(Window* window, int32_t x, int32_t y, int32_t* column, int32_t* row) {
  ViewAxes v;
  if (!GetViewAxes(window, &v)) return;
  *column = WindowToImageAxis(v.magnification, v.centreColumn, v.areaCentreX, x);
  *row = WindowToImageAxis(v.magnification, v.centreRow, v.areaCentreY, y);
}

// Image coordinates given as doubles, for positions between pixel centres.
void RealImageToWindowPoint(Window* window, double column, double row, int32_t* x, int32_t* y) {
  ViewAxes v;
  if (!GetViewAxes(window, &v)) return;
  *x = RealImageToWindowAxis(v.magnification, v.centreColumn, v.areaCentreX, column);
  *y = RealImageToWindowAxis(v.magnification, v.centreRow, v.areaCentreY, row);
}

void WindowToRealImagePoint(Window* window, int32_t x, int32_t y, double* column, double* row) {
  ViewAxes v;
  if (!GetViewAxes(window, &v)) return;
  *column = WindowToRealImageAxis(v.magnification, v.centreColumn, v.areaCentreX, x);
  *row = WindowToRealImageAxis(v.magnification, v.centreRow, v.areaCentreY, y);
}

// Because `result` starts as a copy of the input, a window without a record gets the rectangle
// back unchanged. Each corner is converted on its own.
void ImageToWindowRect(Window* window, const Rect* image, Rect* windowRect) {
  Rect result = *image;
  ImageToWindowPoint(window, image->left, image->top, &result.left, &result.top);
  ImageToWindowPoint(window, image->right, image->bottom, &result.right, &result.bottom);
  *windowRect = result;
}

// Both corners, right and bottom included, go through the same pixel conversion. On a window
// without a record the input comes back unchanged.
void WindowToImageRect(Window* window, const Rect* windowRect, Rect* image) {
  Rect result = *windowRect;
  WindowToImagePixel(window, windowRect->left, windowRect->top, &result.left, &result.top);
  WindowToImagePixel(window, windowRect->right, windowRect->bottom, &result.right, &result.bottom);
  *image = result;
}

}  // namespace quillet
