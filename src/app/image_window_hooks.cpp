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

// A window that closed takes its Undo steps with it.
void ImageListChanged() {
  ForgetUndoOfClosedWindows();
  RebuildImageMenus();
}

}  // namespace

void InstallImageWindowHooks() {
  ImageWindowHooks hooks{};
  hooks.close = &CloseImageWindow;
  hooks.activated = &ImageWindowActivated;
  hooks.listChanged = &ImageListChanged;
  SetImageWindowHooks(&hooks);
  SetImageChangedProcedure(&ImageDataChanged);
}

}  // namespace quillet
