// Refitting a plate solution on the catalogue stars of the field; see
// plate_refinement.h.
#include "analysis/plate_refinement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <utility>

#include "analysis/fits_table.h"
#include "analysis/linear_solver.h"

namespace quillet {
namespace {

constexpr double kQuerySeconds = 10.0;  // for each index file
// Pairing radii in pixels: the first pass starts from the engine's projection
// without its distortion terms, which may be pixels off at the edges.
constexpr double kFirstRadiusPixels = 10.0;
constexpr double kFirstRadiusOfDiagonal = 0.01;
constexpr double kSecondRadiusPixels = 3.0;
// Later passes pair within this many times the last fit's rms, and no less
// than the floor.
constexpr double kRadiusPerRms = 4.0;
constexpr double kRadiusFloorPixels = 1.0;
constexpr int kPasses = 4;
// A pair lying more than this many times the median distance of all pairs
// from its catalogue star is taken for a wrong pairing (a blend, a neighbour)
// and left out of the fit: for normal errors that is beyond 3.5 sigma.
constexpr double kOutlierPerMedian = 3.0;
// Distances below this share of a pixel never count as outliers.
constexpr double kOutlierFloorPixels = 0.1;
// Fits per pass: each moves the tangent point to the last fit's origin.
constexpr int kTangentIterations = 3;
// The inverse terms are fitted on a grid of this many points a side.
constexpr int kInverseGrid = 16;

struct Pair {
  double x, y;      // FITS pixel of the image star
  double ra, dec;   // its catalogue star
};

// Pairs each catalogue star projected into the frame with the nearest image
// star within `radius` pixels, keeping the nearer claim when two want one star.
std::vector<Pair> PairStars(const std::vector<StarPosition>& stars, const std::vector<CatalogueStar>& catalogue,
                            const PlateSolution& solution, double radius) {
  std::vector<int> claimedBy(stars.size(), -1);
  std::vector<double> claimDistance(stars.size(), 0.0);
  for (size_t c = 0; c < catalogue.size(); ++c) {
    double x, y;
    if (!SolutionSkyToPixel(solution, catalogue[c].ra, catalogue[c].dec, &x, &y)) continue;
    if (x < 1 - radius || y < 1 - radius || x > solution.width + radius || y > solution.height + radius) continue;
    int best = -1;
    double bestDistance = radius;
    for (size_t s = 0; s < stars.size(); ++s) {
      const double d = std::hypot(stars[s].x + 1.0 - x, stars[s].y + 1.0 - y);
      if (d <= bestDistance) best = static_cast<int>(s), bestDistance = d;
    }
    if (best < 0) continue;
    if (claimedBy[best] < 0 || bestDistance < claimDistance[best]) {
      claimedBy[best] = static_cast<int>(c);
      claimDistance[best] = bestDistance;
    }
  }
  std::vector<Pair> pairs;
  for (size_t s = 0; s < stars.size(); ++s)
    if (claimedBy[s] >= 0)
      pairs.push_back({stars[s].x + 1.0, stars[s].y + 1.0, catalogue[claimedBy[s]].ra, catalogue[claimedBy[s]].dec});
  return pairs;
}

// Least squares of values over the polynomial terms 1, u, v (and u², uv, v²
// when `terms` is 6) of (u, v) / length; coefficients back in unscaled units as
// a [p][q] table.  False when the system is singular.
bool FitPolynomial(const std::vector<double>& us, const std::vector<double>& vs,
                   const std::vector<double>* values[2], int terms, double length, double result[2][3][3]) {
  double normal[36] = {}, right[12] = {};
  for (size_t i = 0; i < us.size(); ++i) {
    const double u = us[i] / length, v = vs[i] / length;
    const double basis[6] = {1.0, u, v, u * u, u * v, v * v};
    for (int j = 0; j < terms; ++j) {
      for (int k = 0; k < terms; ++k) normal[j * terms + k] += basis[j] * basis[k];
      for (int m = 0; m < 2; ++m) right[j * 2 + m] += basis[j] * (*values[m])[i];
    }
  }
  if (!SolveLinearSystem(normal, terms, right, 2)) return false;
  for (int m = 0; m < 2; ++m) {
    double (&t)[3][3] = result[m];
    t[0][0] = right[0 * 2 + m];
    t[1][0] = right[1 * 2 + m] / length;
    t[0][1] = right[2 * 2 + m] / length;
    const double l2 = length * length;
    t[2][0] = terms == 6 ? right[3 * 2 + m] / l2 : 0.0;
    t[1][1] = terms == 6 ? right[4 * 2 + m] / l2 : 0.0;
    t[0][2] = terms == 6 ? right[5 * 2 + m] / l2 : 0.0;
    t[1][2] = t[2][1] = t[2][2] = 0.0;
  }
  return true;
}

// Fits CRVAL, CD and A/B to the pairs (distortion when `distortion`); false when
// the system is singular.
bool FitForward(const std::vector<Pair>& pairs, bool distortion, PlateSolution* s) {
  const double length = std::max(s->width, s->height) / 2.0;
  std::vector<double> us, vs, xis, etas;
  for (const Pair& p : pairs) {
    us.push_back(p.x - s->referencePixel[0]);
    vs.push_back(p.y - s->referencePixel[1]);
  }
  for (int iteration = 0; iteration < kTangentIterations; ++iteration) {
    xis.clear(), etas.clear();
    for (const Pair& p : pairs) {
      double xi, eta;
      if (!ProjectGnomonic(s->referenceSky[0], s->referenceSky[1], p.ra, p.dec, &xi, &eta)) return false;
      xis.push_back(xi), etas.push_back(eta);
    }
    const std::vector<double>* values[2] = {&xis, &etas};
    double fit[2][3][3];
    if (!FitPolynomial(us, vs, values, distortion ? 6 : 3, length, fit)) return false;
    // The linear part is CD; the quadratic part, taken back through CD, is SIP's.
    const double cd[2][2] = {{fit[0][1][0], fit[0][0][1]}, {fit[1][1][0], fit[1][0][1]}};
    const double determinant = cd[0][0] * cd[1][1] - cd[0][1] * cd[1][0];
    if (determinant == 0.0) return false;
    const double inverse[2][2] = {{cd[1][1] / determinant, -cd[0][1] / determinant},
                                  {-cd[1][0] / determinant, cd[0][0] / determinant}};
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) s->cd[i][j] = cd[i][j];
    for (double (*terms)[3] : {s->a, s->b})
      for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 3; ++q) terms[p][q] = 0.0;
    for (const auto& [p, q] : {std::pair{2, 0}, std::pair{1, 1}, std::pair{0, 2}}) {
      s->a[p][q] = inverse[0][0] * fit[0][p][q] + inverse[0][1] * fit[1][p][q];
      s->b[p][q] = inverse[1][0] * fit[0][p][q] + inverse[1][1] * fit[1][p][q];
    }
    // The fit's origin is where CRPIX lies on the sky: the new tangent point.
    double ra, dec;
    DeprojectGnomonic(s->referenceSky[0], s->referenceSky[1], fit[0][0][0], fit[1][0][0], &ra, &dec);
    s->referenceSky[0] = ra, s->referenceSky[1] = dec;
  }
  return true;
}

// The inverse terms AP/BP fitted to the forward ones on a grid over the frame.
bool FitInverse(PlateSolution* s) {
  const double length = std::max(s->width, s->height) / 2.0;
  std::vector<double> Us, Vs, du, dv;
  for (int i = 0; i < kInverseGrid; ++i)
    for (int j = 0; j < kInverseGrid; ++j) {
      const double x = 1.0 + (s->width - 1.0) * i / (kInverseGrid - 1);
      const double y = 1.0 + (s->height - 1.0) * j / (kInverseGrid - 1);
      const double u = x - s->referencePixel[0], v = y - s->referencePixel[1];
      const double U = u + s->a[2][0] * u * u + s->a[1][1] * u * v + s->a[0][2] * v * v;
      const double V = v + s->b[2][0] * u * u + s->b[1][1] * u * v + s->b[0][2] * v * v;
      Us.push_back(U), Vs.push_back(V), du.push_back(u - U), dv.push_back(v - V);
    }
  const std::vector<double>* values[2] = {&du, &dv};
  double fit[2][3][3];
  if (!FitPolynomial(Us, Vs, values, 6, length, fit)) return false;
  for (int p = 0; p < 3; ++p)
    for (int q = 0; q < 3; ++q) s->ap[p][q] = fit[0][p][q], s->bp[p][q] = fit[1][p][q];
  return true;
}

// Root mean square distance, in arcseconds, of the pairs' image stars from
// their catalogue stars under the solution; each pair's distance in `distances`.
double Residuals(const std::vector<Pair>& pairs, const PlateSolution& s, std::vector<double>* distances) {
  double sum = 0.0;
  distances->clear();
  for (const Pair& p : pairs) {
    double ra, dec;
    SolutionPixelToSky(s, p.x, p.y, &ra, &dec);
    const double d = SkySeparationArcsec(ra, dec, p.ra, p.dec);
    distances->push_back(d);
    sum += d * d;
  }
  return pairs.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(pairs.size()));
}

}  // namespace

std::vector<CatalogueStar> QueryCatalogueStars(const std::string& query, const std::vector<std::string>& indexFiles,
                                               double ra, double dec, double radius, const KeepGoing& keepGoing) {
  std::vector<CatalogueStar> stars;
  TemporaryFolder folder("quillet-catalogue-");
  if (folder.path().empty()) return stars;
  std::set<std::pair<long long, long long>> seen;
  char number[3][40];
  std::snprintf(number[0], sizeof number[0], "%.10g", ra);
  std::snprintf(number[1], sizeof number[1], "%.10g", dec);
  std::snprintf(number[2], sizeof number[2], "%.10g", radius);
  for (const std::string& file : indexFiles) {
    const std::string out = folder.File("stars.fits");
    std::remove(out.c_str());
    const ChildResult result = RunChildProcess(
        {query, "-r", number[0], "-d", number[1], "-R", number[2], "-o", out, file}, folder.File("query.log"),
        kQuerySeconds, keepGoing);
    if (result.outcome == CHILD_STOPPED) return {};
    std::vector<TableColumn> columns;
    if (result.outcome != CHILD_EXITED || !ReadFITSTable(out.c_str(), {"RA", "DEC"}, &columns)) continue;
    for (size_t i = 0; i < columns[0].values.size(); ++i) {
      const double r = columns[0].values[i], d = columns[1].values[i];
      // The same star in several index files has the same place.
      if (seen.insert({std::llround(r * 1e7), std::llround(d * 1e7)}).second) stars.push_back({r, d});
    }
  }
  return stars;
}

bool RefinePlateSolution(const std::vector<StarPosition>& stars, const std::vector<CatalogueStar>& catalogue,
                         PlateSolution* solution) {
  PlateSolution s = *solution;
  for (double (*terms)[3] : {s.a, s.b, s.ap, s.bp})
    for (int p = 0; p < 3; ++p)
      for (int q = 0; q < 3; ++q) terms[p][q] = 0.0;
  const double diagonal = std::hypot(s.width, s.height);
  double radius = std::max(kFirstRadiusPixels, kFirstRadiusOfDiagonal * diagonal);
  std::vector<Pair> pairs;
  std::vector<double> distances;
  double rms = 0.0;
  for (int pass = 0; pass < kPasses; ++pass) {
    pairs = PairStars(stars, catalogue, s, radius);
    if (static_cast<int>(pairs.size()) < kMinRefitStars) return false;
    const bool distortion = pass > 0 && static_cast<int>(pairs.size()) >= kMinDistortionStars;
    PlateSolution fitted = s;
    if (!FitForward(pairs, distortion, &fitted) || !FitInverse(&fitted)) return false;
    Residuals(pairs, fitted, &distances);
    const double scale = std::sqrt(std::fabs(fitted.cd[0][0] * fitted.cd[1][1] - fitted.cd[0][1] * fitted.cd[1][0])) * 3600.0;
    std::vector<double> sorted = distances;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double limit = std::max(kOutlierPerMedian * sorted[sorted.size() / 2], kOutlierFloorPixels * scale);
    std::vector<Pair> kept;
    for (size_t i = 0; i < pairs.size(); ++i)
      if (distances[i] <= limit) kept.push_back(pairs[i]);
    if (kept.size() < pairs.size() && static_cast<int>(kept.size()) >= kMinRefitStars) {
      pairs = kept;
      fitted = s;
      if (!FitForward(pairs, distortion && static_cast<int>(pairs.size()) >= kMinDistortionStars, &fitted) ||
          !FitInverse(&fitted))
        return false;
    }
    s = fitted;
    rms = Residuals(pairs, s, &distances);
    radius = pass == 0 ? kSecondRadiusPixels : std::max(kRadiusFloorPixels, kRadiusPerRms * rms / scale);
  }
  solution->referenceSky[0] = s.referenceSky[0];
  solution->referenceSky[1] = s.referenceSky[1];
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) solution->cd[i][j] = s.cd[i][j];
  for (int p = 0; p < 3; ++p)
    for (int q = 0; q < 3; ++q)
      solution->a[p][q] = s.a[p][q], solution->b[p][q] = s.b[p][q], solution->ap[p][q] = s.ap[p][q],
      solution->bp[p][q] = s.bp[p][q];
  solution->matchedStars = static_cast<int>(pairs.size());
  solution->rmsArcsec = rms;
  return true;
}

}  // namespace quillet
