// Automatic star matching: the program finds the stars of two images itself,
// pairs them by the geometry of star triangles and fits the affine map between
// them, so that frames can be aligned without the user marking stars by hand.
//
// Invariants:
// - Positions are image coordinates as objects use them: x is the column and y
//   the row, counted from 0 at the centre of the first pixel.
// - DetectStars gives stars brightest first, each position refined below a
//   pixel; single-pixel spikes (hot pixels, cosmic-ray hits) are never stars,
//   nor are stars so near the edge that it cuts their measuring window.
// - MatchStars succeeds only with a transform that the positions of many stars
//   confirm — more than chance would bring near target stars over all the
//   candidate maps tried — and that is near a similarity (a turn of any angle,
//   a mirror image, a scale from 1/4 to 4, under 10 % anisotropy); its matrix is
//   then the least-squares affine fit over the confirmed pairs, solved with
//   SolveLinearSystem and refitted without the pairs that lie far off it beyond
//   their fellows' spread, so that a few bad positions cannot bend it.  Cost
//   grows with the number of stars (each star is paired with at most one other
//   through a grid), never with its square.
// - No user-interface dependency: the program and quillet-cli share these.
#pragma once

#include <vector>

#include "image/image.h"

namespace quillet {

struct StarPosition {
  double x, y;  // centre: column, row
  double flux;  // background-subtracted sum over the star
};

// Stars of plane 0 (the sum of the planes of a colour image is not used: plane 0
// is what objects measure), brightest first, at most maxStars of them.
std::vector<StarPosition> DetectStars(const Image* image, int maxStars);

// An affine map in the layout of the program's alignment matrix: row 0 holds the
// coefficients of x, row 1 those of y, row 2 the constants; column 0 gives x',
// column 1 gives y':
//   x' = matrix[0][0]·x + matrix[1][0]·y + matrix[2][0]
//   y' = matrix[0][1]·x + matrix[1][1]·y + matrix[2][1]
struct StarMatch {
  double matrix[3][2];
  int pairs;          // star pairs the fit used
  double rmsPixels;   // root mean square distance of the mapped source stars from their targets
};

// The map taking source positions to target positions.  Both lists brightest
// first (as DetectStars gives them).  False, with *match untouched, when no
// transform is confirmed by enough stars.
bool MatchStars(const std::vector<StarPosition>& source, const std::vector<StarPosition>& target, StarMatch* match);

// How many stars MatchImages detects in each image.
constexpr int kMatchedStars = 500;

// DetectStars on both images, then MatchStars: the map from source image
// positions to target image positions.
bool MatchImages(const Image* source, const Image* target, StarMatch* match);

// Applies the map to (x, y).
void MapPoint(const double matrix[3][2], double x, double y, double* mappedX, double* mappedY);

}  // namespace quillet
