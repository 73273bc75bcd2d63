// The application's side of the image windows; see image_window_hooks.h.
#include "app/image_window_hooks.h"

#include "analysis/selection_statistics.h"
#include "app/application.h"
#include "app/document_commands.h"
#include "app/histogram_window.h"
#include "camera/window/camera_control_window.h"
#include "display/window/analyze_commands.h"
#include "display/window/image_window.h"
#include "display/window/image_window_list.h"
#include "display/window/mouse_tools.h"
#include "display/window/object_drawing.h"
#include "process/window/geometry_commands.h"
#include "process/window/process_step.h"

namespace quillet {
namespace {

// The pages follow the window in front; the pixel read-out belongs to the
// window the mouse was over and is emptied until the mouse moves over this one.
void ImageWindowActivated(Window* window) {
  UpdateMenus();
  RefreshDisplayPage(window);
  ImageWindow* record = GetImageWindowRecord(window);
  ShowAnalysisPixel(nullptr, -1, -1);
  ShowAnalysisStatistics(record ? record->selection : nullptr);
}

// The Magnification submenu's mark follows a zoom with the mouse wheel.
void ImageWindowZoomed(Window*) { UpdateMenus(); }

// Undo hears of every change; the Display and Analysis pages and the menus
// (Edit > Undo names the last step) follow the data of the window in front; the
// selection's statistics are measured again whichever window it is.
void ImageDataChanged(Image* image) {
  Window* window = GetImageWindow(image);
  NoteImageChanged(window);
  if (Window* histogram = GetHistogramWindow(image)) ComputeWindowHistogram(histogram);
  ImageWindow* record = GetImageWindowRecord(window);
  if (record && record->selection) ComputeSelectionStatistics(image, record->selection);
  if (!window || window != CurrentImageWindow()) return;
  RefreshDisplayPage(window);
  ShowAnalysisStatistics(record ? record->selection : nullptr);
  UpdateMenus();
}

// The image submenus list the open images; a window that closed takes its Undo
// steps with it; once none is left, the Camera Control pages that describe the
// window in front show nothing.
void ImageListChanged() {
  ForgetUndoOfClosedWindows();
  RebuildImageMenus();
  if (FirstImageWindow()) return;
  RefreshDisplayPage(nullptr);
  ClearAnalysisPage();
}

// The Shift tool moves the samples with wrapping off.
void ShiftWithoutWrapping(Window* window, double right, double down) { ShiftImage(window, right, down, 0); }

void MouseDown(Window* window, int16_t x, int16_t y) { HandleImageMouseDown(window, x, y, GetCurrentTool()); }
void MouseMove(Window* window, int16_t x, int16_t y) { HandleImageMouseMove(window, x, y, GetCurrentTool()); }

void SelectionChanged(Window* window) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (window == CurrentImageWindow()) ShowAnalysisStatistics(record ? record->selection : nullptr);
  if (Window* histogram = GetHistogramWindow(GetImageWindowImage(window))) ComputeWindowHistogram(histogram);
}

}  // namespace

void InstallImageWindowHooks() {
  ImageWindowHooks hooks{};
  hooks.close = &CloseImageWindow;
  hooks.activated = &ImageWindowActivated;
  hooks.listChanged = &ImageListChanged;
  hooks.zoomed = &ImageWindowZoomed;
  hooks.mouseDown = &MouseDown;
  hooks.mouseMove = &MouseMove;
  hooks.drawObjects = &DrawImageObjects;
  hooks.drawReadout = &DrawReadoutForMouse;
  hooks.showPixel = &ShowAnalysisPixel;
  hooks.selectionChanged = &SelectionChanged;
  hooks.shiftImage = &ShiftWithoutWrapping;
  SetImageWindowHooks(&hooks);
  SetImageChangedProcedure(&ImageDataChanged);
}

}  // namespace quillet
