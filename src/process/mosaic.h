// Mosaicking two images registered by an alignment matrix: the canvas that holds
// both, and its samples filled from both, averaged where they overlap.
//
// Invariants:
// - Canvas bounds are in the coordinates of the image being enlarged (B): it
//   starts as B's own area and grows to take in A's four corners mapped into B,
//   each bound truncated toward zero after a corner within kWholePixelTolerance
//   of a whole pixel is taken as that pixel (geometry.h), as the samples are.  Bounds that no image could have (a wild or
//   non-finite map) come out as sizes far beyond 32767, never as wrapped values,
//   so that the caller can refuse them before anything is allocated.
// - Every plane is combined: plane p of the result takes B's plane p and A's plane
//   p (A's plane 0 when A has fewer planes).  A sample of B is read at its whole
//   position; A is read through the nearest-sample lookup at map positions
//   (MappedSampleAt).
// - No user-interface dependency: the program and quillet-cli share these.
#pragma once

#include <cstdint>

#include "image/fits_image.h"

namespace quillet {

struct MosaicCanvas {
  int64_t left, top;      // B coordinates of the canvas's first column and row
  int64_t columns, rows;  // not yet checked against what the program can hold
};

// The canvas for B (bColumns x bRows) and A (aColumns x aRows), with aToB the map
// of A positions to B positions.
MosaicCanvas PlanMosaicCanvas(int32_t bColumns, int32_t bRows, int32_t aColumns, int32_t aRows,
                              const double aToB[3][2]);

// Fills `target` (the canvas's size, with B's planes) from B and A: where both
// have a sample the mean of the two, where one has it that one, else 0.0.  bToA
// maps B positions to A positions.  The target's header (a copy of B's) has its
// sky coordinates moved to the canvas (world_coordinates.h); its valid area is
// the union of B's and A's.
void MosaicSamples(const FITSImage* b, const FITSImage* a, FITSImage* target, const MosaicCanvas* canvas,
                   const double bToA[3][2]);

}  // namespace quillet
