// Rendering an image's samples into its DisplayBitmap through the display settings.
//
// Images that are not RGB take the index path: plane 0 is mapped to palette
// indices 0..255 of an 8-bit bitmap, so a change of colour table needs no
// rendering.  RGB images take the colour path: the three planes, times the colour
// weights, are mapped to the red, green and blue bytes of a 32-bit bitmap; planes
// that the colour frame hides are taken as 0 and still mapped, so with a display
// minimum below 0 they show as a level above black.
//
// Mapping, with f = 255 / (maximum - minimum) (0 when the two are equal):
//   f != 0: (value - minimum) * f, clipped to 0..255, truncated; a NaN gives 0;
//   f == 0: 255 when value >= minimum, else 0 (a NaN gives 0).
// Arithmetic is in double precision; the result is that of a row-by-row pass,
// however the rows are shared out between threads.  Nothing is allocated.
#pragma once

#include "display/display_bitmap.h"
#include "display/display_settings.h"
#include "image/image.h"

namespace quillet {

// Refills every pixel of `bitmap` from `image`; returns 1.  Returns 0 and changes
// nothing when the bitmap is not of the image's size and of the depth its type
// needs (32 for IMAGE_RGB, 8 otherwise), or an RGB image has fewer than 3 planes.
int RenderImagePixels(const Image* image, const DisplaySettings* settings,
                      DisplayColorWeights weights, DisplayBitmap* bitmap);

// The bitmap depth an image of this type is shown with.
int16_t DisplayDepthForImage(const Image* image);

}  // namespace quillet
