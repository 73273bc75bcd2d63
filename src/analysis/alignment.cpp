// Fitting the alignment matrix from equally named objects; see alignment.h.
#include "analysis/alignment.h"

#include <cmath>
#include <cstring>

#include "analysis/linear_solver.h"
#include "analysis/star_matching.h"
#include "image/image_object.h"

namespace quillet {
namespace {

struct PairSums {
  double normal[3][3] = {};    // N: sums of u[i] * u[j], u = (x, y, 1) in the source
  double right[3][2] = {};     // R: sums of u[i] * v[k], v = (x, y) in the target
  double offset[2] = {};       // sums of the target minus source positions
  int pairs = 0;
};

double CentreX(const ImageObject* object) { return GetObjectValue(object, SLOT_CENTER_X); }
double CentreY(const ImageObject* object) { return GetObjectValue(object, SLOT_CENTER_Y); }

template <typename Visit>
void ForEachPair(const Image* source, const Image* target, Visit visit) {
  for (const ImageObject* s = source->objects; s; s = GetNextObject(s))
    for (const ImageObject* t = target->objects; t; t = GetNextObject(t))
      if (std::strcmp(GetObjectName(s), GetObjectName(t)) == 0) visit(s, t);
}

PairSums SumPairs(const Image* source, const Image* target) {
  PairSums sums;
  ForEachPair(source, target, [&](const ImageObject* s, const ImageObject* t) {
    const double u[3] = {CentreX(s), CentreY(s), 1.0};
    const double v[2] = {CentreX(t), CentreY(t)};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) sums.normal[i][j] += u[i] * u[j];
      for (int k = 0; k < 2; ++k) sums.right[i][k] += u[i] * v[k];
    }
    sums.offset[0] += v[0] - u[0];
    sums.offset[1] += v[1] - u[1];
    ++sums.pairs;
  });
  return sums;
}

double ResidualRms(const Image* source, const Image* target, const double m[3][2]) {
  double squares = 0.0;
  int count = 0;
  ForEachPair(source, target, [&](const ImageObject* s, const ImageObject* t) {
    double x, y;
    MapPoint(m, CentreX(s), CentreY(s), &x, &y);
    const double dx = x - CentreX(t), dy = y - CentreY(t);
    squares += dx * dx + dy * dy;
    ++count;
  });
  return count > 0 ? std::sqrt(squares / count) : 0.0;
}

}  // namespace

AlignmentStatus FitAlignment(const Image* source, const Image* target, AlignmentFit* fit) {
  PairSums sums = SumPairs(source, target);
  fit->pairs = sums.pairs;
  if (sums.pairs == 0) return ALIGNMENT_NO_PAIRS;
  double m[3][2] = {{1.0, 0.0}, {0.0, 1.0}, {0.0, 0.0}};
  if (sums.pairs < 3) {
    // Too few pairs for an affine map: a plain offset, averaged so that every
    // pair counts and not only the last one found.
    m[2][0] = sums.offset[0] / sums.pairs;
    m[2][1] = sums.offset[1] / sums.pairs;
  } else {
    if (!SolveLinearSystem(&sums.normal[0][0], 3, &sums.right[0][0], 2)) return ALIGNMENT_SINGULAR;
    std::memcpy(m, sums.right, sizeof m);
  }
  std::memcpy(fit->matrix, m, sizeof m);
  fit->rmsPixels = ResidualRms(source, target, m);
  return ALIGNMENT_FITTED;
}

AlignmentStatus RegisterImages(const Image* source, const Image* target, AlignmentFit* fit, bool* automatic) {
  AlignmentFit named;
  const AlignmentStatus status = FitAlignment(source, target, &named);
  *automatic = false;
  if (status == ALIGNMENT_FITTED && named.pairs >= 3 && named.rmsPixels <= kTrustedNamedFitPixels) {
    *fit = named;
    return status;
  }
  StarMatch match;
  if (MatchImages(source, target, &match)) {
    std::memcpy(fit->matrix, match.matrix, sizeof fit->matrix);
    fit->pairs = match.pairs;
    fit->rmsPixels = match.rmsPixels;
    *automatic = true;
    return ALIGNMENT_FITTED;
  }
  if (status == ALIGNMENT_FITTED) *fit = named;
  else fit->pairs = named.pairs;
  return status;
}

}  // namespace quillet
