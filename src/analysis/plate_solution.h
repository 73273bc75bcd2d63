// A plate solution: the gnomonic (TAN) projection with second-order SIP
// distortion that maps an image's pixels to the sky, its mapping both ways, the
// header cards that carry it, and the values a report shows.
//
// Invariants:
// - Pixels here are FITS pixels (the centre of the image's first pixel is
//   (1, 1)); CRPIX is one of them.
// - The forward SIP terms A and B are of order 2 only (CRPIX and CD carry the
//   lower orders); the inverse terms AP and BP have orders 0 to 2, as the SIP
//   convention writes them.
// - The rotation is the position angle, East of North, of the picture's up
//   direction as the program shows it (toward row 0); a solution is "mirrored"
//   when the picture, so shown, is the mirror image of the sky as seen from the
//   ground (North up then puts East on the right).
#pragma once

#include <string>

#include "image/fits_image.h"

namespace quillet {

struct PlateSolution {
  double referencePixel[2] = {0, 0};  // CRPIX1, CRPIX2
  double referenceSky[2] = {0, 0};    // CRVAL1, CRVAL2, degrees
  double cd[2][2] = {{0, 0}, {0, 0}}; // CDi_j, degrees per pixel
  double a[3][3] = {}, b[3][3] = {};  // SIP A_p_q, B_p_q as [p][q]
  double ap[3][3] = {}, bp[3][3] = {};
  int width = 0, height = 0;
  // What the report shows.
  double rightAscension = 0.0, declination = 0.0;  // of the frame's centre, degrees
  double scale = 0.0;                              // arcseconds per pixel
  double rotation = 0.0;                           // degrees East of North, 0 <= r < 360
  bool mirrored = false;
  int stars = 0;           // stars of the image used
  int matchedStars = 0;    // of them, matched to catalogue stars
  double rmsArcsec = 0.0;  // distance of the matched stars from their catalogue places
};

// Sky position (degrees, 0 <= ra < 360) of a FITS pixel.
void SolutionPixelToSky(const PlateSolution& solution, double x, double y, double* ra, double* dec);
// FITS pixel of a sky position (through the inverse SIP terms); false when the
// position lies on the far side of the sky from the reference point.
bool SolutionSkyToPixel(const PlateSolution& solution, double ra, double dec, double* x, double* y);

// The gnomonic projection about (ra0, dec0): standard coordinates (ξ toward
// East, η toward North, degrees) of (ra, dec); false on the far hemisphere.
bool ProjectGnomonic(double ra0, double dec0, double ra, double dec, double* xi, double* eta);
// Its inverse.
void DeprojectGnomonic(double ra0, double dec0, double xi, double eta, double* ra, double* dec);

// The angle between two sky positions (degrees), in arcseconds.
double SkySeparationArcsec(double ra1, double dec1, double ra2, double dec2);

// Fills in the report's centre, scale, rotation and parity from the projection.
void DeriveSolutionReport(PlateSolution* solution);

// Replaces the header's world-coordinate cards by the solution's (CTYPE, CRPIX,
// CRVAL, CD, the SIP terms, RADESYS, EQUINOX) and adds a HISTORY card.  False
// when the header can't grow (it may then hold part of the new cards).
bool WritePlateSolution(FITSHeader* header, const PlateSolution& solution);

// The report line: "ra=... dec=... scale=... rotation=... parity=normal|mirrored
// width=... height=... stars=... rms=...".
std::string FormatPlateSolution(const PlateSolution& solution);

}  // namespace quillet
