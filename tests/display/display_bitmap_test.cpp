// DisplayBitmap layout (stride, bottom-up rows), palette rules and pixel access.
#include "display/display_bitmap.h"

#include <gtest/gtest.h>

#include "base/memory.h"

namespace quillet {
namespace {

TEST(DisplayBitmap, StrideIsRowBitsRoundedUpToFourBytes) {
  struct Case {
    int16_t width, depth;
    int32_t stride;
    int paletteEntries;
  } cases[] = {
      {1, 1, 4, 2},    {32, 1, 4, 2},   {33, 1, 8, 2},   {9, 4, 8, 16},
      {3, 8, 4, 256},  {5, 8, 8, 256},  {3, 32, 12, 0},  {1, 0, 4, 0},  // depth 0 = screen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "width " << c.width << " depth " << c.depth);
    DisplayBitmap* bitmap = CreateDisplayBitmap(c.width, 3, c.depth);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->stride, c.stride);
    EXPECT_EQ(GetDisplayBitmapImageSize(bitmap), 3 * c.stride);
    EXPECT_EQ(bitmap->palette != nullptr, c.paletteEntries > 0);
    int r, g, b;
    EXPECT_EQ(GetDisplayBitmapColor(bitmap, c.paletteEntries - 1, &r, &g, &b), c.paletteEntries > 0);
    EXPECT_EQ(GetDisplayBitmapColor(bitmap, c.paletteEntries, &r, &g, &b), 0);
    FreeDisplayBitmap(bitmap);
  }
}

TEST(DisplayBitmap, RefusesBadSizesAndDepths) {
  EXPECT_EQ(CreateDisplayBitmap(0, 5, 8), nullptr);
  EXPECT_EQ(CreateDisplayBitmap(5, -1, 8), nullptr);
  for (int16_t depth : {2, 16, 24, 64}) EXPECT_EQ(CreateDisplayBitmap(5, 5, depth), nullptr);
}

TEST(DisplayBitmap, ImageRowZeroIsTheLastMemoryRow) {
  DisplayBitmap* bitmap = CreateDisplayBitmap(2, 3, 8);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(GetDisplayBitmapRow(bitmap, 0), bitmap->pixels + 2 * bitmap->stride);
  EXPECT_EQ(GetDisplayBitmapRow(bitmap, 2), bitmap->pixels);
  EXPECT_EQ(GetDisplayBitmapRow(bitmap, 3), nullptr);
  EXPECT_EQ(GetDisplayBitmapRow(bitmap, -1), nullptr);
  FreeDisplayBitmap(bitmap);
}

TEST(DisplayBitmap, PixelsReadBackAtEveryDepthWithoutTouchingNeighbours) {
  for (int16_t depth : {1, 4, 8, 32}) {
    SCOPED_TRACE(depth);
    DisplayBitmap* bitmap = CreateDisplayBitmap(11, 2, depth);
    ASSERT_NE(bitmap, nullptr);
    uint32_t mask = depth == 32 ? 0xFFFFFFFFu : (1u << depth) - 1;
    uint8_t* row = GetDisplayBitmapRow(bitmap, 1);
    for (int c = 0; c < 11; ++c) WriteDisplayBitmapPixel(bitmap, row, c, 0x89ABCDEFu * (c + 1));
    for (int c = 0; c < 11; ++c)
      EXPECT_EQ(ReadDisplayBitmapPixel(bitmap, row, c), (0x89ABCDEFu * (c + 1)) & mask) << c;
    // The other row is untouched.
    for (int c = 0; c < 11; ++c) EXPECT_EQ(ReadDisplayBitmapPixel(bitmap, GetDisplayBitmapRow(bitmap, 0), c), 0u);
    FreeDisplayBitmap(bitmap);
  }
  // Sub-byte pixels: leftmost pixel in the high bits.
  DisplayBitmap* bitmap = CreateDisplayBitmap(8, 1, 1);
  WriteDisplayBitmapPixel(bitmap, GetDisplayBitmapRow(bitmap, 0), 0, 1);
  EXPECT_EQ(bitmap->pixels[0], 0x80);
  FreeDisplayBitmap(bitmap);
  bitmap = CreateDisplayBitmap(2, 1, 4);
  WriteDisplayBitmapPixel(bitmap, GetDisplayBitmapRow(bitmap, 0), 1, 0xA);
  EXPECT_EQ(bitmap->pixels[0], 0x0A);
  FreeDisplayBitmap(bitmap);
}

TEST(DisplayBitmap, PaletteKeepsLowBitsAndIgnoresIndicesOutsideIt) {
  DisplayBitmap* bitmap = CreateDisplayBitmap(4, 4, 4);
  SetDisplayBitmapColor(bitmap, 15, 0x1FF, -1, 0x80);
  SetDisplayBitmapColor(bitmap, 16, 1, 2, 3);  // ignored
  SetDisplayBitmapColor(bitmap, -1, 1, 2, 3);  // ignored
  int r = -1, g = -1, b = -1;
  ASSERT_EQ(GetDisplayBitmapColor(bitmap, 15, &r, &g, &b), 1);
  EXPECT_EQ(r, 0xFF);
  EXPECT_EQ(g, 0xFF);
  EXPECT_EQ(b, 0x80);
  EXPECT_EQ(bitmap->palette[15].reserved, 0);
  DisplayPixelToColor(bitmap, 15, &r, &g, &b);
  EXPECT_EQ(r, 0xFF);
  DisplayPixelToColor(bitmap, 16, &r, &g, &b);  // beyond the palette
  EXPECT_EQ(r + g + b, 0);
  FreeDisplayBitmap(bitmap);

  DisplayBitmap* color = CreateDisplayBitmap(1, 1, 32);
  SetDisplayBitmapColor(color, 0, 1, 2, 3);  // no palette: ignored, no crash
  EXPECT_EQ(GetDisplayBitmapColor(color, 0, &r, &g, &b), 0);
  DisplayPixelToColor(color, 0x00123456u, &r, &g, &b);
  EXPECT_EQ(r, 0x12);
  EXPECT_EQ(g, 0x34);
  EXPECT_EQ(b, 0x56);
  FreeDisplayBitmap(color);
}

TEST(DisplayBitmap, FailedAllocationLeavesNothingBehind) {
  long before = CountLiveAllocations();
  for (long n = 0; n < 3; ++n) {
    SetAllocationFailureCountdown(n);
    EXPECT_EQ(CreateDisplayBitmap(10, 10, 8), nullptr) << n;
    SetAllocationFailureCountdown(-1);
    EXPECT_EQ(CountLiveAllocations(), before) << n;
  }
}

}  // namespace
}  // namespace quillet
