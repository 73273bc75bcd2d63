// The colour tables as data: each one a list of index ranges, and within a range
// each component a straight ramp base + slope * (index - first index).
#include "display/color_table.h"

#include "display/display_settings.h"

namespace quillet {

namespace {

struct Ramp {
  int16_t base;
  int16_t slope;
};

struct TableRange {
  int16_t first;  // inclusive
  int16_t last;   // inclusive
  Ramp red, green, blue;
};

constexpr Ramp kZero = {0, 0};
constexpr Ramp kFull = {255, 0};
constexpr Ramp kUp = {0, 1};

constexpr TableRange kGrayscale[] = {{0, 255, kUp, kUp, kUp}};
constexpr TableRange kRainbow[] = {
    {0, 51, {255, -5}, kZero, kFull},     // magenta to blue
    {51, 102, kZero, {0, 5}, kFull},      // blue to cyan
    {102, 153, kZero, kFull, {255, -5}},  // cyan to green
    {153, 204, {0, 5}, kFull, kZero},     // green to yellow
    {204, 255, kFull, {255, -5}, kZero},  // yellow to red
};
// Flame's ramps step by 4 and so stop at 252.
constexpr TableRange kFlame[] = {
    {0, 63, kZero, kZero, {0, 4}},
    {64, 127, {0, 4}, kZero, {252, -4}},
    {128, 191, kFull, {0, 4}, kZero},
    {192, 255, kFull, kFull, {0, 4}},
};
constexpr TableRange kWinter[] = {
    {0, 85, kZero, kZero, {0, 3}},
    {85, 170, kZero, {0, 3}, kFull},
    {170, 255, {0, 3}, kFull, kFull},
};
constexpr TableRange kSpring[] = {
    {0, 84, {0, 3}, kZero, kZero},
    {85, 170, kFull, kZero, {0, 3}},
    {170, 255, kFull, {0, 3}, kFull},
};
constexpr TableRange kSummer[] = {
    {0, 85, kZero, {0, 3}, kZero},
    {85, 170, {0, 3}, kFull, kZero},
    {170, 255, kFull, kFull, {0, 3}},
};
constexpr TableRange kFall[] = {
    {0, 85, {0, 3}, kZero, kZero},
    {85, 170, kFull, {0, 3}, kZero},
    {170, 255, kFull, kFull, {0, 3}},
};
constexpr TableRange kRed[] = {{0, 255, kUp, kZero, kZero}};
constexpr TableRange kGreen[] = {{0, 255, kZero, kUp, kZero}};
constexpr TableRange kBlue[] = {{0, 255, kZero, kZero, kUp}};

struct TableDefinition {
  const TableRange* ranges;
  int count;
};

template <int N>
constexpr TableDefinition Define(const TableRange (&ranges)[N]) { return {ranges, N}; }

// Indexed by table number - 1.
constexpr TableDefinition kTables[kColorTableCount] = {
    Define(kGrayscale), Define(kRainbow), Define(kFlame), Define(kWinter), Define(kSpring),
    Define(kSummer),    Define(kFall),    Define(kRed),   Define(kGreen),  Define(kBlue),
};

int Evaluate(Ramp ramp, int offset) { return (ramp.base + ramp.slope * offset) & 0xFF; }

}  // namespace

int GetColorTableEntry(int16_t table, int index, int* red, int* green, int* blue) {
  if (table < 1 || table > kColorTableCount || index < 0 || index > 255) return 0;
  const TableDefinition& definition = kTables[table - 1];
  for (int r = 0; r < definition.count; ++r) {
    const TableRange& range = definition.ranges[r];
    if (index < range.first || index > range.last) continue;
    int offset = index - range.first;
    *red = Evaluate(range.red, offset);
    *green = Evaluate(range.green, offset);
    *blue = Evaluate(range.blue, offset);
    return 1;
  }
  return 0;  // unreachable for the tables above, which cover 0..255
}

int FillColorTable(DisplayBitmap* bitmap, int16_t table) {
  if (bitmap->depth != 8 || table < 1 || table > kColorTableCount) return 0;
  for (int i = 0; i < 256; ++i) {
    int red = 0, green = 0, blue = 0;
    GetColorTableEntry(table, i, &red, &green, &blue);
    SetDisplayBitmapColor(bitmap, i, red, green, blue);
  }
  return 1;
}

}  // namespace quillet
