// The TAN + SIP plate solution; see plate_solution.h.
#include "analysis/plate_solution.h"

#include <cmath>
#include <cstdio>

namespace quillet {
namespace {

// Degrees to radians; the projection helpers work in radians and hand back degrees.
constexpr double kDegree = 3.14159265358979323846 / 180.0;

// The world-coordinate keywords a new solution replaces, besides the SIP terms.
constexpr const char* kWorldKeywords[] = {
    "WCSAXES", "CTYPE1",  "CTYPE2",  "CUNIT1",  "CUNIT2",   "CRPIX1",   "CRPIX2",   "CRVAL1",   "CRVAL2",
    "CD1_1",   "CD1_2",   "CD2_1",   "CD2_2",   "CDELT1",   "CDELT2",   "CROTA1",   "CROTA2",   "PC1_1",
    "PC1_2",   "PC2_1",   "PC2_2",   "PC001001", "PC001002", "PC002001", "PC002002", "LONPOLE", "LATPOLE",
    "RADESYS", "RADECSYS", "EQUINOX", "A_ORDER", "B_ORDER",  "AP_ORDER", "BP_ORDER", "A_DMAX",  "B_DMAX"};
// SIP terms of any order up to this are removed before the new ones go in.
constexpr int kHighestSIPOrder = 9;

// Evaluates every term up to second order, constant and linear ones included, so whatever the
// solution holds in [0][0], [1][0] and [0][1] is added too.
double Polynomial(const double terms[3][3], double u, double v) {
  return terms[0][0] + terms[1][0] * u + terms[0][1] * v + terms[2][0] * u * u + terms[1][1] * u * v +
         terms[0][2] * v * v;
}

}  // namespace

// Gnomonic projection of (ra, dec) onto the plane tangent at (ra0, dec0), giving xi and eta in
// degrees; at the tangent point itself the cosine is 1 and both come out 0.
bool ProjectGnomonic(double ra0, double dec0, double ra, double dec, double* xi, double* eta) {
  const double a = (ra - ra0) * kDegree, d = dec * kDegree, d0 = dec0 * kDegree;
  const double cosine = std::sin(d0) * std::sin(d) + std::cos(d0) * std::cos(d) * std::cos(a);
  // A star 90° or more from the tangent point has no image on the plane; the negated test also
  // rejects a NaN cosine.
  if (!(cosine > 0.0)) return false;
  *xi = std::cos(d) * std::sin(a) / cosine / kDegree;
  *eta = (std::cos(d0) * std::sin(d) - std::sin(d0) * std::cos(d) * std::cos(a)) / cosine / kDegree;
  return true;
}

// Inverse of ProjectGnomonic: a point (xi, eta) in degrees on the tangent plane back to the sky.
void DeprojectGnomonic(double ra0, double dec0, double xi, double eta, double* ra, double* dec) {
  const double x = xi * kDegree, y = eta * kDegree, d0 = dec0 * kDegree;
  const double denominator = std::cos(d0) - y * std::sin(d0);
  double alpha = ra0 + std::atan2(x, denominator) / kDegree;
  // fmod keeps the sign, so -0.5 stays -0.5 and becomes 359.5 below; a tiny negative value plus
  // 360 can round to exactly 360, which the next test brings back to 0.
  alpha = std::fmod(alpha, 360.0);
  if (alpha < 0) alpha += 360.0;
  if (alpha >= 360.0) alpha -= 360.0;
  *ra = alpha;
  *dec = std::atan2(std::sin(d0) + y * std::cos(d0), std::hypot(x, denominator)) / kDegree;
}

// Haversine angle between two sky positions, which stays accurate for the sub-arcsecond
// separations the residuals measure.
double SkySeparationArcsec(double ra1, double dec1, double ra2, double dec2) {
  const double s = std::sin((dec2 - dec1) * kDegree / 2), t = std::sin((ra2 - ra1) * kDegree / 2);
  const double h = s * s + std::cos(dec1 * kDegree) * std::cos(dec2 * kDegree) * t * t;
  // Rounding can push h slightly above 1, where asin would give NaN.
  return 2.0 * std::asin(std::sqrt(std::fmin(1.0, h))) / kDegree * 3600.0;
}

// Pixel to sky: the offset from CRPIX is distorted by A and B, turned into tangent-plane degrees
// by CD, then deprojected.
void SolutionPixelToSky(const PlateSolution& s, double x, double y, double* ra, double* dec) {
  const double u = x - s.referencePixel[0], v = y - s.referencePixel[1];
  const double U = u + Polynomial(s.a, u, v), V = v + Polynomial(s.b, u, v);
  const double xi = s.cd[0][0] * U + s.cd[0][1] * V, eta = s.cd[1][0] * U + s.cd[1][1] * V;
  DeprojectGnomonic(s.referenceSky[0], s.referenceSky[1], xi, eta, ra, dec);
}

// Sky to pixel: CD is inverted by its 2×2 adjugate over the determinant, then AP and BP add the
// inverse distortion. False when the star cannot be projected or CD is singular.
bool SolutionSkyToPixel(const PlateSolution& s, double ra, double dec, double* x, double* y) {
  double xi, eta;
  if (!ProjectGnomonic(s.referenceSky[0], s.referenceSky[1], ra, dec, &xi, &eta)) return false;
  const double determinant = s.cd[0][0] * s.cd[1][1] - s.cd[0][1] * s.cd[1][0];
  if (determinant == 0.0) return false;
  const double U = (s.cd[1][1] * xi - s.cd[0][1] * eta) / determinant;
  const double V = (-s.cd[1][0] * xi + s.cd[0][0] * eta) / determinant;
  *x = s.referencePixel[0] + U + Polynomial(s.ap, U, V);
  *y = s.referencePixel[1] + V + Polynomial(s.bp, U, V);
  return true;
}

// CD is in degrees per pixel, so the square root of its determinant times 3600 gives arcseconds
// per pixel.
void DeriveSolutionReport(PlateSolution* s) {
  const double determinant = s->cd[0][0] * s->cd[1][1] - s->cd[0][1] * s->cd[1][0];
  s->scale = std::sqrt(std::fabs(determinant)) * 3600.0;
  // Up on the screen is a step toward row - 1; its (East, North) direction.
  double rotation = std::atan2(-s->cd[0][1], -s->cd[1][1]) / kDegree;
  // A step to row - 1 moves the sky by (-cd[0][1], -cd[1][1]) in (xi, eta), and atan2 of those
  // gives its angle from North toward East, folded into [0, 360).
  if (rotation < 0) rotation += 360.0;
  if (rotation >= 360.0) rotation -= 360.0;
  s->rotation = rotation;
  // Shown with row 0 on top, the sky as seen has East to the left of North: with
  // x to the right and rows downward that is a positive determinant.
  s->mirrored = determinant < 0;
  // FITS pixels count from 1, so the centre of a 100-pixel-wide frame is at 50.5.
  SolutionPixelToSky(*s, (s->width + 1) / 2.0, (s->height + 1) / 2.0, &s->rightAscension, &s->declination);
}

bool WritePlateSolution(FITSHeader* header, const PlateSolution& solution) {
  // Every earlier world-coordinate keyword goes first, and SIP terms up to order 9, so a previous
  // solution of higher order leaves no stale terms behind.
  for (const char* keyword : kWorldKeywords) RemoveFITSKeyword(*header, keyword);
  for (const char* prefix : {"A", "B", "AP", "BP"})
    for (int p = 0; p <= kHighestSIPOrder; ++p)
      for (int q = 0; p + q <= kHighestSIPOrder; ++q) {
        // Eight keyword characters and the terminator; snprintf cuts anything longer.
        char keyword[9];
        std::snprintf(keyword, sizeof keyword, "%s_%d_%d", prefix, p, q);
        RemoveFITSKeyword(*header, keyword);
      }
  auto string = [&](const char* keyword, const char* value) {
    const int32_t index = PrepareFITSKeywordCard(header, keyword);
    return index >= 0 && PutStringCard(header, index, keyword, value);
  };
  auto real = [&](const char* keyword, double value) {
    const int32_t index = PrepareFITSKeywordCard(header, keyword);
    return index >= 0 && PutRealCard(header, index, keyword, value);
  };
  auto integer = [&](const char* keyword, int32_t value) {
    const int32_t index = PrepareFITSKeywordCard(header, keyword);
    return index >= 0 && PutIntegerCard(header, index, keyword, value);
  };
  // The && chain stops at the first card that cannot be placed, and the result is false.
  bool written = string("CTYPE1", "RA---TAN-SIP") && string("CTYPE2", "DEC--TAN-SIP") &&
                 string("RADESYS", "ICRS") && real("EQUINOX", 2000.0) &&
                 real("CRPIX1", solution.referencePixel[0]) && real("CRPIX2", solution.referencePixel[1]) &&
                 real("CRVAL1", solution.referenceSky[0]) && real("CRVAL2", solution.referenceSky[1]) &&
                 real("CD1_1", solution.cd[0][0]) && real("CD1_2", solution.cd[0][1]) &&
                 real("CD2_1", solution.cd[1][0]) && real("CD2_2", solution.cd[1][1]);
  struct Terms {
    const char* name;
    const double (*terms)[3];
    int lowestOrder;
  };
  // A and B start at order 2 because their linear part lives in CD; AP and BP carry all six terms,
  // so A gets A_2_0, A_1_1 and A_0_2 while AP gets AP_0_0 through AP_0_2.
  const Terms polynomials[] = {
      {"A", solution.a, 2}, {"B", solution.b, 2}, {"AP", solution.ap, 0}, {"BP", solution.bp, 0}};
  for (const Terms& polynomial : polynomials) {
    char keyword[9];
    std::snprintf(keyword, sizeof keyword, "%s_ORDER", polynomial.name);
    written = written && integer(keyword, 2);
    for (int p = 0; p <= 2; ++p)
      for (int q = 0; p + q <= 2; ++q) {
        if (p + q < polynomial.lowestOrder) continue;
        std::snprintf(keyword, sizeof keyword, "%s_%d_%d", polynomial.name, p, q);
        written = written && real(keyword, polynomial.terms[p][q]);
      }
  }
  if (!written) return false;
  // HISTORY cards accumulate: a new one goes just before END.
  int32_t end = 0;
  // Without an END card, the HISTORY card goes just after the last card in use.
  if (!FindFITSCard(*header, "END     ", &end)) end = LastUsedFITSCard(*header) + 1;
  // One 80-character card plus the terminator; a longer text is cut at 80.
  char history[81];
  std::snprintf(history, sizeof history, "HISTORY Plate solved with astrometry.net: %d of %d stars, %.2f\" rms",
                solution.matchedStars, solution.stars, solution.rmsArcsec);
  return InsertBlankFITSCard(header, end) && SetFITSCard(header, end, history);
}

std::string FormatPlateSolution(const PlateSolution& s) {
  // A longer report is cut to fit by snprintf.
  char text[300];
  std::snprintf(text, sizeof text,
                "ra=%.6f dec=%.6f scale=%.4f rotation=%.3f parity=%s width=%d height=%d stars=%d rms=%.3f",
                s.rightAscension, s.declination, s.scale, s.rotation, s.mirrored ? "mirrored" : "normal", s.width,
                s.height, s.stars, s.rmsArcsec);
  return text;
}

}  // namespace quillet
