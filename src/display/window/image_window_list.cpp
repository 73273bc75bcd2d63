// The open-image list, CurrentImageWindow and ImageChanged; see image_window_list.h.
// The list is process-wide state of the window layer and lives only here.
#include "display/window/image_window_list.h"

#include <cstdio>
#include <cstring>

#include "display/window/image_window.h"

namespace quillet {
namespace {

// The list head, the window activated last and the change callback, all null until set.
struct OpenImages {
  Window* head = nullptr;
  Window* current = nullptr;
  ImageChangedProcedure changed = nullptr;
};

// A function-local static, so the state exists on the first call, whatever the order of
// initialisation.
OpenImages& Images() {
  static OpenImages images;
  return images;
}

}  // namespace

Window* FirstImageWindow() { return Images().head; }

Window* NextImageWindow(Window* window) {
  ImageWindow* record = GetImageWindowRecord(window);
  return record ? record->nextWindow : nullptr;
}

// `n` counts down while stepping; for example, n 3 steps twice from the head. The loop stops early
// at the end of the list and returns nullptr.
Window* NthImageWindow(int16_t n) {
  if (n < 1) return nullptr;
  Window* window = FirstImageWindow();
  while (window && --n > 0) window = NextImageWindow(window);
  return window;
}

// Positions count from 1 so that 0 can mean absent; the lookup is a linear walk.
int16_t ImageWindowPosition(Window* window) {
  int16_t position = 1;
  for (Window* w = FirstImageWindow(); w; w = NextImageWindow(w), ++position)
    if (w == window) return position;
  return 0;
}

void LinkImageWindow(Window* window) {
  ImageWindow* record = GetImageWindowRecord(window);
  // A window without a record, or one already on the list, is left alone, so linking twice cannot
  // create a cycle.
  if (!record || ImageWindowPosition(window)) return;
  record->nextWindow = Images().head;
  Images().head = window;
}

void UnlinkImageWindow(Window* window) {
  OpenImages& images = Images();
  Window** link = &images.head;
  while (*link && *link != window) link = &GetImageWindowRecord(*link)->nextWindow;
  if (*link) {
    *link = GetImageWindowRecord(window)->nextWindow;
    GetImageWindowRecord(window)->nextWindow = nullptr;
  }
  // `current` is cleared even when the window was not on the list.
  if (images.current == window) images.current = nullptr;
}

Window* CurrentImageWindow() { return Images().current; }

void SetCurrentImageWindow(Window* window) { Images().current = window; }

void SetImageWindow(Image* image, Window* window) {
  // This is set even for a window without a record; the title changes only when the record showed
  // a different Image.
  image->imageWindow = window;
  ImageWindow* record = GetImageWindowRecord(window);
  if (record && record->view.image != image) {
    record->view.image = image;
    SetWindowTitle(window, GetImageTitle(image));
  }
}

void FillImageCombo(Control* combo, Window* window) {
  int16_t position = 1, chosen = 1;
  for (Window* w = FirstImageWindow(); w; w = NextImageWindow(w), ++position) {
    InsertComboItem(combo, position, GetImageTitle(GetImageWindowImage(w)));
    // When `window` is not on the list, `chosen` stays 1.
    if (w == window) chosen = position;
  }
  SetControlValue(combo, chosen);
}

void ImageChanged(Image* image) {
  Window* window = GetImageWindow(image);
  // The window is brought up to date and repainted before the callback runs. The callback also
  // runs for an image that has no window.
  if (ImageWindow* record = GetImageWindowRecord(window)) {
    UpdateDisplayScaling(&record->view);
    RenderDisplayBitmap(&record->view);
    record->modified = 1;
    InvalidateWindowRect(window, nullptr);
  }
  if (Images().changed) Images().changed(image);
}

void SetImageChangedProcedure(ImageChangedProcedure procedure) { Images().changed = procedure; }

void MakeUniqueImageTitle(const char* base, char* title, std::size_t capacity) {
  // The first try is `base` itself; later tries append " 2", " 3" and so on until no open image's
  // title matches.
  for (int n = 1;; ++n) {
    if (n == 1)
      std::snprintf(title, capacity, "%s", base);
    else
      std::snprintf(title, capacity, "%s %d", base, n);
    bool taken = false;
    // The scan stops at the first open image whose title matches.
    for (Window* window = FirstImageWindow(); window && !taken; window = NextImageWindow(window))
      taken = std::strcmp(GetImageTitle(GetImageWindowImage(window)), title) == 0;
    if (!taken) return;
  }
}

}  // namespace quillet
