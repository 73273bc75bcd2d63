// Keeping an image's sky coordinates true through the geometric steps: the
// celestial world coordinate system in the FITS header (CRPIX, the CD or PC
// matrix, the SIP distortion polynomials) is rewritten so that every image point
// of the result names the sky that its content came from.
//
// Invariants:
// - A step is described by where each result position reads the image before
//   it: before = matrix · after + offset, in image points (column, row from 0,
//   pixel centres at whole numbers).  That is the position the step's own
//   lookup reads (truncated to a sample there, as the samples are).
// - CRVAL, CTYPE and the projection never change; CRPIX moves, the matrix takes
//   the step's matrix on the right (CD stays CD, PC + CDELT stays PC + CDELT,
//   CDELT + CROTA2 becomes PC + CDELT), and the SIP polynomials (forward and
//   inverse) are re-expressed in the new pixel axes, so a turn or mirror keeps
//   the distortion where it was.  The primary description and every alternate
//   one (CRPIX1A ...) move alike.
// - A step with no such map (a shift that wraps around, a shift of one plane of
//   several) removes every celestial keyword instead and notes why in a HISTORY
//   card: no coordinates are better than wrong ones.
// - A header without celestial keywords is left as it is.
// - No user-interface dependency: the program and quillet-cli share these.
#pragma once

#include <cstdint>

#include "image/fits_image.h"

namespace quillet {

struct PixelMap {
  double matrix[2][2];  // matrix[i][j]: before-axis i (0 column, 1 row) per after-axis j
  double offset[2];
};

// The maps of the geometric steps.
PixelMap FlipPixelMap(int32_t columns, int32_t rows, bool horizontal);
PixelMap TrimPixelMap(int32_t left, int32_t top);
PixelMap ShiftPixelMap(double right, double down);
PixelMap ScalePixelMap(double horizontal, double vertical);
// Counterclockwise quarter turns (1..3) of a picture of columns x rows.
PixelMap QuarterTurnPixelMap(int32_t columns, int32_t rows, int turns);
// An arbitrary rotation by its frame (geometry.h's RotationFrame fields).
PixelMap RotationPixelMap(double cosine, double sine, double minX, double maxY);
// An alignment matrix (analysis/star_matching.h layout) from result positions to
// positions in the image before.
PixelMap AlignmentPixelMap(const double matrix[3][2]);

// Rewrites the header's celestial coordinates for the step; a header the
// program can't grow loses them instead (with no note).  True when the header
// has coordinates that were moved.
bool MoveWorldCoordinates(FITSHeader* header, const PixelMap& map);
// Removes every celestial keyword and, when there were any, adds
// "HISTORY Sky coordinates removed: <why>" before END.
void DropWorldCoordinates(FITSHeader* header, const char* why);

}  // namespace quillet
