// Plate solving: where on the sky an image lies, found offline by astrometry.net's
// engine from the positions of the image's stars, as a gnomonic (TAN) projection
// with second-order SIP distortion, and written into the image's header so that
// every sky-coordinate user (the readout, quillet-cli sky) sees real positions.
//
// Invariants:
// - The engine is an outside program (solve-field, fed a star list this module
//   writes, so that it never runs its own slow source extraction) with the index
//   files of one folder.  It runs in a private temporary folder that is removed
//   afterwards, from an argument list (never through a shell), and never longer
//   than the time limit; asking it to stop ends it within a fraction of a second.
// - Hints narrow the search: a position (with a radius) is tried first, and when
//   that finds nothing the whole sky is searched in the time left; a scale range
//   is kept for both.  Without hints the search is blind.
// - Pixel positions handed to the engine and CRPIX are FITS pixels (the centre of
//   the image's first pixel is (1, 1)); everything else here uses image points
//   (column, row from 0).
// - The engine's solution is refitted on every catalogue star of the field
//   (plate_refinement.h) when astrometry.net's query-starkd is at hand.
// - Nothing here changes an image.
#pragma once

#include <string>
#include <vector>

#include "analysis/child_process.h"
#include "analysis/plate_solution.h"
#include "analysis/star_matching.h"
#include "image/fits_image.h"
#include "image/image.h"

namespace quillet {

struct PlateSolveHints {
  bool hasPosition = false;
  double rightAscension = 0.0, declination = 0.0;  // degrees
  double radius = 0.0;                             // degrees; 0: kDefaultSearchRadius
  bool hasScale = false;
  double scaleLow = 0.0, scaleHigh = 0.0;  // arcseconds per pixel
};

// How far from a hinted position the first search looks, in degrees.
constexpr double kDefaultSearchRadius = 5.0;
// A scale worked out from FOCALLEN and XPIXSZ is searched within this factor.
constexpr double kHintedScaleTolerance = 1.1;

struct PlateSolveSettings {
  std::string engine;       // solve-field: a path, or a name looked up along PATH
  std::string indexFolder;  // the folder of the index-*.fits files
  double timeLimit = 30.0;  // seconds for the whole search
};

// The default settings: the engine "solve-field", or QUILLET_SOLVE_FIELD when set;
// the index folder where Debian installs the index packages, or
// QUILLET_ASTROMETRY_INDEX when set; 30 s.
PlateSolveSettings DefaultPlateSolveSettings();

enum PlateSolveStatus {
  PLATE_SOLVED,
  PLATE_NO_ENGINE,        // solve-field or astrometry-engine is not installed
  PLATE_NO_INDEX,         // the index folder is missing or holds no index files
  PLATE_TOO_FEW_STARS,
  PLATE_FIELD_TOO_SMALL,  // the hinted scale makes the field smaller than any index covers
  PLATE_NO_SOLUTION,      // searched to the end or to the time limit
  PLATE_CANCELLED,
  PLATE_ENGINE_FAILED,    // it stopped with an error, or its answer could not be read
};

// The fewest stars a solve is tried with, and the most handed to the engine.
constexpr int kMinSolveStars = 8;
constexpr int kMaxSolveStars = 200;

// The stars of the image that solving uses, brightest first.  One call, so that
// the detector can be swapped.
std::vector<StarPosition> FindSolveStars(const Image* image);

// An angle as a user or a header writes it: a number is degrees; "12 34 56.7" or
// "12:34:56.7" (or with h/d, m, s marks) is sexagesimal, in hours when `hours`.
// False when the text is neither.
bool ParseSkyAngle(const char* text, bool hours, double* degrees);

// Hints from the header: the pointing from RA and DEC (degrees, or sexagesimal
// strings: hours for RA) or else OBJCTRA and OBJCTDEC (sexagesimal strings), and
// the scale from FOCALLEN (mm) and XPIXSZ (micrometres, binning included).
PlateSolveHints ReadPlateSolveHints(FITSHeader header);

// Solves a star list of a width x height image.  On PLATE_SOLVED fills
// *solution; otherwise *message says what happened and what to do (it is also
// set to a summary on success).
PlateSolveStatus SolveStarList(const std::vector<StarPosition>& stars, int width, int height,
                               const PlateSolveHints& hints, const PlateSolveSettings& settings,
                               const KeepGoing& keepGoing, PlateSolution* solution, std::string* message);

// FindSolveStars, then SolveStarList with the image's size.
PlateSolveStatus SolveImage(const Image* image, const PlateSolveHints& hints, const PlateSolveSettings& settings,
                            const KeepGoing& keepGoing, PlateSolution* solution, std::string* message);

}  // namespace quillet
