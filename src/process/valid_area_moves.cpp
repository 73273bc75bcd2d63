// Moving valid areas with the samples; see valid_area_moves.h.
#include "process/valid_area_moves.h"

#include <algorithm>
#include <cmath>

namespace quillet {
namespace {

// True when every result sample reads a whole source position.
bool IsWholeMap(const PixelMap& map) {
  for (int i = 0; i < 2; ++i)
    for (double value : {map.matrix[i][0], map.matrix[i][1], map.offset[i]})
      if (value != std::floor(value)) return false;
  return true;
}

// The pieces of `source` seen through the map, appended to *area.
void AppendMoved(const FITSImage* source, const PixelMap& map, ValidArea* area) {
  const ValidArea& from = source->valid;
  const double (*a)[2] = map.matrix;
  if (from.pieces == 0) {
    if (area->pieces >= kMaxValidPieces) return;
    ValidPiece& piece = area->piece[area->pieces++];
    for (int i = 0; i < 2; ++i) {
      piece.map[i][0] = a[i][0];
      piece.map[i][1] = a[i][1];
      piece.map[i][2] = map.offset[i];
    }
    piece.low[0] = piece.low[1] = 0.0;
    piece.high[0] = source->naxis1;
    piece.high[1] = source->naxis2;
    return;
  }
  // A step that reads between whole samples reads the sample a truncation
  // away: up to a pixel lower on each source axis, which moves the frame
  // position by up to the piece's own steps per pixel.
  const bool between = !IsWholeMap(map);
  for (int k = 0; k < from.pieces && area->pieces < kMaxValidPieces; ++k) {
    const ValidPiece& old = from.piece[k];
    ValidPiece& piece = area->piece[area->pieces++];
    // frame = M (A p + b) + t
    for (int i = 0; i < 2; ++i) {
      piece.map[i][0] = old.map[i][0] * a[0][0] + old.map[i][1] * a[1][0];
      piece.map[i][1] = old.map[i][0] * a[0][1] + old.map[i][1] * a[1][1];
      piece.map[i][2] = old.map[i][0] * map.offset[0] + old.map[i][1] * map.offset[1] + old.map[i][2];
    }
    for (int i = 0; i < 2; ++i) {
      piece.low[i] = old.low[i];
      piece.high[i] = old.high[i];
      if (!between) continue;
      for (int j = 0; j < 2; ++j) {
        piece.low[i] += std::max(0.0, old.map[i][j]);
        piece.high[i] -= std::max(0.0, -old.map[i][j]);
      }
    }
  }
}

bool Contains(const ValidPiece& piece, double x, double y) {
  const double u = piece.map[0][0] * x + piece.map[0][1] * y + piece.map[0][2];
  const double v = piece.map[1][0] * x + piece.map[1][1] * y + piece.map[1][2];
  return u >= piece.low[0] && v >= piece.low[1] && u < piece.high[0] && v < piece.high[1];
}

// A piece holding the centres of all four corner samples holds every sample,
// since a piece is convex.
void DropIfWhole(const FITSImage* target, ValidArea* area) {
  const double right = target->naxis1 - 1.0, bottom = target->naxis2 - 1.0;
  for (int k = 0; k < area->pieces; ++k) {
    const ValidPiece& piece = area->piece[k];
    if (Contains(piece, 0, 0) && Contains(piece, right, 0) && Contains(piece, 0, bottom) &&
        Contains(piece, right, bottom)) {
      area->pieces = 0;
      return;
    }
  }
}

}  // namespace

void MoveValidArea(const FITSImage* source, FITSImage* target, const PixelMap& map) {
  ValidArea area{};
  AppendMoved(source, map, &area);
  DropIfWhole(target, &area);
  target->valid = area;
}

void CombineValidAreas(const FITSImage* b, const PixelMap& bMap, const FITSImage* a, const PixelMap& aMap,
                       FITSImage* target) {
  ValidArea area{};
  AppendMoved(b, bMap, &area);
  AppendMoved(a, aMap, &area);
  DropIfWhole(target, &area);
  target->valid = area;
}

}  // namespace quillet
