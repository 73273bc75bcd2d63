// The image window: record, life cycle, layout, painting, magnification, crop,
// scrolling and the per-window switches; see image_window.h.
//
// Painting only ever copies the part of the bitmap under the image area (widened
// by one pixel so that partly visible pixels at the edges are complete), and
// scrolling moves the pixels already on screen and repaints only the strip that
// was uncovered; both keep large images at high magnification responsive.
#include "display/window/image_window.h"

#include <algorithm>
#include <initializer_list>

#include "base/memory.h"
#include "display/display_render.h"
#include "display/window/image_window_list.h"
#include "display/window/view_geometry.h"
#include "resources/menu_resources.h"
#include "resources/string_table.h"
#include "toolkit/dialogs.h"
#include "toolkit/drawing.h"

namespace quillet {
namespace {

// The Display > Color Frame submenu, whose item texts the colour box shows.
constexpr int16_t kDisplayColorFrameMenu = 136;
// The shortest scroll bar a window keeps, in bar widths: two arrows and a thumb.
constexpr int32_t kLeastScrollBarLengths = 3;
// How far the picture moves for one notch of the mouse wheel, in window pixels.
constexpr int32_t kWheelNotchPixels = 48;
// Placement of new windows: steps of this many pixels, starting over after kCascadeSteps.
constexpr int16_t kCascadeStep = 24;
constexpr int16_t kCascadeSteps = 8;

ImageWindowHooks& Hooks() {
  static ImageWindowHooks hooks{};
  return hooks;
}

const char* const kMagnificationTexts[] = {"1600%", "800%", "400%", "200%", "100%",
                                           "50%",   "25%",  "12.5%", "6.25%"};

void InvalidateView(void* owner) { InvalidateWindowRect(static_cast<Window*>(owner), nullptr); }

void AlertNoMemory(void*) { ShowStringAlert(ALERT_OK, STR_NO_MEMORY); }

int16_t ClipToRange(int32_t value, int32_t limit) {
  return static_cast<int16_t>(value < 0 ? 0 : value > limit ? limit : value);
}

int32_t AreaCentreX(const Rect& area) { return (area.left + area.right) / 2; }
int32_t AreaCentreY(const Rect& area) { return (area.top + area.bottom) / 2; }

// Fills exactly the pixels of `rect` (the port's pen-less rectangle leaves out
// its outline, so the rectangle handed over is one pixel larger all round).
void FillRect(const Rect& rect) {
  if (rect.right <= rect.left || rect.bottom <= rect.top) return;
  Rect grown = {rect.left - 1, rect.top - 1, rect.right + 1, rect.bottom + 1};
  DrawRect(&grown);
}

DibPixels DibOf(const DisplayBitmap* bitmap) {
  return {bitmap->pixels, bitmap->width,  bitmap->height,
          bitmap->depth,  bitmap->stride, reinterpret_cast<const uint8_t*>(bitmap->palette)};
}

// The colour box names the colour frame of an RGB image as the Display menu does.
const char* ColorFrameText(int16_t frame) {
  const MenuResource* menu = FindMenuResource(kDisplayColorFrameMenu);
  if (menu && frame >= 1 && frame <= menu->itemCount) return menu->items[frame - 1].text;
  return "";
}

const char* ColorBoxText(const ImageWindow* record) {
  if (GetImageType(record->view.image) == IMAGE_RGB) return ColorFrameText(record->view.settings.colorFrame);
  const char* name = GetColorTableName(record->view.settings.colorTable);
  return name ? name : "";
}

int16_t WidestBevelBox(int16_t width, const char* text) {
  const int16_t needed = MeasureBevelBoxWidth(text);
  return needed > width ? needed : width;
}

// Places the scroll bars where the layout puts them.
void LayoutScrollBars(Window* window) {
  ImageWindowLayout layout;
  GetImageWindowLayout(window, &layout);
  SetItemRect(window, kVerticalScrollItem, &layout.verticalBar);
  SetItemRect(window, kHorizontalScrollItem, &layout.horizontalBar);
}

// An inclusive pixel rectangle's outline on an open port: inverting, so a second
// call erases it.
void OutlinePixels(Window* window, const Rect& inclusive) {
  Rect pixels = {inclusive.left, inclusive.top, inclusive.right + 1, inclusive.bottom + 1};
  Rect outline;
  ImageToWindowRect(window, &pixels, &outline);
  const int16_t mode = GetDrawMode();
  SetDrawMode(DRAW_MODE_INVERT);
  SetDrawingColors(BlackColor, 1, 0);
  DrawRect(&outline);
  SetDrawMode(mode);
}

void OutlineSelection(Window* window, const ImageWindow* record) {
  if (!record->selection) return;
  int16_t left, top, right, bottom;
  GetObjectBounds(record->selection, &left, &top, &right, &bottom);
  OutlinePixels(window, {left, top, right, bottom});
}

void DrawBoxes(Window* window, const ImageWindow* record, const ImageWindowLayout& layout) {
  for (int16_t box : {BOX_MAGNIFICATION, BOX_COLOR, BOX_COORDINATES}) DrawImageWindowBox(window, box, 0);
  // The corner between the two scroll bars.
  Rect corner = {layout.verticalBar.left, layout.horizontalBar.top, layout.verticalBar.right,
                 layout.horizontalBar.bottom};
  DrawBevelBox(window, &corner, nullptr, 0);
}

}  // namespace

void SetImageWindowHooks(const ImageWindowHooks* hooks) { Hooks() = hooks ? *hooks : ImageWindowHooks{}; }

const ImageWindowHooks* GetImageWindowHooks() { return &Hooks(); }

// ---- Life cycle ---------------------------------------------------------------------

Window* CreateImageWindow(Image* image) {
  if (!image) return nullptr;
  SetWindowTitleProcedure(&SetWindowTitle);
  const int16_t columns = GetImageWidth(image), rows = GetImageHeight(image);
  auto* record = AllocateRecord<ImageWindow>();
  if (!record) return nullptr;
  record->view.bitmap = CreateDisplayBitmap(columns, rows, DisplayDepthForImage(image));
  if (!record->view.bitmap) {
    FreeMemory(record);
    return nullptr;
  }
  // New windows step down and right from the document area's corner, so that
  // one never hides the one opened before it.
  int16_t open = 0;
  for (Window* w = FirstImageWindow(); w; w = NextImageWindow(w)) ++open;
  const int16_t offset = static_cast<int16_t>(open % kCascadeSteps * kCascadeStep);
  Window* window = CreateDocumentWindow(WK_IMAGE, GetImageTitle(image), offset, offset, columns, rows, 0,
                                        WF_CAPTION | WF_SYSMENU | WF_SIZABLE | WF_MAXBOX | WF_MINBOX,
                                        record, &ImageWindowCallback);
  // A bar's orientation follows the shape it is made with; the layout places it.
  const Rect tall = {0, 0, 1, 2}, wide = {0, 0, 2, 1};
  if (!window || !CreateScrollBarControl(window, kVerticalScrollItem, "", &tall, 1, rows / 2, 0, rows) ||
      !CreateScrollBarControl(window, kHorizontalScrollItem, "", &wide, 1, columns / 2, 0, columns)) {
    if (window) {
      SetWindowData(window, nullptr);
      DisposeWindow(window);
    }
    FreeDisplayBitmap(record->view.bitmap);
    FreeMemory(record);
    return nullptr;
  }
  record->view.invalidate = &InvalidateView;
  record->view.alertNoMemory = &AlertNoMemory;
  record->view.owner = window;
  InitDisplaySettings(&record->view.settings);
  SetImageWindow(image, window);
  SetColorTable(&record->view, TABLE_GRAYSCALE);
  SetColorFrame(&record->view, FRAME_ALL, false);
  record->centreColumn = static_cast<int16_t>(columns / 2);
  record->centreRow = static_cast<int16_t>(rows / 2);
  record->coordinateMode = COORDINATES_NONE;
  record->editPlane = EDIT_ALL_PLANES;
  record->displayFlags = SHOW_OBJECTS | SHOW_CENTROIDS | SHOW_NAMES;
  LayoutScrollBars(window);
  LinkImageWindow(window);
  if (Hooks().listChanged) Hooks().listChanged();
  return window;
}

void DisposeImageWindow(Window* window) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record) return;
  // The header and histogram windows only refer to the Image: they go first,
  // whichever way the image window goes (its close, the quit).
  if (Window* histogram = GetHistogramWindow(record->view.image)) RequestClose(histogram);
  if (Window* header = GetHeaderWindow(record->view.image)) RequestClose(header);
  UnlinkImageWindow(window);
  SetWindowData(window, nullptr);
  DisposeWindow(window);
  DestroyImage(record->view.image);
  FreeDisplayBitmap(record->view.bitmap);
  FreeImageObject(record->selection);
  FreeMemory(record);
  if (Hooks().listChanged) Hooks().listChanged();
}

ImageWindow* GetImageWindowRecord(Window* window) {
  if (GetWindowKind(window) != WK_IMAGE) return nullptr;
  return static_cast<ImageWindow*>(GetWindowData(window));
}

Image* GetImageWindowImage(Window* window) {
  ImageWindow* record = GetImageWindowRecord(window);
  return record ? record->view.image : nullptr;
}

DisplayView* GetImageWindowView(Window* window) {
  ImageWindow* record = GetImageWindowRecord(window);
  return record ? &record->view : nullptr;
}

int GetImageWindowModified(Window* window) {
  ImageWindow* record = GetImageWindowRecord(window);
  return record ? record->modified != 0 : 0;
}

void SetImageWindowModified(Window* window, int modified) {
  if (ImageWindow* record = GetImageWindowRecord(window)) record->modified = modified != 0;
}

// ---- Layout ---------------------------------------------------------------------------

const ImageWindowMetrics* GetImageWindowMetrics() {
  // Measured once: the layout is asked for on every coordinate conversion, and
  // neither the font nor the texts change while the program runs.
  static const ImageWindowMetrics metrics = [] {
    ImageWindowMetrics m = {GetScrollBarWidth(), GetScrollBarHeight(), 0, 0};
    for (int16_t power = kMinMagnification; power <= kMaxMagnification; ++power)
      m.magnificationBoxWidth = WidestBevelBox(m.magnificationBoxWidth, GetMagnificationText(power));
    for (int16_t table = 1; GetColorTableName(table); ++table)
      m.colorBoxWidth = WidestBevelBox(m.colorBoxWidth, GetColorTableName(table));
    const MenuResource* frames = FindMenuResource(kDisplayColorFrameMenu);
    for (int16_t frame = 1; frames && frame <= frames->itemCount; ++frame)
      m.colorBoxWidth = WidestBevelBox(m.colorBoxWidth, ColorFrameText(frame));
    return m;
  }();
  return &metrics;
}

void ComputeImageWindowLayout(const Rect* client, const ImageWindowMetrics* metrics, int16_t coordinateMode,
                              ImageWindowLayout* layout) {
  const int32_t barWidth = metrics->barWidth;
  const int32_t right = client->right, bottom = client->bottom;
  const int32_t barLeft = right - barWidth, barTop = bottom - metrics->barHeight;
  layout->coordinateBox = {barLeft, client->top, right, client->top + barWidth};
  layout->verticalBar = {barLeft, layout->coordinateBox.bottom, right, barTop};
  layout->magnificationBox = {client->left, barTop, client->left + metrics->magnificationBoxWidth, bottom};
  layout->colorBox = {layout->magnificationBox.right, barTop,
                      layout->magnificationBox.right + metrics->colorBoxWidth, bottom};
  layout->horizontalBar = {layout->colorBox.right, barTop, barLeft, bottom};
  if (layout->horizontalBar.right < layout->horizontalBar.left)
    layout->horizontalBar.right = layout->horizontalBar.left;
  if (layout->verticalBar.bottom < layout->verticalBar.top) layout->verticalBar.bottom = layout->verticalBar.top;
  const bool readout = coordinateMode != COORDINATES_NONE;
  layout->readoutStrip = readout ? Rect{client->left, client->top, barLeft, layout->coordinateBox.bottom}
                                 : Rect{0, 0, 0, 0};
  layout->imageArea = {client->left, readout ? layout->coordinateBox.bottom : client->top, barLeft, barTop};
}

void GetImageWindowLayout(Window* window, ImageWindowLayout* layout) {
  ImageWindow* record = GetImageWindowRecord(window);
  Rect client;
  GetWindowClientRect(window, &client);
  ComputeImageWindowLayout(&client, GetImageWindowMetrics(),
                           record ? record->coordinateMode : int16_t{COORDINATES_NONE}, layout);
}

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
  int16_t centreColumn, centreRow;
  int32_t areaCentreX, areaCentreY;
};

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
  if (!GetViewAxes(window, &v)) return;
  *x = ImageToWindowAxis(v.magnification, v.centreColumn, v.areaCentreX, column);
  *y = ImageToWindowAxis(v.magnification, v.centreRow, v.areaCentreY, row);
}

void WindowToImagePixel(Window* window, int32_t x, int32_t y, int32_t* column, int32_t* row) {
  ViewAxes v;
  if (!GetViewAxes(window, &v)) return;
  *column = WindowToImageAxis(v.magnification, v.centreColumn, v.areaCentreX, x);
  *row = WindowToImageAxis(v.magnification, v.centreRow, v.areaCentreY, y);
}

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

void ImageToWindowRect(Window* window, const Rect* image, Rect* windowRect) {
  Rect result = *image;
  ImageToWindowPoint(window, image->left, image->top, &result.left, &result.top);
  ImageToWindowPoint(window, image->right, image->bottom, &result.right, &result.bottom);
  *windowRect = result;
}

void WindowToImageRect(Window* window, const Rect* windowRect, Rect* image) {
  Rect result = *windowRect;
  WindowToImagePixel(window, windowRect->left, windowRect->top, &result.left, &result.top);
  WindowToImagePixel(window, windowRect->right, windowRect->bottom, &result.right, &result.bottom);
  *image = result;
}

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

void SetImageWindowCoordinateMode(Window* window, int16_t mode) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record || mode < COORDINATES_NONE || mode > COORDINATES_RA_DEC) return;
  const bool hadStrip = record->coordinateMode != COORDINATES_NONE;
  const bool hasStrip = mode != COORDINATES_NONE;
  record->coordinateMode = mode;
  if (hadStrip != hasStrip && !IsWindowMaximized(window)) {
    Rect frame, area;
    GetWindowFrameRect(window, &frame);
    GetDocumentAreaRect(&area);
    const int32_t bottom = frame.bottom + (hasStrip ? GetScrollBarWidth() : -GetScrollBarWidth());
    if (bottom <= area.bottom) {
      frame.bottom = bottom;
      SetWindowFrameRect(window, &frame);
    }
  }
  LayoutScrollBars(window);
  InvalidateWindowRect(window, nullptr);
}

void SetImageWindowEditPlane(Window* window, int16_t plane) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (record && plane >= EDIT_ALL_PLANES && plane <= 2) record->editPlane = plane;
}

void ToggleImageWindowDisplayFlag(Window* window, uint16_t flag) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record) return;
  record->displayFlags ^= flag;
  InvalidateWindowRect(window, nullptr);
}

void DrawSelectionOutline(Window* window) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record || !record->selection) return;
  Rect area;
  GetImageAreaRect(window, &area);
  BeginDrawing(window);
  SetClipRect(&area);
  OutlineSelection(window, record);
  ClearClip();
  EndDrawing(window);
}

void DrawPixelRectOutline(Window* window, const Rect* pixels) {
  if (!GetImageWindowRecord(window)) return;
  Rect area;
  GetImageAreaRect(window, &area);
  BeginDrawing(window);
  SetClipRect(&area);
  OutlinePixels(window, *pixels);
  ClearClip();
  EndDrawing(window);
}

int16_t HitImageWindowBox(Window* window, int32_t x, int32_t y, Rect* rect) {
  ImageWindowLayout layout;
  GetImageWindowLayout(window, &layout);
  const struct {
    int16_t box;
    const Rect* rect;
  } boxes[] = {{BOX_MAGNIFICATION, &layout.magnificationBox},
               {BOX_COLOR, &layout.colorBox},
               {BOX_COORDINATES, &layout.coordinateBox}};
  for (const auto& b : boxes)
    if (PointInRect(x, y, b.rect)) {
      if (rect) *rect = *b.rect;
      return b.box;
    }
  return BOX_NONE;
}

void DrawImageWindowBox(Window* window, int16_t box, int pressed) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record) return;
  ImageWindowLayout layout;
  GetImageWindowLayout(window, &layout);
  switch (box) {
    case BOX_MAGNIFICATION:
      DrawBevelBox(window, &layout.magnificationBox, GetMagnificationText(record->view.settings.magnification),
                   pressed);
      break;
    case BOX_COLOR: DrawBevelBox(window, &layout.colorBox, ColorBoxText(record), pressed); break;
    case BOX_COORDINATES: DrawBevelBox(window, &layout.coordinateBox, "M", pressed); break;
    default: break;
  }
}

void SetImageWindowSelection(Window* window, ImageObject* selection) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record) return;
  if (record->selection) {
    DrawSelectionOutline(window);
    FreeImageObject(record->selection);
  }
  record->selection = selection;
  DrawSelectionOutline(window);
  if (Hooks().selectionChanged) Hooks().selectionChanged(window);
}

// ---- Painting ---------------------------------------------------------------------------

void PaintImageWindow(Window* window) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record || !record->view.image || !record->view.bitmap) return;
  ImageWindowLayout layout;
  GetImageWindowLayout(window, &layout);
  const Rect& area = layout.imageArea;
  BeginDrawing(window);
  SetClipRect(&area);
  // The pixels under the area, one more on every side, within the image.
  Rect pixels;
  WindowToImageRect(window, &area, &pixels);
  pixels = {pixels.left - 1, pixels.top - 1, pixels.right + 1, pixels.bottom + 1};
  const Rect whole = {0, 0, GetImageWidth(record->view.image), GetImageHeight(record->view.image)};
  IntersectRects(&pixels, &whole);
  Rect drawn = {area.left, area.top, area.left, area.top};
  if (pixels.right > pixels.left && pixels.bottom > pixels.top) {
    ImageToWindowRect(window, &pixels, &drawn);
    const DibPixels dib = DibOf(record->view.bitmap);
    DrawDIB(&dib, &pixels, &drawn);
  }
  // Black around the picture.
  SetDrawingColors(BlackColor, 0, 1);
  if (drawn.right <= drawn.left || drawn.bottom <= drawn.top) {
    FillRect(area);
  } else {
    FillRect({area.left, area.top, area.right, drawn.top});
    FillRect({area.left, drawn.bottom, area.right, area.bottom});
    const int32_t top = drawn.top > area.top ? drawn.top : area.top;
    const int32_t bottom = drawn.bottom < area.bottom ? drawn.bottom : area.bottom;
    FillRect({area.left, top, drawn.left, bottom});
    FillRect({drawn.right, top, area.right, bottom});
  }
  if ((record->displayFlags & SHOW_OBJECTS) && Hooks().drawObjects) {
    SetDrawingFont("MS Sans Serif", 14, 0);
    Hooks().drawObjects(window);
  }
  OutlineSelection(window, record);
  ClearClip();
  if (record->coordinateMode != COORDINATES_NONE && Hooks().drawReadout) Hooks().drawReadout(window);
  EndDrawing(window);
  DrawBoxes(window, record, layout);
}

int CopyImageWindowPicture(Window* window) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record || !record->view.bitmap) return 0;
  const DibPixels dib = DibOf(record->view.bitmap);
  return CopyDIBToClipboard(&dib);
}

const char* GetMagnificationText(int16_t magnification) {
  if (magnification < kMinMagnification || magnification > kMaxMagnification) return "";
  return kMagnificationTexts[kMaxMagnification - magnification];
}

// ---- Events ------------------------------------------------------------------------------

int32_t ImageWindowCallback(int16_t event, Window* window, int32_t p1, int32_t p2) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record || !record->view.image) return 1;  // still being created, or being disposed of
  switch (event) {
    case EVT_RESIZE:
      LayoutScrollBars(window);
      break;
    case EVT_ACTIVATE:
      SetCurrentImageWindow(window);
      if (Hooks().activated) Hooks().activated(window);
      break;
    case EVT_UPDATE:
      PaintImageWindow(window);
      break;
    case EVT_MOUSEDOWN:
      if (Hooks().mouseDown) Hooks().mouseDown(window, static_cast<int16_t>(p1), static_cast<int16_t>(p2));
      break;
    case EVT_MOUSEMOVE:
      if (Hooks().mouseMove) Hooks().mouseMove(window, static_cast<int16_t>(p1), static_cast<int16_t>(p2));
      break;
    case EVT_CLOSE:
      if (Hooks().close)
        Hooks().close(window);
      else
        DisposeImageWindow(window);
      return 0;
    case EVT_ITEM:
      ScrollImageWindow(window, static_cast<int16_t>(p1), p2);
      break;
    case EVT_MOUSEWHEEL:
      TurnImageWindowWheel(window, p1, p2);
      break;
    default:
      break;
  }
  return 1;
}

}  // namespace quillet
