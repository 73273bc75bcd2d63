// The valid area of a sample set: the part of the picture that holds samples of
// the sky, as opposed to the zeros that a geometric step (a rotation, a shift,
// an alignment, a mosaic's canvas) filled in where it had nothing to read.  The
// automatic display range looks only there, so that filled borders can't pull it
// down.
//
// Invariants:
// - No pieces means the whole picture is valid (every sample set starts so).
// - Otherwise the valid points are those of the union of the pieces; a piece
//   holds the image points (column, row) whose position map · (column, row, 1)
//   lies within low <= (x, y) < high: the frame that a step read its samples
//   from, in that frame's own coordinates.  A step that reads through a lookup
//   that truncates (as every geometric step does) thus marks exactly the
//   samples it read from inside its source; a later step that reads between
//   whole samples narrows the frame by what the truncation can move a position,
//   so that no filled sample counts as valid (a thin band of valid ones may be
//   left out instead).
// - At most kMaxValidPieces pieces are kept; a mosaic of more drops the last
//   ones (their samples then count as filled).
#pragma once

#include <cstdint>

namespace quillet {

constexpr int kMaxValidPieces = 8;

struct ValidPiece {
  double map[2][3];  // frame x = map[0] · (column, row, 1), frame y = map[1] · (column, row, 1)
  double low[2], high[2];
};

struct ValidArea {
  int32_t pieces;  // 0: the whole picture
  ValidPiece piece[kMaxValidPieces];
};

// Columns [first, end) of one row that lie in the valid area, as at most
// kMaxValidPieces ascending spans that do not overlap; the count.  A whole
// picture gives one span of every column.
struct ValidSpan {
  int32_t first, end;
};
int ValidSpansOfRow(const ValidArea* area, int32_t row, int32_t columns, ValidSpan spans[kMaxValidPieces]);

}  // namespace quillet
