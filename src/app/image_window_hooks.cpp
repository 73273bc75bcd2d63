// The application's side of the image windows; see image_window_hooks.h.
#include "app/image_window_hooks.h"

#include "app/application.h"
#include "app/document_commands.h"
#include "camera/window/camera_control_window.h"
#include "display/window/image_window.h"
#include "display/window/image_window_list.h"
#include "process/window/process_step.h"

namespace quillet {
namespace {

void ImageWindowActivated(Window* window) {
  UpdateMenus();
  RefreshDisplayPage(window);
}

// The Magnification submenu's mark follows a zoom with the mouse wheel.
void ImageWindowZoomed(Window*) { UpdateMenus(); }

// Undo hears of every change; the Display page and the menus (Edit > Undo
// names the last step) follow the data of the window in front.
void ImageDataChanged(Image* image) {
  Window* window = GetImageWindow(image);
  NoteImageChanged(window);
  if (window && window == CurrentImageWindow()) {
    RefreshDisplayPage(window);
    UpdateMenus();
  }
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

}  // namespace

void InstallImageWindowHooks() {
  ImageWindowHooks hooks{};
  hooks.close = &CloseImageWindow;
  hooks.activated = &ImageWindowActivated;
  hooks.listChanged = &ImageListChanged;
  hooks.zoomed = &ImageWindowZoomed;
  SetImageWindowHooks(&hooks);
  SetImageChangedProcedure(&ImageDataChanged);
}

}  // namespace quillet
