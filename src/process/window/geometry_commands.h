// The geometric Process commands on an image window: Flip, Trim, Shift, Scale
// and Rotate, each finished and made undoable through a process step.
//
// Every command takes the window whose image it changes, and moves the image's
// marked objects with its samples (deleting those that leave the picture); sizes that the program
// can't hold (an axis below 1 or above 32767) are refused with a message before
// anything changes.  Each returns 1 when the image changed, else 0.
#pragma once

#include <cstdint>

#include "toolkit/toolkit.h"

namespace quillet {

// Refuses a result size the program can't hold, saying so; true when it can.
bool AcceptSize(int64_t columns, int64_t rows);

// item 6: left to right; item 7: top to bottom.
int FlipImage(Window* window, int16_t item);
// Cuts (or, with negative margins, extends with zeros) the sides.
int TrimImageMargins(Window* window, int32_t left, int32_t right, int32_t top, int32_t bottom);
// Moves the contents of the window's edit planes right and down (negative: left
// and up) by whole pixels after truncation; `wrap` brings what leaves one side in
// at the other.  The Shift tool calls this too.
int ShiftImage(Window* window, double right, double down, int wrap);
// Resamples to columns x rows, reading source position (k / horizontal, j / vertical).
int ScaleImageTo(Window* window, int32_t columns, int32_t rows, double horizontal, double vertical);
// Turns the picture counterclockwise; multiples of 90 degrees are exact turns.
int RotateImage(Window* window, double degrees);

}  // namespace quillet
