// The valid area (image/valid_area.h) carried through the geometric steps: each
// step's map of result positions to source positions (world_coordinates.h)
// composed into the source's pieces, or a new piece for a source that was valid
// everywhere; and a mosaic's area as the union of both images' areas.
//
// Invariants:
// - A piece that covers the whole result is dropped, and with it the others: a
//   whole picture has no pieces, so steps that fill nothing (flips, quarter
//   turns, trims inward) leave a whole picture whole.
// - No user-interface dependency.
#pragma once

#include "image/fits_image.h"
#include "process/world_coordinates.h"

namespace quillet {

// target->valid = the source's valid area seen through the step (result
// position p reads source position map(p)).
void MoveValidArea(const FITSImage* source, FITSImage* target, const PixelMap& map);
// target->valid = the union of B's area moved by bMap and A's moved by aMap.
void CombineValidAreas(const FITSImage* b, const PixelMap& bMap, const FITSImage* a, const PixelMap& aMap,
                       FITSImage* target);

}  // namespace quillet
