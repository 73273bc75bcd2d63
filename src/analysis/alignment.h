// Fitting the alignment matrix between two images from the objects marked in
// both: objects with equal names are the same star, and the map from the
// source's positions to the target's is fitted by least squares.
//
// Invariants:
// - The matrix has the layout of the program's alignment matrices (row 0 the
//   coefficients of x, row 1 those of y, row 2 the constants; column 0 gives x',
//   column 1 gives y'), as analysis/star_matching.h describes.
// - Every equal-named combination of a source and a target object is a pair, so
//   two objects of one image with the same name give two pairs.
// - One or two pairs give a pure offset: the mean offset of the pairs.  Three or
//   more give the affine least-squares fit, solved with SolveLinearSystem, whose
//   relative pivot tolerance refuses (nearly) collinear positions.
// - No user-interface dependency: the caller turns the status into messages.
#pragma once

#include "image/image.h"

namespace quillet {

enum AlignmentStatus {
  ALIGNMENT_FITTED,
  ALIGNMENT_NO_PAIRS,  // no object name is common to both images
  ALIGNMENT_SINGULAR,  // the normal equations can't be solved
};

struct AlignmentFit {
  double matrix[3][2];
  int pairs;
  double rmsPixels;  // root mean square distance of the mapped source objects from their partners
};

// The map taking `source` positions (object centres) to `target` positions.
// `fit` is written only when the status is ALIGNMENT_FITTED, except its pair count,
// which is always set.
AlignmentStatus FitAlignment(const Image* source, const Image* target, AlignmentFit* fit);

// Named pairs are trusted when there are at least three of them and they fit
// within this many pixels rms; otherwise the stars are matched by their geometry.
constexpr double kTrustedNamedFitPixels = 2.0;

// The map from `source` to `target` as the Align and Mosaic commands find it: the
// named pairs when they are trusted; else the stars matched automatically
// (star_matching.h), when a transform is confirmed; else the named pairs' fit,
// whatever its quality, when they have one.  Otherwise the named fit's failure.
// `*automatic` tells whether the stars were matched automatically.
AlignmentStatus RegisterImages(const Image* source, const Image* target, AlignmentFit* fit, bool* automatic);

}  // namespace quillet
