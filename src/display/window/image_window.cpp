// The image window: record, life cycle, the per-window switches and the event
// callback; see image_window.h.  Layout and coordinates, the view and its
// scrolling, and painting live beside it (image_window_internal.h).
#include "base/memory.h"
#include "display/display_render.h"
#include "display/window/image_window.h"
#include "display/window/image_window_internal.h"
#include "display/window/image_window_list.h"
#include "resources/string_table.h"
#include "toolkit/dialogs.h"

namespace quillet {
namespace image_window_detail {

ImageWindowHooks& Hooks() {
  static ImageWindowHooks hooks{};
  return hooks;
}

void LayoutScrollBars(Window* window) {
  ImageWindowLayout layout;
  GetImageWindowLayout(window, &layout);
  SetItemRect(window, kVerticalScrollItem, &layout.verticalBar);
  SetItemRect(window, kHorizontalScrollItem, &layout.horizontalBar);
}

}  // namespace image_window_detail

using namespace image_window_detail;

namespace {

// Placement of new windows: steps of this many pixels, starting over after kCascadeSteps.
constexpr int16_t kCascadeStep = 24;
constexpr int16_t kCascadeSteps = 8;

void InvalidateView(void* owner) { InvalidateWindowRect(static_cast<Window*>(owner), nullptr); }

void AlertNoMemory(void*) { ShowStringAlert(ALERT_OK, STR_NO_MEMORY); }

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
  // whichever way the image window goes (its close, the quit).  The Image's
  // fate is settled by then, so it lets go of this window first: a header
  // window whose Image has none closes without asking about its edits.
  SetImageWindow(record->view.image, nullptr);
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
