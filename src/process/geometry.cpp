// Geometry kernels; see geometry.h.  Shift and Scale move whole rows and columns,
// so the source column (and row) of every target position is worked out once
// into a map and the rows are then filled by gathering through it.  Flips only
// stream samples, so they run as fast as memory moves them: a vertical flip
// copies whole rows, a horizontal one reverses a register's width of samples at
// a time with the widest vector instructions the processor has; both split the
// rows between threads (see row_bands.h).
#include "process/geometry.h"
#include "base/vector_level.h"
#include "process/row_bands.h"
#include "process/valid_area_moves.h"
#include "process/world_coordinates.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace quillet {
namespace {

// The program's degree factor: a little larger than pi/180, so that cosines and
// sines of arbitrary angles are those the program has always used.
constexpr double kRadiansPerDegree = 0.017453292520882225;

// Source index of a real position along an axis of `length`, or -1 outside (the
// lookup's truncation and bounds, for one axis).
int32_t IndexAt(double position, int32_t length) {
  if (!(position >= 0.0 && position < length)) return -1;
  return static_cast<int32_t>(position);
}

// A shift position brought back once into the axis when wrapping.
double WrapOnce(double position, int32_t length) {
  if (position < 0) position += length;
  if (position >= length) position -= length;
  return position;
}

// target row = source row gathered through the column map (-1 reads 0.0); a
// missing source row fills zeros.
void GatherRow(const float* source, const int32_t* columnOf, float* target, int32_t columns) {
  if (!source) {
    std::fill(target, target + columns, 0.0f);
    return;
  }
  for (int32_t k = 0; k < columns; ++k) target[k] = columnOf[k] < 0 ? 0.0f : source[columnOf[k]];
}

void GatherPlane(SamplePlane source, SamplePlane target, const std::vector<int32_t>& rowOf,
                 const std::vector<int32_t>& columnOf) {
  const int32_t columns = static_cast<int32_t>(columnOf.size());
  for (std::size_t j = 0; j < rowOf.size(); ++j)
    GatherRow(rowOf[j] < 0 ? nullptr : source[rowOf[j]], columnOf.data(), target[j], columns);
}

// The vector helpers below are always inlined, so no call passes a vector in
// registers whose convention would depend on the instruction set.
#pragma GCC diagnostic ignored "-Wpsabi"

// L floats, as many as a register of the level the copy is built for holds.
template <int L>
using Floats = typename VectorOf<float, L>::Type;

template <int L, int... I>
QUILLET_INLINE Floats<L> Reversed(Floats<L> samples, std::integer_sequence<int, I...>) {
  return __builtin_shufflevector(samples, samples, (L - 1 - I)...);
}

// to[k] = from[columns - 1 - k] for a row of `columns` samples.
template <int L>
QUILLET_INLINE void ReverseRowBody(const float* from, float* to, int32_t columns) {
  int32_t k = 0;
  for (; k + L <= columns; k += L) {
    Floats<L> samples;
    std::memcpy(&samples, from + columns - L - k, sizeof samples);
    samples = Reversed<L>(samples, std::make_integer_sequence<int, L>());
    std::memcpy(to + k, &samples, sizeof samples);
  }
  for (; k < columns; ++k) to[k] = from[columns - 1 - k];
}

void ReverseRowPlain(const float* from, float* to, int32_t columns) { ReverseRowBody<4>(from, to, columns); }

#if defined(__x86_64__)
__attribute__((target("avx2"))) void ReverseRowAVX2(const float* from, float* to, int32_t columns) {
  ReverseRowBody<8>(from, to, columns);
}

__attribute__((target("avx512f"))) void ReverseRowAVX512(const float* from, float* to, int32_t columns) {
  ReverseRowBody<16>(from, to, columns);
}
#endif

// An arbitrary rotation reads the source along slanted lines, which no cache
// prefetcher follows; so the target is walked in tiles whose source footprint
// stays in cache, the threads take bands of tile rows (from both ends), and the
// source lines a tile row will read a few rows later are asked for ahead of time.
// Within a tile row the source positions are worked out a vector of doubles at a
// time with the lookup's own operations (x cos + y sin, x sin - y cos, truncated
// toward zero), so every sample read is the one SampleAt reads.  Columns that
// surely fall outside the picture (about half of a frame turned by 30 degrees)
// are filled without working out their positions; in the few columns around the
// picture's edges an outside position reads a zero kept after the source rows,
// so the gather never branches.
constexpr int32_t kRotateTileRows = 32;
constexpr int32_t kRotateTileColumns = 64;
constexpr int32_t kRotateRowsAhead = 3;     // how far ahead source lines are asked for
constexpr int32_t kRotatePrefetchStep = 4;  // one request per this many positions

// The source row and column of target columns first..end-1 of target row j;
// an outside position gets row `rows` and column 0.
QUILLET_INLINE void SourcePositionsBody(const RotationFrame* frame, int32_t columns, int32_t rows, int32_t j,
                                        int32_t first, int32_t end, int32_t* rowOf, int32_t* columnOf) {
  const double c = frame->cosine, s = frame->sine;
  const double y = frame->maxY - j;
  const double ys = y * s, yc = y * c;
  const double width = columns, height = rows;
  for (int32_t i = first; i < end; ++i) {
    const double x = frame->minX + i;
    const double u = x * c + ys;
    const double v = x * s - yc;
    // Plain & and selects before the truncation keep the loop free of branches.
    const bool inside = (u >= 0.0) & (u < width) & (v >= 0.0) & (v < height);
    rowOf[i - first] = static_cast<int32_t>(inside ? v : height);
    columnOf[i - first] = static_cast<int32_t>(inside ? u : 0.0);
  }
}

// Target row j, columns first..end-1, of `Planes` planes at once, each source
// position loaded once for all of them; table[r * planes + p] is plane p's row r.
template <int Planes>
void GatherTileRow(const float* const* table, int32_t planes, const SamplePlane* target, int32_t j, int32_t first,
                   int32_t end, const int32_t* rowOf, const int32_t* columnOf) {
  float* to[Planes];
  for (int p = 0; p < Planes; ++p) to[p] = target[p][j] + first;
  for (int32_t k = 0; k < end - first; ++k) {
    const float* const* sources = table + int64_t{rowOf[k]} * planes;
    const int32_t column = columnOf[k];
    for (int p = 0; p < Planes; ++p) to[p][k] = sources[p][column];
  }
}

// Target columns first..end-1 of a row that may read inside the picture: a little
// more than the exact range, which the per-position test then settles, so every
// column outside it reads outside.
struct ColumnRange {
  int32_t first;
  int32_t end;
};

// Narrows [*low, *high) to the i with 0 <= a i + b < limit, less two columns
// either side for rounding; a slope too small to tell by leaves it as it is.
void NarrowToLinearRange(double a, double b, double limit, double* low, double* high) {
  if (std::fabs(a) < 1e-3) return;
  const double atZero = -b / a, atLimit = (limit - b) / a;
  *low = std::max(*low, std::min(atZero, atLimit) - 2.0);
  *high = std::min(*high, std::max(atZero, atLimit) + 2.0);
}

ColumnRange PossiblyInsideColumns(const RotationFrame* frame, int32_t columns, int32_t rows, int32_t j,
                                  int32_t newColumns) {
  const double c = frame->cosine, s = frame->sine, y = frame->maxY - j;
  double low = 0.0, high = newColumns;
  NarrowToLinearRange(c, frame->minX * c + y * s, columns, &low, &high);  // u = (minX + i) c + y s
  NarrowToLinearRange(s, frame->minX * s - y * c, rows, &low, &high);     // v = (minX + i) s - y c
  if (!(low < high)) return {0, 0};
  return {static_cast<int32_t>(std::floor(low)), static_cast<int32_t>(std::ceil(high))};
}

void SourcePositionsPlain(const RotationFrame* frame, int32_t columns, int32_t rows, int32_t j, int32_t first,
                          int32_t end, int32_t* rowOf, int32_t* columnOf) {
  SourcePositionsBody(frame, columns, rows, j, first, end, rowOf, columnOf);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void SourcePositionsAVX2(const RotationFrame* frame, int32_t columns, int32_t rows,
                                                         int32_t j, int32_t first, int32_t end, int32_t* rowOf,
                                                         int32_t* columnOf) {
  SourcePositionsBody(frame, columns, rows, j, first, end, rowOf, columnOf);
}

__attribute__((target("avx512f"))) void SourcePositionsAVX512(const RotationFrame* frame, int32_t columns,
                                                              int32_t rows, int32_t j, int32_t first, int32_t end,
                                                              int32_t* rowOf, int32_t* columnOf) {
  SourcePositionsBody(frame, columns, rows, j, first, end, rowOf, columnOf);
}
#endif

}  // namespace

void FlipSamples(const FITSImage* source, FITSImage* target, bool horizontal) {
#if defined(__x86_64__)
  static const auto reverseRow = ForVectorLevel(&ReverseRowPlain, &ReverseRowAVX2, &ReverseRowAVX512);
#else
  static const auto reverseRow = &ReverseRowPlain;
#endif
  const int32_t columns = source->naxis1, rows = source->naxis2;
  SplitRows(SampleCount(columns, rows, source->naxis3), rows, [&](int32_t first, int32_t end) {
    for (int32_t p = 0; p < source->naxis3; ++p)
      for (int32_t j = first; j < end; ++j) {
        if (horizontal)
          reverseRow(source->data[p][j], target->data[p][j], columns);
        else
          std::memcpy(target->data[p][j], source->data[p][rows - 1 - j], sizeof(float) * columns);
      }
  });
}

void TrimSamples(const FITSImage* source, FITSImage* target, int32_t left, int32_t top) {
  const int32_t columns = source->naxis1, rows = source->naxis2;
  const int32_t newColumns = target->naxis1, newRows = target->naxis2;
  // The target columns n whose source column left + n lies inside: first..last-1.
  const int32_t first = std::clamp(-left, 0, newColumns);
  const int32_t last = std::clamp(columns - left, first, newColumns);
  for (int32_t p = 0; p < source->naxis3; ++p) {
    for (int32_t j = 0; j < newRows; ++j) {
      float* to = target->data[p][j];
      const int32_t i = top + j;
      if (i < 0 || i >= rows) {
        std::fill(to, to + newColumns, 0.0f);
        continue;
      }
      std::fill(to, to + first, 0.0f);
      std::memcpy(to + first, source->data[p][i] + left + first, sizeof(float) * (last - first));
      std::fill(to + last, to + newColumns, 0.0f);
    }
  }
}

void ShiftSamples(const FITSImage* source, FITSImage* target, int32_t plane, double right, double down, bool wrap) {
  const int32_t columns = source->naxis1, rows = source->naxis2;
  std::vector<int32_t> columnOf(columns), rowOf(rows);
  for (int32_t k = 0; k < columns; ++k) {
    double x = k - right;
    if (wrap) x = WrapOnce(x, columns);
    columnOf[k] = IndexAt(x, columns);
  }
  for (int32_t i = 0; i < rows; ++i) {
    double y = i - down;
    if (wrap) y = WrapOnce(y, rows);
    rowOf[i] = IndexAt(y, rows);
  }
  for (int32_t p = 0; p < source->naxis3; ++p)
    if (plane < 0 || plane == p) GatherPlane(source->data[p], target->data[p], rowOf, columnOf);
}

void ScaleSamples(const FITSImage* source, FITSImage* target, double horizontal, double vertical) {
  std::vector<int32_t> columnOf(target->naxis1), rowOf(target->naxis2);
  for (int32_t k = 0; k < target->naxis1; ++k) columnOf[k] = IndexAt(k / horizontal, source->naxis1);
  for (int32_t j = 0; j < target->naxis2; ++j) rowOf[j] = IndexAt(j / vertical, source->naxis2);
  for (int32_t p = 0; p < source->naxis3; ++p) GatherPlane(source->data[p], target->data[p], rowOf, columnOf);
}

int64_t ScaledLength(int32_t length, double factor) {
  const double scaled = length * factor;
  if (!(scaled > -1e15 && scaled < 1e15)) return scaled > 0 ? INT64_MAX : INT64_MIN;
  return static_cast<int64_t>(scaled);
}

RotationFrame ComputeRotationFrame(int32_t columns, int32_t rows, double degrees) {
  RotationFrame frame{};
  const double theta = degrees * kRadiansPerDegree;
  frame.cosine = std::cos(theta);
  frame.sine = std::sin(theta);
  // The picture lies in a plane with y pointing up: corners (0,0), (W,0), (W,-H), (0,-H).
  const double cornerX[4] = {0.0, double(columns), double(columns), 0.0};
  const double cornerY[4] = {0.0, 0.0, -double(rows), -double(rows)};
  double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
  for (int corner = 0; corner < 4; ++corner) {
    const double x = cornerX[corner] * frame.cosine - cornerY[corner] * frame.sine;
    const double y = cornerX[corner] * frame.sine + cornerY[corner] * frame.cosine;
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  frame.minX = minX;
  frame.maxY = maxY;
  const double width = maxX - minX, height = maxY - minY;
  frame.columns = std::isfinite(width) ? static_cast<int64_t>(width) : INT64_MAX;
  frame.rows = std::isfinite(height) ? static_cast<int64_t>(height) : INT64_MAX;
  return frame;
}

void RotateSamples(const FITSImage* source, FITSImage* target, const RotationFrame* frame) {
#if defined(__x86_64__)
  static const auto sourcePositions =
      ForVectorLevel(&SourcePositionsPlain, &SourcePositionsAVX2, &SourcePositionsAVX512);
#else
  static const auto sourcePositions = &SourcePositionsPlain;
#endif
  const int32_t columns = source->naxis1, rows = source->naxis2, planes = source->naxis3;
  const int32_t newColumns = target->naxis1, newRows = target->naxis2;
  // The source rows, the planes' pointers to row r side by side at r * planes
  // (one cache line serves a position's planes), and after them the row an
  // outside position reads.
  static constexpr float kOutside = 0.0f;
  std::vector<const float*> rowTable((int64_t{rows} + 1) * planes, &kOutside);
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t p = 0; p < planes; ++p) rowTable[int64_t{r} * planes + p] = source->data[p][r];
  std::vector<ColumnRange> inside(newRows);
  for (int32_t j = 0; j < newRows; ++j) inside[j] = PossiblyInsideColumns(frame, columns, rows, j, newColumns);
  const int parts = CountRowParts(SampleCount(newColumns, newRows, planes), newRows);
  RunRowChunks(parts, newRows, kRotateTileRows, [&](int32_t firstRow, int32_t endRow) {
    // The rows ahead, a slot each: the row's columns within the tile that may
    // read inside, and their source positions.
    ColumnRange range[kRotateRowsAhead + 1];
    int32_t rowOf[kRotateRowsAhead + 1][kRotateTileColumns], columnOf[kRotateRowsAhead + 1][kRotateTileColumns];
    for (int32_t i0 = 0; i0 < newColumns; i0 += kRotateTileColumns) {
      const int32_t i1 = std::min(i0 + kRotateTileColumns, newColumns);
      const auto locate = [&](int32_t j) {
        const int32_t slot = j % (kRotateRowsAhead + 1);
        const int32_t first = std::clamp(inside[j].first, i0, i1);
        range[slot] = {first, std::clamp(inside[j].end, first, i1)};
        sourcePositions(frame, columns, rows, j, range[slot].first, range[slot].end, rowOf[slot], columnOf[slot]);
        return slot;
      };
      for (int32_t j = firstRow; j < std::min(firstRow + kRotateRowsAhead, endRow); ++j) locate(j);
      for (int32_t j = firstRow; j < endRow; ++j) {
        if (j + kRotateRowsAhead < endRow) {
          const int32_t ahead = locate(j + kRotateRowsAhead);
          for (int32_t k = 0; k < range[ahead].end - range[ahead].first; k += kRotatePrefetchStep)
            for (int32_t p = 0; p < planes; ++p)
              __builtin_prefetch(rowTable[int64_t{rowOf[ahead][k]} * planes + p] + columnOf[ahead][k]);
        }
        const int32_t slot = j % (kRotateRowsAhead + 1);
        const int32_t first = range[slot].first, end = range[slot].end;
        for (int32_t p = 0; p < planes; ++p) {
          std::fill(target->data[p][j] + i0, target->data[p][j] + first, 0.0f);
          std::fill(target->data[p][j] + end, target->data[p][j] + i1, 0.0f);
        }
        int32_t p = 0;
        for (; p + 3 <= planes; p += 3)
          GatherTileRow<3>(rowTable.data() + p, planes, target->data + p, j, first, end, rowOf[slot], columnOf[slot]);
        for (; p < planes; ++p)
          GatherTileRow<1>(rowTable.data() + p, planes, target->data + p, j, first, end, rowOf[slot], columnOf[slot]);
      }
    }
  });
}

int QuarterTurnsOf(double degrees) {
  if (!std::isfinite(degrees) || std::fmod(degrees, 90.0) != 0.0) return -1;
  const int turns = static_cast<int>(std::fmod(degrees / 90.0, 4.0));
  return (turns + 4) % 4;
}

void QuarterTurnSamples(const FITSImage* source, FITSImage* target, int turns) {
  const int32_t columns = source->naxis1, rows = source->naxis2;
  if (turns == 0) {
    for (int32_t p = 0; p < source->naxis3; ++p)
      for (int32_t j = 0; j < rows; ++j) std::memcpy(target->data[p][j], source->data[p][j], sizeof(float) * columns);
    return;
  }
  if (turns == 2) {
    for (int32_t p = 0; p < source->naxis3; ++p)
      for (int32_t j = 0; j < rows; ++j) {
        const float* from = source->data[p][rows - 1 - j];
        float* to = target->data[p][j];
        for (int32_t i = 0; i < columns; ++i) to[i] = from[columns - 1 - i];
      }
    return;
  }
  // A quarter turn transposes: walk in square tiles so that both the rows read
  // and the rows written stay in cache.
  constexpr int32_t kTile = 32;
  const int32_t newRows = columns, newColumns = rows;
  for (int32_t p = 0; p < source->naxis3; ++p) {
    const SamplePlane from = source->data[p];
    const SamplePlane to = target->data[p];
    for (int32_t j0 = 0; j0 < newRows; j0 += kTile)
      for (int32_t i0 = 0; i0 < newColumns; i0 += kTile)
        for (int32_t j = j0; j < std::min(j0 + kTile, newRows); ++j)
          for (int32_t i = i0; i < std::min(i0 + kTile, newColumns); ++i)
            // Counterclockwise: new[j][i] = old[i][W-1-j]; clockwise: old[H-1-i][j].
            to[j][i] = turns == 1 ? from[i][columns - 1 - j] : from[rows - 1 - i][j];
  }
}

RotationPlan PlanRotation(int32_t columns, int32_t rows, double degrees) {
  RotationPlan plan{};
  plan.turns = QuarterTurnsOf(degrees);
  if (plan.turns < 0) {
    plan.frame = ComputeRotationFrame(columns, rows, degrees);
    plan.columns = plan.frame.columns;
    plan.rows = plan.frame.rows;
  } else {
    const bool across = plan.turns % 2 == 1;
    plan.columns = across ? rows : columns;
    plan.rows = across ? columns : rows;
  }
  return plan;
}

void RotatePlannedSamples(const FITSImage* source, FITSImage* target, const RotationPlan* plan) {
  if (plan->turns >= 0)
    QuarterTurnSamples(source, target, plan->turns);
  else
    RotateSamples(source, target, &plan->frame);
}

namespace {

// The header's sky coordinates and the valid area follow the step's map.
PixelMap FollowMap(const FITSImage* source, FITSImage* target, const PixelMap& map) {
  MoveWorldCoordinates(&target->header, map);
  MoveValidArea(source, target, map);
  return map;
}

}  // namespace

PixelMap FlipImageSamples(const FITSImage* source, FITSImage* target, bool horizontal) {
  FlipSamples(source, target, horizontal);
  return FollowMap(source, target, FlipPixelMap(source->naxis1, source->naxis2, horizontal));
}

PixelMap TrimImageSamples(const FITSImage* source, FITSImage* target, int32_t left, int32_t top) {
  TrimSamples(source, target, left, top);
  return FollowMap(source, target, TrimPixelMap(left, top));
}

PixelMap ShiftImageSamples(const FITSImage* source, FITSImage* target, int32_t plane, double right, double down,
                           bool wrap) {
  ShiftSamples(source, target, plane, right, down, wrap);
  if (right == 0.0 && down == 0.0) return TrimPixelMap(0, 0);
  // Only the whole picture moving has a map; the valid area of a one-plane
  // shift stays that of the other planes, and a wrapping shift fills nothing.
  if (wrap)
    DropWorldCoordinates(&target->header, "a shift wrapping around the edges");
  else if (plane >= 0 && source->naxis3 > 1)
    DropWorldCoordinates(&target->header, "one plane was shifted, the others not");
  else
    return FollowMap(source, target, ShiftPixelMap(right, down));
  return TrimPixelMap(0, 0);
}

PixelMap ScaleImageSamples(const FITSImage* source, FITSImage* target, double horizontal, double vertical) {
  ScaleSamples(source, target, horizontal, vertical);
  return FollowMap(source, target, ScalePixelMap(horizontal, vertical));
}

PixelMap RotateImageSamples(const FITSImage* source, FITSImage* target, const RotationPlan* plan) {
  RotatePlannedSamples(source, target, plan);
  const RotationFrame& frame = plan->frame;
  return FollowMap(source, target,
            plan->turns >= 0 ? QuarterTurnPixelMap(source->naxis1, source->naxis2, plan->turns)
                             : RotationPixelMap(frame.cosine, frame.sine, frame.minX, frame.maxY));
}

}  // namespace quillet
