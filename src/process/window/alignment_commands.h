// Align to and Mosaic with: registering the image of one window on another's
// and resampling it, or enlarging it to a mosaic of both, as undoable steps.
//
// The map comes from the objects named alike in both images, or, when those are
// too few or fit badly, from the stars matched automatically (analysis/alignment.h).
// The image's marked objects move with its samples.  Every failure is reported
// to the user and leaves the image as it was.
#pragma once

#include "toolkit/toolkit.h"

namespace quillet {

// Resamples the window's image so that each pixel shows what lies at the
// reference's same pixel; keeps the image's size.  1 when the image changed.
int AlignImage(Window* window, Window* reference);
// Enlarges the window's image to a canvas holding both images, averaged where
// they overlap.  1 when the image changed.
int MosaicImage(Window* window, Window* other);

// Says how an automatic match went: the star pairs used and the residual.
void ReportAutomaticMatch(int pairs, double rmsPixels);

}  // namespace quillet
