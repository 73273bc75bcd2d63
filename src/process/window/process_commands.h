// The Process menu's entry point and the commands it routes to that are not
// plain geometry (geometry_commands.h): arithmetic, Convolve, Invert, Clip and
// the RGB commands, with their dialogs and the values those remember for the run.
#pragma once

#include <cstdint>

#include "process/arithmetic.h"
#include "toolkit/toolkit.h"

namespace quillet {

// A command of the Process menu (260) or of its submenus Add, Subtract,
// Multiply by, Divide by, Rotate and Convolve (130-135) and Debayer (141), on
// CurrentImageWindow.
// Unknown items, and every command without an image window, do nothing.
void ProcessCommand(int16_t menu, int16_t item);

// The operation on the window's image with the second window's image, or with
// the constant when `second` is nullptr.  1 when the image changed.
int ImageArithmetic(ArithmeticOperation operation, Window* window, Window* second, float constant);
// Kernel 1..5 of the Convolve submenu.
int ConvolveImage(Window* window, int16_t kernel);
// Every finite sample v becomes minimum + maximum - v, with the finite samples' range.
int InvertImage(Window* window);

// The commands with dialogs (geometry_dialogs.cpp, clip_dialog.cpp, rgb_commands.cpp).
void TrimImageCommand(Window* window);
void ShiftImageCommand(Window* window);
void ScaleImageCommand(Window* window);
void RotateOtherCommand(Window* window);
void ClipImage(Window* window);
void CombineRGBCommand();
void SeparateRGB(Window* window);
void BalanceRGB(Window* window);
// Debayer submenu item 1 (bilinear) or 2 (VNG): the raw colour image, by its
// BAYERPAT, as a new RGB window (debayer_command.cpp).
void DebayerImage(Window* window, int16_t item);
// Calibrates the image with master files chosen in a dialog
// (calibrate_command.cpp); the masters are remembered for the run.
void CalibrateCommand(Window* window);
void ResetCalibrateChoices();
// Aligns chosen open images to a reference and combines them into a new window.
void AlignAndStackCommand();

// The values the dialogs remember back to their starting values, as at program
// start (for tests that run the commands more than once); one per dialog file.
void ResetProcessDialogValues();
void ResetGeometryDialogValues();
void ResetClipValues();
void ResetRGBCombineChoices();
void ResetStackDialogValues();

}  // namespace quillet
