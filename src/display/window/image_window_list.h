// The open-image list and the window side of the Image record: every image
// window, newest first, the image window activated last, the Image's link to its
// window, and ImageChanged, the notification every change of samples or size sends.
//
// Invariants: the list runs through ImageWindow::nextWindow and holds exactly the
// image windows that exist; CurrentImageWindow is on the list or nullptr.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/image.h"
#include "toolkit/dialogs.h"
#include "toolkit/toolkit.h"

namespace quillet {

Window* FirstImageWindow();
Window* NextImageWindow(Window* window);
// 1 is the head; nullptr when the list is shorter or n < 1.
Window* NthImageWindow(int16_t n);
// Position of the window in the list (1 for the head), 0 when it isn't there.
int16_t ImageWindowPosition(Window* window);

// Puts the window at the head of the list / takes it off (clearing
// CurrentImageWindow when it was that window).
void LinkImageWindow(Window* window);
void UnlinkImageWindow(Window* window);

Window* CurrentImageWindow();
void SetCurrentImageWindow(Window* window);

// Records the Image's window; when the window's record does not yet show this
// Image it is made to, and the window takes the Image's title.
void SetImageWindow(Image* image, Window* window);

// A title no open Image has: `base` itself, or else "base 2", "base 3", ...
// so that two new images can be told apart in the Window menu and the lists.
void MakeUniqueImageTitle(const char* base, char* title, std::size_t capacity);

// Inserts the title of every open Image into the combo box, in list order at
// positions 1, 2, ..., and selects the position of `window` (1 when it isn't on
// the list).
void FillImageCombo(Control* combo, Window* window);

// After the samples or the size of `image` changed: statistics and automatic
// range, the bitmap, the modified flag, a repaint of the image window, and then
// what other windows show of the image (through the image-changed procedure).
void ImageChanged(Image* image);
// Where the Display and Analysis tabs and the histogram window hear of a change.
using ImageChangedProcedure = void (*)(Image* image);
void SetImageChangedProcedure(ImageChangedProcedure procedure);

}  // namespace quillet
