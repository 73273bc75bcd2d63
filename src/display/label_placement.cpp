// Name placement over an image's objects; see label_placement.h.
//
// Each name is tested only against the boxes near it: every box is filed in
// the cells of a square grid that it covers (cells as large as the largest
// name, so a name covers at most four), and the cells are hashed into a table
// of lists built once per call.  Hash collisions only add candidates; the
// exact overlap test decides.  Markers much larger than a cell (a wide profile
// at high magnification) would cover many cells each, so they are kept in a
// short list of their own that every name is tested against.
#include "display/label_placement.h"

#include <algorithm>

#include "base/memory.h"

namespace quillet {
namespace {

// A marker wider or taller than this many cells is tested against every name.
constexpr int64_t kLargeMarkerCells = 4;

bool IsEmpty(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

bool Touch(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Contains(const Rect& outer, const Rect& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// The cells a non-empty box covers, inclusive.  Any order-keeping map from
// pixels to cells files and finds boxes alike; division truncating toward zero
// just makes the cell around 0 twice as wide.
struct Cells {
  int64_t x0, y0, x1, y1;
  int64_t Count() const { return (x1 - x0 + 1) * (y1 - y0 + 1); }
};

Cells CellsOf(const Rect& r, int64_t size) {
  return {r.left / size, r.top / size, (int64_t{r.right} - 1) / size, (int64_t{r.bottom} - 1) / size};
}

uint32_t Bucket(int64_t cx, int64_t cy, uint32_t mask) {
  const uint64_t hash = static_cast<uint64_t>(cx) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(cy) * 0xC2B2AE3D27D4EB4Full;
  return static_cast<uint32_t>(hash >> 32) & mask;
}

// An entry names a box: index * 2, plus 1 for a name (0 for a marker).
constexpr uint32_t kNameBit = 1;

struct Grid {
  int64_t cellSize = 1;
  uint32_t mask = 0;
  uint32_t* starts = nullptr;   // mask + 2 entries: bucket b's entries are starts[b]..starts[b + 1]
  uint32_t* entries = nullptr;
  int32_t* largeMarkers = nullptr;
  int32_t largeCount = 0;
};

void FreeGrid(Grid* grid) {
  FreeMemory(grid->starts);
  FreeMemory(grid->entries);
  FreeMemory(grid->largeMarkers);
}

bool IsLarge(const Cells& cells) {
  return cells.x1 - cells.x0 + 1 > kLargeMarkerCells || cells.y1 - cells.y0 + 1 > kLargeMarkerCells;
}

// Calls visit(cell x, cell y, entry) for every cell of every filed box.
template <typename Visit>
void ForEachFiledCell(const Rect* markers, const Rect* names, int32_t count, int64_t cellSize, Visit visit) {
  for (int32_t i = 0; i < count; ++i) {
    for (uint32_t kind : {0u, kNameBit}) {
      const Rect& box = kind ? names[i] : markers[i];
      if (IsEmpty(box)) continue;
      const Cells cells = CellsOf(box, cellSize);
      if (!kind && IsLarge(cells)) continue;
      for (int64_t cy = cells.y0; cy <= cells.y1; ++cy)
        for (int64_t cx = cells.x0; cx <= cells.x1; ++cx) visit(cx, cy, static_cast<uint32_t>(i) * 2 + kind);
    }
  }
}

bool BuildGrid(const Rect* markers, const Rect* names, int32_t count, Grid* grid) {
  for (int32_t i = 0; i < count; ++i)
    if (!IsEmpty(names[i]))
      grid->cellSize = std::max<int64_t>(
          grid->cellSize, std::max(int64_t{names[i].right} - names[i].left, int64_t{names[i].bottom} - names[i].top));
  int64_t filed = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (!IsEmpty(names[i])) filed += CellsOf(names[i], grid->cellSize).Count();
    if (IsEmpty(markers[i])) continue;
    const Cells cells = CellsOf(markers[i], grid->cellSize);
    if (IsLarge(cells))
      ++grid->largeCount;
    else
      filed += cells.Count();
  }
  if (filed >= INT32_MAX) return false;
  uint32_t buckets = 1;
  while (buckets < filed) buckets *= 2;
  grid->mask = buckets - 1;
  grid->starts = AllocateElements<uint32_t>(static_cast<size_t>(buckets) + 1);
  grid->entries = AllocateElementsForOverwrite<uint32_t>(static_cast<size_t>(filed));
  grid->largeMarkers = AllocateElementsForOverwrite<int32_t>(static_cast<size_t>(grid->largeCount));
  if (!grid->starts || !grid->entries || !grid->largeMarkers) return false;
  // Count per bucket, turn the counts into starts, then file each entry,
  // moving its bucket's start along; the starts end up one bucket late.
  ForEachFiledCell(markers, names, count, grid->cellSize,
                   [grid](int64_t cx, int64_t cy, uint32_t) { ++grid->starts[Bucket(cx, cy, grid->mask) + 1]; });
  for (uint32_t b = 0; b < buckets; ++b) grid->starts[b + 1] += grid->starts[b];
  ForEachFiledCell(markers, names, count, grid->cellSize, [grid](int64_t cx, int64_t cy, uint32_t entry) {
    grid->entries[grid->starts[Bucket(cx, cy, grid->mask)]++] = entry;
  });
  for (uint32_t b = buckets; b > 0; --b) grid->starts[b] = grid->starts[b - 1];
  grid->starts[0] = 0;
  int32_t large = 0;
  for (int32_t i = 0; i < count; ++i)
    if (!IsEmpty(markers[i]) && IsLarge(CellsOf(markers[i], grid->cellSize))) grid->largeMarkers[large++] = i;
  return true;
}

// Whether name i touches a name shown before it or another object's marker.
bool NameIsCovered(const Grid& grid, const Rect* markers, const Rect* names, const uint8_t* shown, int32_t i) {
  const Rect& name = names[i];
  for (int32_t k = 0; k < grid.largeCount; ++k)
    if (grid.largeMarkers[k] != i && Touch(markers[grid.largeMarkers[k]], name)) return true;
  const Cells cells = CellsOf(name, grid.cellSize);
  for (int64_t cy = cells.y0; cy <= cells.y1; ++cy)
    for (int64_t cx = cells.x0; cx <= cells.x1; ++cx) {
      const uint32_t b = Bucket(cx, cy, grid.mask);
      for (uint32_t e = grid.starts[b]; e < grid.starts[b + 1]; ++e) {
        const int32_t j = static_cast<int32_t>(grid.entries[e] / 2);
        if (j == i) continue;
        if (grid.entries[e] & kNameBit) {
          if (j < i && shown[j] && Touch(names[j], name)) return true;
        } else if (Touch(markers[j], name)) {
          return true;
        }
      }
    }
  return false;
}

}  // namespace

int PlaceObjectNames(const Rect* markers, const Rect* names, int32_t count, const Rect* picture, uint8_t* shown) {
  if (count <= 0) return 1;
  Grid grid;
  if (!BuildGrid(markers, names, count, &grid)) {
    FreeGrid(&grid);
    return 0;
  }
  for (int32_t i = 0; i < count; ++i)
    shown[i] = !IsEmpty(names[i]) && Contains(*picture, names[i]) && !NameIsCovered(grid, markers, names, shown, i);
  FreeGrid(&grid);
  return 1;
}

}  // namespace quillet
