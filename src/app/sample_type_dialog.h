// Saving samples that no longer fit the FITS data type of their file: the user
// chooses 32-bit floating point (the default), clamping to the type's range, or
// not saving at all.  Nothing is ever wrapped into another value.
#pragma once

#include "image/image.h"

namespace quillet {

// Makes the Image's samples writable in its FITS type before a save.  When every
// sample fits (adding a BLANK card for NaN where needed) nothing is asked;
// otherwise the dialog asks, and the choice is applied: BITPIX -32, or the samples
// clamped and rounded to what the file will hold (the image window is brought up
// to date).  False when the user cancels or memory runs out; nothing is changed
// then.  `title` is the file title the message names.
bool MakeSamplesFitForSaving(Image* image, const char* title);

}  // namespace quillet
