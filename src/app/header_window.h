// The FITS header window: an Image's header cards as editable text, one card of
// 80 characters per line, in a fixed-pitch font.  The text goes back into the
// cards when the window closes, and is parsed into the FITSImage when the Image
// is written.
//
// Invariants:
// - An Image has at most one header window; the window refers to its Image
//   (it does not own it) and is closed before the Image is destroyed.
// - Whatever the user types, a header written to a file ends with an END card
//   and its NAXIS, NAXIS1, NAXIS2 and NAXIS3 cards describe the sample array
//   that is written: edits of those are put back, and the user is told.
#pragma once

#include "image/fits_image.h"
#include "image/image.h"
#include "toolkit/dialogs.h"
#include "toolkit/toolkit.h"

namespace quillet {

// Creates and shows the header window of the image window's Image; nullptr
// (nothing shown) on failure.
Window* OpenHeaderWindow(Window* imageWindow);
// Links the window and the Image, retitles the window and shows the first 360
// cards in the edit field.
void FillHeaderText(Window* window, Image* image);
// Writes the edit field's lines into the header's cards, up to the first END line.
void StoreHeaderText(Control* edit, FITSHeader* header);
// StoreHeaderText into the Image's header, then ApplyHeaderCards.  Used before
// a write while the window is open.
void ApplyHeaderText(Window* window);
// Mends the END and axis cards of the Image's header (telling the user when an
// axis edit was put back) and parses BITPIX, BZERO and BSCALE from the cards
// into its FITSImage.  Used before every write, so that what a closed header
// window stored governs the file as much as an open one.
void ApplyHeaderCards(Image* image);

// The Image a header window shows, or nullptr for any other window.
Image* GetHeaderWindowImage(Window* window);

}  // namespace quillet
