// The colour filter array of a one-shot-colour camera: which colour each raw
// sample saw.  A raw frame says so in its header with BAYERPAT (the 2 x 2 tile
// starting at the first stored row and column) and, where the frame was cut
// from a larger one, XBAYROFF/YBAYROFF (the columns and rows by which the tile
// is shifted; only their parity matters).
//
// Invariant: colours are 0 red, 1 green, 2 blue, the plane order of an RGB image.
#pragma once

#include <cstdint>

#include "image/fits_image.h"

namespace quillet {

enum BayerPattern : int16_t {
  BAYER_NONE = 0,
  BAYER_RGGB = 1,
  BAYER_BGGR = 2,
  BAYER_GRBG = 3,
  BAYER_GBRG = 4,
};

enum BayerColor : int16_t { BAYER_RED = 0, BAYER_GREEN = 1, BAYER_BLUE = 2 };

// The pattern a name (as BAYERPAT or an option writes it, any case) stands for, or BAYER_NONE.
BayerPattern FindBayerPattern(const char* name);
// "RGGB" ... ; "" for BAYER_NONE.
const char* BayerPatternName(BayerPattern pattern);
// The pattern seen from `columns` columns right and `rows` rows down: an odd
// count swaps the tile's columns or rows.
BayerPattern ShiftBayerPattern(BayerPattern pattern, int64_t columns, int64_t rows);
// The header's BAYERPAT shifted by XBAYROFF/YBAYROFF, or BAYER_NONE when it has
// no BAYERPAT or one the program doesn't know.
BayerPattern ReadBayerPattern(FITSHeader header);
// The colour of the sample at (row, column) under `pattern` (not BAYER_NONE).
BayerColor BayerColorAt(BayerPattern pattern, int32_t row, int32_t column);

}  // namespace quillet
