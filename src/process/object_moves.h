// Marked objects moved with the samples by a geometric step: each object's
// centre goes where the step put the sample under it, its width scales with the
// step, and an object whose centre left the picture is deleted.
//
// Invariants:
// - Centres are image points (slots 12 and 13, pixel centres at whole numbers);
//   the step's map gives, for each result position, the position it read
//   (world_coordinates.h), so a centre moves by the map's inverse.
// - The width (slot 14) is multiplied by the step's linear scale (the square
//   root of the inverse's determinant); the rectangle is made again around the
//   new centre as a profile object's (3 widths, clipped to the picture), or of
//   one pixel for an object without a width.  Names and other slots stay.
// - No user-interface dependency.
#pragma once

#include "image/image.h"
#include "process/world_coordinates.h"

namespace quillet {

// Moves every object of `image` (which already has its new size) by the step.
void MoveImageObjects(Image* image, const PixelMap& map);

// A copy of an object list in the same order, or nullptr for an empty list;
// false (nothing left allocated) when memory runs out.
bool CopyObjectList(const ImageObject* list, ImageObject** copy);
void FreeObjectList(ImageObject* list);

}  // namespace quillet
