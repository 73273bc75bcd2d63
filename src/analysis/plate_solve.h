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
// - A solution's rotation is the position angle, East of North, of the picture's
//   up direction as the program shows it (toward row 0); it is "mirrored" when
//   the picture, so shown, is the mirror image of the sky as seen from the ground
//   (North up then puts East on the right).
// - Nothing here changes an image except WritePlateSolution, which touches
//   only the world-coordinate cards and adds one HISTORY card.
#pragma once

#include <string>
#include <vector>

#include "analysis/child_process.h"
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

struct PlateSolution {
  // The world coordinate system as written into the header.
  double referencePixel[2];  // CRPIX1, CRPIX2 (FITS pixels)
  double referenceSky[2];    // CRVAL1, CRVAL2 (degrees)
  double cd[2][2];           // CDi_j, degrees per pixel
  double a[3][3], b[3][3];   // SIP A_p_q, B_p_q (index [p][q], p + q = 2)
  double ap[3][3], bp[3][3]; // inverse SIP AP_p_q, BP_p_q (p + q <= 2)
  int width = 0, height = 0;
  // What the report shows.
  double rightAscension = 0.0, declination = 0.0;  // of the frame's centre, degrees
  double scale = 0.0;                              // arcseconds per pixel
  double rotation = 0.0;                           // degrees East of North, 0 <= r < 360
  bool mirrored = false;
  int stars = 0;          // stars handed to the engine
  int matchedStars = 0;   // of them, matched to catalogue stars
  double rmsArcsec = 0.0; // distance of the matched stars from their catalogue places
};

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

// Replaces the header's world-coordinate cards by the solution's (CTYPE, CRPIX,
// CRVAL, CD, the SIP terms, RADESYS, EQUINOX) and adds a HISTORY card.  False
// when the header can't grow (it may then hold part of the new cards).
bool WritePlateSolution(FITSHeader* header, const PlateSolution& solution);

// The report line: "ra=... dec=... scale=... rotation=... parity=... width=...
// height=... stars=... rms=...".
std::string FormatPlateSolution(const PlateSolution& solution);

}  // namespace quillet
