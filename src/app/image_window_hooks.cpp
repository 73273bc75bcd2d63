// The application's side of the image windows; see image_window_hooks.h.
#include "app/image_window_hooks.h"

#include "app/application.h"
#include "app/document_commands.h"
#include "camera/window/camera_control_window.h"
#include "display/window/image_window.h"
#include "display/window/image_window_list.h"

namespace quillet {
namespace {

void ImageWindowActivated(Window* window) {
  UpdateMenus();
  RefreshDisplayPage(window);
}

// The Magnification submenu's mark follows a zoom with the mouse wheel.
void ImageWindowZoomed(Window*) { UpdateMenus(); }

// The Display page follows the data of the window in front.
void ImageDataChanged(Image* image) {
  Window* window = GetImageWindow(image);
  if (window && window == CurrentImageWindow()) RefreshDisplayPage(window);
}

// The image submenus list the open images; once none is left, the Camera Control
// pages that describe the window in front show nothing.
void ImageListChanged() {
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
