// Objects on an image; see object_search.h.
//
// Find Objects on a noisy frame meets a local peak at about every ninth pixel,
// so the annulus of each peak is gathered once into a small buffer through a
// table of offsets and the clipping passes run over that buffer.
#include "analysis/object_search.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "base/row_parts.h"

namespace quillet {
namespace {

constexpr int kInnerSquared = 16;  // (3σ + 0.5 truncated)² for σ = 1.3
constexpr int kOuterSquared = 49;  // (5σ + 0.5 truncated)²
constexpr int kOuterRadius = 7;
constexpr double kClipSigmas = 3.0;
constexpr double kDetectionSigmas = 3.0;

struct Offset {
  int8_t dx, dy;
};

struct AnnulusTable {
  Offset offsets[(2 * kOuterRadius + 1) * (2 * kOuterRadius + 1)];
  int count = 0;
  AnnulusTable() {
    for (int dy = -kOuterRadius; dy <= kOuterRadius; ++dy)
      for (int dx = -kOuterRadius; dx <= kOuterRadius; ++dx) {
        const int d2 = dx * dx + dy * dy;
        if (d2 >= kInnerSquared && d2 <= kOuterSquared)
          offsets[count++] = {static_cast<int8_t>(dx), static_cast<int8_t>(dy)};
      }
  }
};

const AnnulusTable& Annulus() {
  static const AnnulusTable table;
  return table;
}

int16_t ClampToInt16(double value) {
  if (!(value > -32768.0)) return -32768;
  if (value > 32767.0) return 32767;
  return static_cast<int16_t>(value);
}

// The N of a name "Object N", or 0 for any other name.
int32_t NumberOfName(const char* name) {
  constexpr char kPrefix[] = "Object ";
  if (std::strncmp(name, kPrefix, sizeof kPrefix - 1) != 0) return 0;
  char* end = nullptr;
  const long number = std::strtol(name + sizeof kPrefix - 1, &end, 10);
  return *end == '\0' && number > 0 && number < INT32_MAX ? static_cast<int32_t>(number) : 0;
}

ImageObject* MakeNumberedProfileObject(const Image* image, double x, double y, double sigma, int32_t number) {
  const int16_t columns = GetImageWidth(image), rows = GetImageHeight(image);
  if (!(x >= -0.5 && x < columns - 0.5 && y >= -0.5 && y < rows - 0.5)) return nullptr;
  const double r = 3.0 * sigma;
  auto clip = [](int16_t value, int16_t limit) -> int16_t {
    return value < 0 ? 0 : value >= limit ? static_cast<int16_t>(limit - 1) : value;
  };
  const int16_t left = clip(ClampToInt16(std::floor(x - r + 0.5)), columns);
  const int16_t right = clip(ClampToInt16(std::ceil(x + r - 0.5)), columns);
  const int16_t top = clip(ClampToInt16(std::floor(y - r + 0.5)), rows);
  const int16_t bottom = clip(ClampToInt16(std::ceil(y + r - 0.5)), rows);
  ImageObject* object = NewImageObject(OBJECT_RECTANGLE, left, top, right, bottom);
  if (!object) return nullptr;
  char name[kObjectNameCapacity];
  std::snprintf(name, sizeof name, "Object %ld", static_cast<long>(number));
  SetObjectName(object, name);
  SetObjectValue(object, SLOT_CENTER_X, x);
  SetObjectValue(object, SLOT_CENTER_Y, y);
  SetObjectValue(object, SLOT_WIDTH, sigma);
  return object;
}

// Mean and deviation of the values taken by one clipping pass, in one sweep:
// the squares are of the distances from `shift` (one of the values), which keeps
// them small for flat data.  Every pass of a peak uses the same shift, so that a
// pass taking the same values as the one before gives the very same mean and
// the iteration ends.
void MeasureTaken(const float* values, int count, bool takeAll, double limit, double shift, double* mean,
                  double* deviation) {
  int taken = 0;
  double sum = 0.0, squares = 0.0;
  for (int i = 0; i < count; ++i)
    if (takeAll || values[i] < limit) {
      const double d = values[i] - shift;
      sum += d;
      squares += d * d;
      ++taken;
    }
  *mean = taken ? shift + sum / taken : 0.0;
  *deviation = 0.0;
  if (taken < 2) return;
  const double variance = (squares - sum * sum / taken) / (taken - 1);
  *deviation = variance > 0.0 ? std::sqrt(variance) : 0.0;
}

// The clipping iteration over gathered annulus values.  It ends when the mean
// repeats, or when the values taken are all equal: that value is the background,
// and taking every value again (as a deviation of 0 would) could only lead back
// to it, round and round, on a flat sky with a star in the annulus.
void ClipBackground(const float* values, int count, double* mean, double* deviation) {
  double previous = 0.0, b = 0.0, s = 0.0;
  const double shift = count ? values[0] : 0.0;
  bool first = true;
  for (;;) {
    MeasureTaken(values, count, first, b + kClipSigmas * s, shift, &b, &s);
    first = false;
    if (b == previous || s == 0.0) break;
    previous = b;
  }
  *mean = b;
  *deviation = s;
}

int GatherAnnulus(SamplePlane plane, int16_t columns, int16_t rows, int16_t column, int16_t row, float* values) {
  const AnnulusTable& table = Annulus();
  int count = 0;
  const bool inside = column >= kOuterRadius && row >= kOuterRadius && column + kOuterRadius < columns &&
                      row + kOuterRadius < rows;
  for (int i = 0; i < table.count; ++i) {
    const int c = column + table.offsets[i].dx, r = row + table.offsets[i].dy;
    if (inside || (c >= 0 && c < columns && r >= 0 && r < rows)) values[count++] = plane[r][c];
  }
  return count;
}

// Strictly above each of its (up to eight) neighbours; NaN anywhere rejects.
bool IsPeak(SamplePlane plane, int16_t columns, int16_t rows, int16_t column, int16_t row) {
  const float v = plane[row][column];
  const int r0 = row > 0 ? row - 1 : 0, r1 = row + 1 < rows ? row + 1 : row;
  const int c0 = column > 0 ? column - 1 : 0, c1 = column + 1 < columns ? column + 1 : column;
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c)
      if ((r != row || c != column) && !(v > plane[r][c])) return false;
  return true;
}

// peak[c] = IsPeak(..., c, row) for every column of a row.  Away from the edges
// the eight tests are combined without branches, so the loop runs as vector
// compares: nine in ten samples of a noisy frame are not peaks, and a branch per
// neighbour mispredicts on them.
void MarkPeaks(SamplePlane plane, int16_t columns, int16_t rows, int16_t row, uint8_t* peak) {
  if (row == 0 || row + 1 >= rows || columns < 3) {
    for (int16_t c = 0; c < columns; ++c) peak[c] = IsPeak(plane, columns, rows, c, row);
    return;
  }
  const float* above = plane[row - 1];
  const float* here = plane[row];
  const float* below = plane[row + 1];
  for (int c = 1; c + 1 < columns; ++c) {
    const float v = here[c];
    peak[c] = (v > above[c - 1]) & (v > above[c]) & (v > above[c + 1]) & (v > here[c - 1]) & (v > here[c + 1]) &
              (v > below[c - 1]) & (v > below[c]) & (v > below[c + 1]);
  }
  peak[0] = IsPeak(plane, columns, rows, 0, row);
  peak[columns - 1] = IsPeak(plane, columns, rows, static_cast<int16_t>(columns - 1), row);
}

}  // namespace

int32_t NextObjectNumber(const Image* image) {
  int32_t highest = GetImageObjectCount(image);
  for (const ImageObject* o = GetImageObjects(image); o; o = GetNextObject(o)) {
    const int32_t number = NumberOfName(GetObjectName(o));
    if (number > highest) highest = number;
  }
  return highest + 1;
}

ImageObject* MakeProfileObject(const Image* image, double x, double y, double sigma) {
  return MakeNumberedProfileObject(image, x, y, sigma, NextObjectNumber(image));
}

void MeasureAnnulusBackground(SamplePlane plane, int16_t columns, int16_t rows, int16_t column, int16_t row,
                              double* mean, double* standardDeviation) {
  float values[sizeof(AnnulusTable::offsets) / sizeof(Offset)];
  const int count = GatherAnnulus(plane, columns, rows, column, row, values);
  ClipBackground(values, count, mean, standardDeviation);
}

int32_t FindLocalPeakObjects(Image* image) {
  const int16_t columns = GetImageWidth(image), rows = GetImageHeight(image);
  int32_t number = NextObjectNumber(image), added = 0;
  struct Position {
    int16_t column, row;
  };
  for (int16_t p = 0; p < GetImagePlaneCount(image); ++p) {
    SamplePlane plane = GetImagePlane(image, p);
    // Testing a peak only reads samples, so bands of rows are searched on
    // separate threads; their detections are added in scan order afterwards, so
    // objects are numbered as one scan would number them.
    const int parts = CountRowParts(int64_t{columns} * rows, rows);
    std::vector<Position> found[kMaxRowParts];
    RunRowParts(parts, rows, [&](int part, int32_t first, int32_t end) {
      float values[sizeof(AnnulusTable::offsets) / sizeof(Offset)];
      try {
        std::vector<uint8_t> peak(columns);
        for (int16_t row = static_cast<int16_t>(first); row < end; ++row) {
          MarkPeaks(plane, columns, rows, row, peak.data());
          for (int16_t column = 0; column < columns; ++column) {
            if (!peak[column]) continue;
            double mean, deviation;
            const int count = GatherAnnulus(plane, columns, rows, column, row, values);
            ClipBackground(values, count, &mean, &deviation);
            if (plane[row][column] > mean + kDetectionSigmas * deviation) found[part].push_back({column, row});
          }
        }
      } catch (const std::bad_alloc&) {
        // Memory running out ends this band's search; what was found is kept.
      }
    });
    for (const std::vector<Position>& band : found)
      for (const Position& at : band) {
        // Memory running out skips this object; the others are still added.
        if (ImageObject* object = MakeNumberedProfileObject(image, at.column, at.row, kDefaultObjectWidth, number)) {
          AddImageObject(image, object);
          ++number;
          ++added;
        }
      }
  }
  return added;
}

int32_t FindObjects(Image* image, const FindObjectsSettings& settings) {
  if (settings.rule == FIND_LOCAL_PEAKS) return FindLocalPeakObjects(image);
  const int16_t columns = GetImageWidth(image), rows = GetImageHeight(image);
  int32_t number = NextObjectNumber(image), added = 0;
  std::vector<DetectedSource> sources;
  for (int16_t p = 0; p < GetImagePlaneCount(image); ++p) {
    // Memory running out while detecting leaves this plane without objects.
    if (!DetectSources(GetImagePlane(image, p), columns, rows, settings.detection, &sources)) continue;
    for (const DetectedSource& s : sources)
      if (ImageObject* object = MakeNumberedProfileObject(image, s.x, s.y, kDefaultObjectWidth, number)) {
        AddImageObject(image, object);
        ++number;
        ++added;
      }
  }
  return added;
}

int32_t DeleteObjects(Image* image, const ImageObject* selection) {
  if (!selection) {
    const int32_t count = GetImageObjectCount(image);
    ClearImageObjects(image);
    return count;
  }
  int16_t left, top, right, bottom;
  GetObjectBounds(selection, &left, &top, &right, &bottom);
  int32_t removed = 0;
  ImageObject* next = nullptr;
  for (ImageObject* o = GetImageObjects(image); o; o = next) {
    next = GetNextObject(o);
    const double column = std::trunc(GetObjectValue(o, SLOT_CENTER_X) + 0.5);
    const double row = std::trunc(GetObjectValue(o, SLOT_CENTER_Y) + 0.5);
    if (column >= left && column <= right && row >= top && row <= bottom) {
      RemoveImageObject(image, o);
      FreeImageObject(o);
      ++removed;
    }
  }
  return removed;
}

void FindBrightestPixelNear(SamplePlane plane, int16_t columns, int16_t rows, int16_t* column, int16_t* row,
                            int16_t radius) {
  int16_t bestColumn = *column, bestRow = *row;
  float best = plane[bestRow][bestColumn];
  const int r0 = *row - radius > 0 ? *row - radius : 0;
  const int r1 = *row + radius < rows - 1 ? *row + radius : rows - 1;
  const int c0 = *column - radius > 0 ? *column - radius : 0;
  const int c1 = *column + radius < columns - 1 ? *column + radius : columns - 1;
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) {
      const int dr = r - *row, dc = c - *column;
      if (dr * dr + dc * dc > radius * radius) continue;
      if (plane[r][c] > best) {
        best = plane[r][c];
        bestColumn = static_cast<int16_t>(c);
        bestRow = static_cast<int16_t>(r);
      }
    }
  *column = bestColumn;
  *row = bestRow;
}

ImageObject* MarkObject(Image* image, int16_t column, int16_t row) {
  const int16_t columns = GetImageWidth(image), rows = GetImageHeight(image);
  if (column < 0 || row < 0 || column >= columns || row >= rows) return nullptr;
  FindBrightestPixelNear(GetImagePlane(image, 0), columns, rows, &column, &row, kMarkSearchRadius);
  ImageObject* object = MakeProfileObject(image, column, row, kDefaultObjectWidth);
  if (object) AddImageObject(image, object);
  return object;
}

}  // namespace quillet
