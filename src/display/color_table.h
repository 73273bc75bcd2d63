// The ten colour tables through which the index path's pixels are shown.
//
// A colour table is 256 entries; each table is built from straight ramps over
// index ranges, computed in integers and stored modulo 256.  Where two ranges
// share an end index both give the same entry.
#pragma once

#include <cstdint>

#include "display/display_bitmap.h"

namespace quillet {

// Entry `index` (0..255) of table `table` (1..10); returns 1, or 0 when either
// number is out of range (outputs untouched).
int GetColorTableEntry(int16_t table, int index, int* red, int* green, int* blue);

// Writes all 256 entries of `table` into the palette of an 8-bit bitmap; returns 1.
// Returns 0 and leaves the palette as it was when the bitmap is not 8-bit or the
// table number is outside 1..10.
int FillColorTable(DisplayBitmap* bitmap, int16_t table);

}  // namespace quillet
