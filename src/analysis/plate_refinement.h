// Refitting a plate solution on every catalogue star of the field.
//
// The engine confirms a solution with a handful of stars and fits its distortion
// to those alone; with few of them the second-order terms can bend the edges of
// the frame by pixels.  Here the catalogue stars of all installed index files
// within the field are paired with the image's stars through the engine's
// solution, and CRVAL, CD and the SIP terms are fitted to all pairs by least
// squares, a few times over with a shrinking pairing radius.
//
// Invariants:
// - CRPIX stays where it is; the tangent point (CRVAL) moves so that the fit's
//   constant term vanishes.
// - The distortion terms are fitted only when enough pairs constrain them
//   (kMinDistortionStars); with fewer the solution is a plain TAN projection.
// - Each image star and each catalogue star belongs to at most one pair.
#pragma once

#include <string>
#include <vector>

#include "analysis/child_process.h"
#include "analysis/plate_solution.h"
#include "analysis/star_matching.h"

namespace quillet {

struct CatalogueStar {
  double ra, dec;  // degrees
};

// The fewest pairs a refit uses, and the fewest that fit the distortion terms.
constexpr int kMinRefitStars = 6;
constexpr int kMinDistortionStars = 12;

// The catalogue stars within `radius` degrees of (ra, dec) in the given index
// files, listed by astrometry.net's query-starkd program (`query`), each star
// once however many index files hold it.
std::vector<CatalogueStar> QueryCatalogueStars(const std::string& query, const std::vector<std::string>& indexFiles,
                                               double ra, double dec, double radius, const KeepGoing& keepGoing);

// Refits the solution on the pairs of image stars (image points) and catalogue
// stars; sets matchedStars and rmsArcsec.  False, with *solution unchanged, when
// fewer than kMinRefitStars pairs are found.
bool RefinePlateSolution(const std::vector<StarPosition>& stars, const std::vector<CatalogueStar>& catalogue,
                         PlateSolution* solution);

}  // namespace quillet
