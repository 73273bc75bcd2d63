// The ten colour tables at their anchor indices, and FillColorTable's refusals.
#include "display/color_table.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

struct Anchor {
  int16_t table;
  int index;
  int red, green, blue;
};

TEST(ColorTable, EveryTableAtItsAnchors) {
  const Anchor anchors[] = {
      {1, 0, 0, 0, 0},       {1, 128, 128, 128, 128}, {1, 255, 255, 255, 255},
      // Rainbow: magenta, blue, cyan, green, yellow, red.
      {2, 0, 255, 0, 255},   {2, 51, 0, 0, 255},      {2, 102, 0, 255, 255},
      {2, 153, 0, 255, 0},   {2, 204, 255, 255, 0},   {2, 255, 255, 0, 0},
      {2, 52, 0, 5, 255},
      // Flame: ramps reach 252.
      {3, 0, 0, 0, 0},       {3, 63, 0, 0, 252},      {3, 64, 0, 0, 252},
      {3, 127, 252, 0, 0},   {3, 128, 255, 0, 0},     {3, 191, 255, 252, 0},
      {3, 192, 255, 255, 0}, {3, 255, 255, 255, 252},
      // Winter: black, blue, cyan, white.
      {4, 0, 0, 0, 0},       {4, 85, 0, 0, 255},      {4, 170, 0, 255, 255},
      {4, 255, 255, 255, 255},
      // Spring: black, red, magenta, white.
      {5, 0, 0, 0, 0},       {5, 84, 252, 0, 0},      {5, 85, 255, 0, 0},
      {5, 170, 255, 0, 255}, {5, 255, 255, 255, 255},
      // Summer: black, green, yellow, white.
      {6, 0, 0, 0, 0},       {6, 85, 0, 255, 0},      {6, 170, 255, 255, 0},
      {6, 255, 255, 255, 255},
      // Fall: black, red, yellow, white.
      {7, 0, 0, 0, 0},       {7, 85, 255, 0, 0},      {7, 170, 255, 255, 0},
      {7, 255, 255, 255, 255},
      {8, 200, 200, 0, 0},   {9, 200, 0, 200, 0},     {10, 200, 0, 0, 200},
  };
  for (const Anchor& a : anchors) {
    int r = -1, g = -1, b = -1;
    ASSERT_EQ(GetColorTableEntry(a.table, a.index, &r, &g, &b), 1);
    EXPECT_EQ(r, a.red) << "table " << a.table << " index " << a.index;
    EXPECT_EQ(g, a.green) << "table " << a.table << " index " << a.index;
    EXPECT_EQ(b, a.blue) << "table " << a.table << " index " << a.index;
  }
}

// Flame written out independently of the table's ramps: blue rises over the
// first quarter, then red rises as blue falls, then green rises under full red,
// then blue rises again under full red and green; each step is 4.
struct Rgb {
  int red, green, blue;
  bool operator==(const Rgb&) const = default;
};
Rgb FlameEntry(int index) {
  const int quarter = index / 64, step = 4 * (index % 64);
  switch (quarter) {
    case 0: return {0, 0, step};
    case 1: return {step, 0, 252 - step};
    case 2: return {255, step, 0};
    default: return {255, 255, step};
  }
}

TEST(ColorTable, FillWritesAllEntriesOfAnEightBitBitmapOnly) {
  DisplayBitmap* bitmap = CreateDisplayBitmap(2, 2, 8);
  ASSERT_EQ(FillColorTable(bitmap, 3), 1);
  for (int i = 0; i < 256; ++i) {
    Rgb filled;
    GetDisplayBitmapColor(bitmap, i, &filled.red, &filled.green, &filled.blue);
    const Rgb expected = FlameEntry(i);
    ASSERT_TRUE(filled == expected) << "index " << i << ": " << filled.red << "," << filled.green << ","
                                    << filled.blue << " instead of " << expected.red << ","
                                    << expected.green << "," << expected.blue;
  }
  // Numbers outside 1..10 leave the table as it was.
  EXPECT_EQ(FillColorTable(bitmap, 0), 0);
  EXPECT_EQ(FillColorTable(bitmap, 11), 0);
  int r, g, b;
  GetDisplayBitmapColor(bitmap, 255, &r, &g, &b);
  EXPECT_EQ(b, 252);
  FreeDisplayBitmap(bitmap);

  DisplayBitmap* color = CreateDisplayBitmap(2, 2, 32);
  EXPECT_EQ(FillColorTable(color, 1), 0);
  FreeDisplayBitmap(color);
}

}  // namespace
}  // namespace quillet
