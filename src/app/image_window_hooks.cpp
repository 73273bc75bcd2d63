// The application's side of the image windows; see image_window_hooks.h.
#include "app/image_window_hooks.h"

#include "app/application.h"
#include "app/document_commands.h"
#include "app/histogram_window.h"
#include "camera/window/camera_control_window.h"
#include "display/window/image_window.h"
#include "display/window/image_window_list.h"

namespace quillet {
namespace {

void ImageWindowActivated(Window* window) {
  UpdateMenus();
  RefreshDisplayPage(window);
}

// The Display page follows the data of the window in front; the histogram
// window follows its image's data.
void ImageDataChanged(Image* image) {
  Window* window = GetImageWindow(image);
  if (window && window == CurrentImageWindow()) RefreshDisplayPage(window);
  if (Window* histogram = GetHistogramWindow(image)) ComputeWindowHistogram(histogram);
}

void SelectionChanged(Window* window) {
  if (Window* histogram = GetHistogramWindow(GetImageWindowImage(window))) ComputeWindowHistogram(histogram);
}

}  // namespace

void InstallImageWindowHooks() {
  ImageWindowHooks hooks{};
  hooks.close = &CloseImageWindow;
  hooks.activated = &ImageWindowActivated;
  hooks.listChanged = &RebuildImageMenus;
  hooks.selectionChanged = &SelectionChanged;
  SetImageWindowHooks(&hooks);
  SetImageChangedProcedure(&ImageDataChanged);
}

}  // namespace quillet
