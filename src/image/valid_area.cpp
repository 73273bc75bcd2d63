// Rows of the valid area; see valid_area.h.
#include "image/valid_area.h"

#include <algorithm>
#include <cmath>

namespace quillet {
namespace {

// Narrows the real interval [*low, *high) of columns i to those with
// 0 <= a i + b < limit.
void NarrowTo(double a, double b, double limit, double* low, double* high) {
  if (a == 0.0) {
    if (!(b >= 0.0 && b < limit)) *high = *low;
    return;
  }
  const double atZero = -b / a, atLimit = (limit - b) / a;
  // With a > 0 the columns run from atZero (included) to atLimit (excluded);
  // with a < 0 from atLimit (excluded) to atZero (included).
  if (a > 0) {
    *low = std::max(*low, atZero);
    *high = std::min(*high, atLimit);
  } else {
    *low = std::max(*low, std::nextafter(atLimit, INFINITY));
    *high = std::min(*high, std::nextafter(atZero, INFINITY));
  }
}

// The columns of `row` within one piece; false when none.
bool PieceSpan(const ValidPiece& piece, int32_t row, int32_t columns, ValidSpan* span) {
  double low = 0.0, high = columns;
  for (int axis = 0; axis < 2; ++axis)
    NarrowTo(piece.map[axis][0], piece.map[axis][1] * row + piece.map[axis][2] - piece.low[axis],
             piece.high[axis] - piece.low[axis], &low, &high);
  if (!(low < high)) return false;
  const int32_t first = static_cast<int32_t>(std::ceil(low));
  const int32_t end = static_cast<int32_t>(std::ceil(high));
  if (first >= end) return false;
  *span = {first, end};
  return true;
}

}  // namespace

int ValidSpansOfRow(const ValidArea* area, int32_t row, int32_t columns, ValidSpan spans[kMaxValidPieces]) {
  if (!area || area->pieces == 0) {
    spans[0] = {0, columns};
    return columns > 0 ? 1 : 0;
  }
  ValidSpan found[kMaxValidPieces];
  int count = 0;
  for (int i = 0; i < area->pieces && i < kMaxValidPieces; ++i)
    if (PieceSpan(area->piece[i], row, columns, &found[count])) ++count;
  std::sort(found, found + count, [](const ValidSpan& a, const ValidSpan& b) { return a.first < b.first; });
  int merged = 0;
  for (int i = 0; i < count; ++i) {
    if (merged > 0 && found[i].first <= spans[merged - 1].end)
      spans[merged - 1].end = std::max(spans[merged - 1].end, found[i].end);
    else
      spans[merged++] = found[i];
  }
  return merged;
}

}  // namespace quillet
