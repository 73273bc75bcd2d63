// The application's side of the image windows; see image_window_hooks.h.
#include "app/image_window_hooks.h"

#include "app/application.h"
#include "app/document_commands.h"
#include "display/window/image_window.h"

namespace quillet {
namespace {

void ImageWindowActivated(Window*) { UpdateMenus(); }

}  // namespace

void InstallImageWindowHooks() {
  ImageWindowHooks hooks{};
  hooks.close = &CloseImageWindow;
  hooks.activated = &ImageWindowActivated;
  hooks.listChanged = &RebuildImageMenus;
  SetImageWindowHooks(&hooks);
}

}  // namespace quillet
