// Resampling an image through an alignment matrix: for each pixel (c, j) of the
// result, the matrix gives the position in the source whose value it takes.
//
// Two lookups:
// - ApplyAlignment is Align to's nearest-sample lookup: every plane p, row j and
//   column c take SampleAt(source plane p, map(c, j)) — truncated coordinates,
//   0.0 outside, no interpolation — with positions within kWholePixelTolerance
//   of a whole pixel taken as that pixel (MappedSampleAt), so that a whole-pixel
//   offset moves every sample by exactly that offset.
// - ResampleLanczos interpolates with a Lanczos-3 kernel (6 × 6 samples around
//   the position, weights normalised to sum 1), so that stacked stars stay sharp.
//   Here a sample's value sits at its integer position (as star centres are
//   measured), so a map from star positions needs no half-pixel correction.
//   Positions outside the source — more than half a pixel beyond its edge
//   samples — have no value: the result there is NaN, which stacking ignores (the
//   empty borders alignment leaves).  Near the edge the kernel repeats the edge
//   samples.
//
// Invariants:
// - Source and target are distinct arrays with the same plane count; every sample
//   of the target is written.
// - Matrices use the alignment-matrix layout (analysis/star_matching.h):
//   x' = m[0][0]·x + m[1][0]·y + m[2][0], y' = m[0][1]·x + m[1][1]·y + m[2][1].
// - Rows are independent: large frames are split between two threads.
// - No user-interface dependency.
#pragma once

#include "image/fits_image.h"

namespace quillet {

// target[p][j][c] = MappedSampleAt(source[p], map(c, j)), for the target's size;
// the target's header (a copy of the source's) has its sky coordinates moved by
// the map (world_coordinates.h), and its valid area is the source's seen through
// the map.
void ApplyAlignment(const FITSImage* source, FITSImage* target, const double matrix[3][2]);

// target[p][j][c] = the Lanczos-3 interpolation of source[p] at map(c, j), or NaN
// where that position lies outside the source.
void ResampleLanczos(const FITSImage* source, FITSImage* target, const double matrix[3][2]);

}  // namespace quillet
