// The colour filter array's tiles; see bayer_pattern.h.
#include "process/bayer_pattern.h"

#include <cctype>
#include <cstring>

#include "process/frame_header.h"

namespace quillet {
namespace {

// Each pattern's tile, row by row, and the patterns its column and row swaps give.
struct PatternRow {
  BayerPattern pattern;
  const char* name;
  BayerColor tile[2][2];
  BayerPattern columnsSwapped, rowsSwapped;
};

constexpr PatternRow kPatterns[] = {
    {BAYER_RGGB, "RGGB", {{BAYER_RED, BAYER_GREEN}, {BAYER_GREEN, BAYER_BLUE}}, BAYER_GRBG, BAYER_GBRG},
    {BAYER_BGGR, "BGGR", {{BAYER_BLUE, BAYER_GREEN}, {BAYER_GREEN, BAYER_RED}}, BAYER_GBRG, BAYER_GRBG},
    {BAYER_GRBG, "GRBG", {{BAYER_GREEN, BAYER_RED}, {BAYER_BLUE, BAYER_GREEN}}, BAYER_RGGB, BAYER_BGGR},
    {BAYER_GBRG, "GBRG", {{BAYER_GREEN, BAYER_BLUE}, {BAYER_RED, BAYER_GREEN}}, BAYER_BGGR, BAYER_RGGB},
};

const PatternRow* RowOf(BayerPattern pattern) {
  for (const PatternRow& row : kPatterns)
    if (row.pattern == pattern) return &row;
  return nullptr;
}

}  // namespace

BayerPattern FindBayerPattern(const char* name) {
  for (const PatternRow& row : kPatterns) {
    bool same = std::strlen(name) == 4;
    for (int i = 0; same && i < 4; ++i) same = std::toupper(static_cast<unsigned char>(name[i])) == row.name[i];
    if (same) return row.pattern;
  }
  return BAYER_NONE;
}

const char* BayerPatternName(BayerPattern pattern) {
  const PatternRow* row = RowOf(pattern);
  return row ? row->name : "";
}

BayerPattern ShiftBayerPattern(BayerPattern pattern, int64_t columns, int64_t rows) {
  const PatternRow* row = RowOf(pattern);
  if (!row) return BAYER_NONE;
  if (columns % 2 != 0) row = RowOf(row->columnsSwapped);
  if (rows % 2 != 0) row = RowOf(row->rowsSwapped);
  return row->pattern;
}

BayerPattern ReadBayerPattern(FITSHeader header) {
  char name[kFITSCardLength + 1];
  if (!FindHeaderString(header, "BAYERPAT", name, sizeof name)) return BAYER_NONE;
  double x = 0.0, y = 0.0;
  FindHeaderReal(header, "XBAYROFF", &x);
  FindHeaderReal(header, "YBAYROFF", &y);
  return ShiftBayerPattern(FindBayerPattern(name), static_cast<int64_t>(x), static_cast<int64_t>(y));
}

BayerColor BayerColorAt(BayerPattern pattern, int32_t row, int32_t column) {
  return RowOf(pattern)->tile[row & 1][column & 1];
}

}  // namespace quillet
