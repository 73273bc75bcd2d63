// Debayering raw colour frames; see debayer.h.
//
// VNG's neighbourhoods are worked out once per call from the pattern: for each of
// the four places in the 2 x 2 tile and each direction, which samples estimate
// each colour; the gradients' sample pairs are the same everywhere, since pairs
// two pixels apart along a direction always share a colour.
#include "process/debayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "process/frame_header.h"
#include "process/row_bands.h"

namespace quillet {
namespace {

struct MethodRow {
  DebayerMethod method;
  const char* name;
};
constexpr MethodRow kMethods[] = {{DEBAYER_BILINEAR, "bilinear"}, {DEBAYER_VNG, "vng"}};

struct Offset {
  int32_t row, column;
};

// The eight directions: north, north-east, east, ... ; cardinal ones are even.
constexpr Offset kDirections[8] = {{-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}};
constexpr double kLeastWeight = 1.5, kSpreadWeight = 0.5;

// One term of a gradient: |sample(centre + midpoint - v) - sample(centre + midpoint + v)| x weight.
struct GradientTerm {
  Offset midpoint;
  double weight;
};

// A cardinal direction's terms: midpoints on the axis (the pixel and its neighbour
// in that direction) weigh 1, those beside the axis 1/2; a diagonal's: the axis
// and the two pixels next to both the pixel and its diagonal neighbour.
int GradientTerms(Offset v, GradientTerm terms[6]) {
  if (v.row == 0 || v.column == 0) {
    const Offset u = {v.column, v.row};  // perpendicular
    terms[0] = {{0, 0}, 1.0};
    terms[1] = {v, 1.0};
    terms[2] = {u, 0.5};
    terms[3] = {{-u.row, -u.column}, 0.5};
    terms[4] = {{v.row + u.row, v.column + u.column}, 0.5};
    terms[5] = {{v.row - u.row, v.column - u.column}, 0.5};
    return 6;
  }
  terms[0] = {{0, 0}, 1.0};
  terms[1] = {v, 1.0};
  terms[2] = {{v.row, 0}, 1.0};
  terms[3] = {{0, v.column}, 1.0};
  return 4;
}

// The samples of one colour nearest to the neighbour in one direction.
struct Estimate {
  Offset offsets[4];
  int count;
};

// For a pixel at tile place (row, column parity) and a direction: per colour, the
// samples of the 3 x 3 block around the neighbour that lie nearest to it.
void FindEstimates(BayerPattern pattern, int32_t row, int32_t column, Offset v, Estimate estimates[3]) {
  int best[3] = {99, 99, 99};
  for (Estimate* e = estimates; e < estimates + 3; ++e) e->count = 0;
  for (int32_t dr = -1; dr <= 1; ++dr)
    for (int32_t dc = -1; dc <= 1; ++dc) {
      const Offset at = {v.row + dr, v.column + dc};
      const int colour = BayerColorAt(pattern, row + at.row + 2, column + at.column + 2);
      const int distance = dr * dr + dc * dc;
      if (distance < best[colour]) {
        best[colour] = distance;
        estimates[colour].count = 0;
      }
      if (distance == best[colour]) estimates[colour].offsets[estimates[colour].count++] = at;
    }
}

struct VngTables {
  GradientTerm terms[8][6];
  int termCount[8];
  Estimate estimates[2][2][8][3];  // [row parity][column parity][direction][colour]
};

void BuildVngTables(BayerPattern pattern, VngTables* tables) {
  for (int d = 0; d < 8; ++d) {
    tables->termCount[d] = GradientTerms(kDirections[d], tables->terms[d]);
    for (int pr = 0; pr < 2; ++pr)
      for (int pc = 0; pc < 2; ++pc) FindEstimates(pattern, pr, pc, kDirections[d], tables->estimates[pr][pc][d]);
  }
}

double MeanAt(const float* const* rows, int32_t r, int32_t c, const Estimate& e) {
  double sum = 0.0;
  for (int i = 0; i < e.count; ++i) sum += rows[r + e.offsets[i].row][c + e.offsets[i].column];
  return sum / e.count;
}

void BilinearRow(const FITSImage* raw, BayerPattern pattern, FITSImage* rgb, int32_t r) {
  const float* const* in = raw->data[0];
  const int32_t columns = raw->naxis1;
  for (int32_t c = 1; c + 1 < columns; ++c) {
    const int own = BayerColorAt(pattern, r, c);
    const double v = in[r][c];
    const double across = (double{in[r][c - 1]} + in[r][c + 1]) * 0.5;
    const double upDown = (double{in[r - 1][c]} + in[r + 1][c]) * 0.5;
    double values[3];
    values[own] = v;
    if (own == BAYER_GREEN) {
      values[BayerColorAt(pattern, r, c + 1)] = across;
      values[BayerColorAt(pattern, r + 1, c)] = upDown;
    } else {
      values[BAYER_GREEN] = (across + upDown) * 0.5;
      values[2 - own] = (double{in[r - 1][c - 1]} + in[r - 1][c + 1] + in[r + 1][c - 1] + in[r + 1][c + 1]) * 0.25;
    }
    for (int p = 0; p < 3; ++p) rgb->data[p][r][c] = static_cast<float>(values[p]);
  }
  for (int p = 0; p < 3; ++p) {
    rgb->data[p][r][0] = rgb->data[p][r][1];
    rgb->data[p][r][columns - 1] = rgb->data[p][r][columns - 2];
  }
}

void VngRow(const FITSImage* raw, BayerPattern pattern, const VngTables& tables, FITSImage* rgb, int32_t r) {
  const float* const* in = raw->data[0];
  for (int32_t c = 2; c + 2 < raw->naxis1; ++c) {
    double gradients[8];
    for (int d = 0; d < 8; ++d) {
      const Offset v = kDirections[d];
      double sum = 0.0;
      for (int t = 0; t < tables.termCount[d]; ++t) {
        const Offset m = tables.terms[d][t].midpoint;
        sum += tables.terms[d][t].weight *
               std::fabs(double{in[r + m.row - v.row][c + m.column - v.column]} - in[r + m.row + v.row][c + m.column + v.column]);
      }
      gradients[d] = sum;
    }
    const double least = *std::min_element(gradients, gradients + 8);
    const double greatest = *std::max_element(gradients, gradients + 8);
    const double threshold = kLeastWeight * least + kSpreadWeight * (greatest - least);
    const int own = BayerColorAt(pattern, r, c);
    double sums[3] = {0.0, 0.0, 0.0};
    int chosen = 0;
    for (int d = 0; d < 8; ++d) {
      if (gradients[d] > threshold) continue;
      const Estimate* estimates = tables.estimates[r & 1][c & 1][d];
      for (int k = 0; k < 3; ++k) sums[k] += MeanAt(in, r, c, estimates[k]);
      ++chosen;
    }
    const double v = in[r][c];
    for (int k = 0; k < 3; ++k)
      rgb->data[k][r][c] = static_cast<float>(k == own ? v : v + (sums[k] - sums[own]) / chosen);
  }
}

}  // namespace

DebayerMethod FindDebayerMethod(const char* name) {
  for (const MethodRow& row : kMethods)
    if (std::strcmp(row.name, name) == 0) return row.method;
  return static_cast<DebayerMethod>(0);
}

const char* DebayerMethodName(DebayerMethod method) {
  for (const MethodRow& row : kMethods)
    if (row.method == method) return row.name;
  return "";
}

bool DebayerSamples(const FITSImage* raw, BayerPattern pattern, DebayerMethod method, FITSImage* rgb) {
  const int32_t rows = raw->naxis2, columns = raw->naxis1;
  if (pattern == BAYER_NONE || rows < kMinDebayerSize || columns < kMinDebayerSize) return false;
  VngTables tables;
  if (method == DEBAYER_VNG) BuildVngTables(pattern, &tables);
  SplitRows(SampleCount(columns, rows, 3), rows - 2, [&](int32_t first, int32_t last) {
    for (int32_t r = first + 1; r < last + 1; ++r) {
      BilinearRow(raw, pattern, rgb, r);
      if (method == DEBAYER_VNG && r >= 2 && r + 2 < rows) VngRow(raw, pattern, tables, rgb, r);
    }
  });
  for (int p = 0; p < 3; ++p) {
    std::memcpy(rgb->data[p][0], rgb->data[p][1], sizeof(float) * columns);
    std::memcpy(rgb->data[p][rows - 1], rgb->data[p][rows - 2], sizeof(float) * columns);
  }
  return true;
}

FITSImage* DebayerFrame(const FITSImage* raw, BayerPattern pattern, DebayerMethod method) {
  if (pattern == BAYER_NONE || raw->naxis1 < kMinDebayerSize || raw->naxis2 < kMinDebayerSize) return nullptr;
  FITSImage* rgb = NewFloatFrameFrom(raw, 3);
  if (!rgb) return nullptr;
  for (const char* keyword : {"BAYERPAT", "XBAYROFF", "YBAYROFF"}) RemoveFITSKeyword(rgb->header, keyword);
  char history[80];
  std::snprintf(history, sizeof history, "debayered: %s, %s", BayerPatternName(pattern), DebayerMethodName(method));
  DebayerSamples(raw, pattern, method, rgb);
  if (!AddHeaderHistory(&rgb->header, history)) {
    FreeFITSImage(rgb);
    return nullptr;
  }
  return rgb;
}

}  // namespace quillet
