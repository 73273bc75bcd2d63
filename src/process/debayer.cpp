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
#include <vector>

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
  double share;  // 1 / count: the mean is a sum times this, without a division per pixel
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
  for (Estimate* e = estimates; e < estimates + 3; ++e) e->share = 1.0 / e->count;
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

// The tile's colours, looked up once per call instead of per pixel.
struct Tile {
  int colour[2][2];
  explicit Tile(BayerPattern pattern) {
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 2; ++c) colour[r][c] = BayerColorAt(pattern, r, c);
  }
};

// One pixel of a row whose own colour is green: the colours of its horizontal
// and vertical neighbours are `across` and `upDown`.
inline void BilinearGreen(const float* up, const float* row, const float* down, int32_t c, int across, int upDown,
                          float* const out[3]) {
  out[BAYER_GREEN][c] = row[c];
  out[across][c] = static_cast<float>((double{row[c - 1]} + row[c + 1]) * 0.5);
  out[upDown][c] = static_cast<float>((double{up[c]} + down[c]) * 0.5);
}

// One red or blue pixel: green from its four sides, the other colour from its diagonals.
inline void BilinearRedBlue(const float* up, const float* row, const float* down, int32_t c, int own,
                            float* const out[3]) {
  out[own][c] = row[c];
  const double across = (double{row[c - 1]} + row[c + 1]) * 0.5, upDown = (double{up[c]} + down[c]) * 0.5;
  out[BAYER_GREEN][c] = static_cast<float>((across + upDown) * 0.5);
  out[2 - own][c] = static_cast<float>((double{up[c - 1]} + up[c + 1] + down[c - 1] + down[c + 1]) * 0.25);
}

void BilinearRow(const FITSImage* raw, const Tile& tile, FITSImage* rgb, int32_t r) {
  const float *up = raw->data[0][r - 1], *row = raw->data[0][r], *down = raw->data[0][r + 1];
  float* const out[3] = {rgb->data[0][r], rgb->data[1][r], rgb->data[2][r]};
  const int32_t columns = raw->naxis1;
  const int* colours = tile.colour[r & 1];
  const int* below = tile.colour[(r + 1) & 1];
  // Each parity of column has one role along the row, so the loop does not branch per pixel.
  for (int parity = 0; parity < 2; ++parity) {
    const int32_t first = parity == 1 ? 1 : 2;
    const int own = colours[parity];
    if (own == BAYER_GREEN) {
      const int across = colours[1 - parity], upDown = below[parity];
      for (int32_t c = first; c + 1 < columns; c += 2) BilinearGreen(up, row, down, c, across, upDown, out);
    } else {
      for (int32_t c = first; c + 1 < columns; c += 2) BilinearRedBlue(up, row, down, c, own, out);
    }
  }
  for (int p = 0; p < 3; ++p) {
    out[p][0] = out[p][1];
    out[p][columns - 1] = out[p][columns - 2];
  }
}

// The absolute differences two pixels apart along each of the four axes
// (vertical, rising diagonal, horizontal, falling diagonal: a direction and its
// opposite share one), centred on each pixel of rows r-1..r+1: every gradient
// term is one of them, so they are worked out once per row in loops without
// branches instead of once per term.
void FindDifferences(const float* const* in, int32_t r, int32_t columns, double* differences) {
  for (int axis = 0; axis < 4; ++axis) {
    const Offset v = kDirections[axis];
    for (int32_t j = -1; j <= 1; ++j) {
      const float* before = in[r + j - v.row] - v.column;
      const float* after = in[r + j + v.row] + v.column;
      double* out = differences + (axis * 3 + j + 1) * static_cast<std::size_t>(columns);
      for (int32_t c = 1; c + 1 < columns; ++c) out[c] = std::fabs(double{before[c]} - after[c]);
    }
  }
}

void VngRow(const FITSImage* raw, const Tile& tile, const VngTables& tables, FITSImage* rgb, int32_t r,
            double* differences) {
  const float* const* in = raw->data[0];
  const int32_t columns = raw->naxis1;
  FindDifferences(in, r, columns, differences);
  const auto difference = [&](int axis, Offset m, int32_t c) {
    return differences[(axis * 3 + m.row + 1) * static_cast<std::size_t>(columns) + c + m.column];
  };
  const float* rows[5] = {in[r - 2], in[r - 1], in[r], in[r + 1], in[r + 2]};
  const auto at = [&rows](int32_t row, int32_t column) { return double{rows[row + 2][column]}; };
  for (int32_t c = 2; c + 2 < raw->naxis1; ++c) {
    double gradients[8];
    for (int d = 0; d < 8; ++d) {
      double sum = 0.0;
      for (int t = 0; t < tables.termCount[d]; ++t)
        sum += tables.terms[d][t].weight * difference(d % 4, tables.terms[d][t].midpoint, c);
      gradients[d] = sum;
    }
    double least = gradients[0], greatest = gradients[0];
    for (int d = 1; d < 8; ++d) {
      least = std::min(least, gradients[d]);
      greatest = std::max(greatest, gradients[d]);
    }
    const double threshold = kLeastWeight * least + kSpreadWeight * (greatest - least);
    const int own = tile.colour[r & 1][c & 1];
    double sums[3] = {0.0, 0.0, 0.0};
    int chosen = 0;
    for (int d = 0; d < 8; ++d) {
      if (gradients[d] > threshold) continue;
      const Estimate* estimates = tables.estimates[r & 1][c & 1][d];
      for (int k = 0; k < 3; ++k) {
        const Estimate& e = estimates[k];
        double sum = 0.0;
        for (int i = 0; i < e.count; ++i) sum += at(e.offsets[i].row, c + e.offsets[i].column);
        sums[k] += sum * e.share;
      }
      ++chosen;
    }
    const double v = rows[2][c];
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
  const Tile tile(pattern);
  SplitRows(SampleCount(columns, rows, 3), rows - 2, [&](int32_t first, int32_t last) {
    std::vector<double> differences(method == DEBAYER_VNG ? 12 * static_cast<std::size_t>(columns) : 0);
    for (int32_t r = first + 1; r < last + 1; ++r) {
      BilinearRow(raw, tile, rgb, r);
      if (method == DEBAYER_VNG && r >= 2 && r + 2 < rows) VngRow(raw, tile, tables, rgb, r, differences.data());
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
