// DisplayBitmap: the program's own pixel store, laid out as a device-independent
// bitmap so that drawing, the raster writers and the raster readers share one form.
//
// Invariants of a bitmap made by CreateDisplayBitmap:
//  - depth is 1, 4, 8 or 32 bits per pixel; width and height are 1..32767;
//  - stride (bytes per memory row) = ((width * depth + 31) / 32) * 4, so every row
//    starts on a 4-byte boundary, and the pixel block is height * stride bytes;
//  - rows are stored bottom-up: image row r (counted from the top, as the picture is
//    shown) is memory row height - 1 - r.  Always address rows through
//    GetDisplayBitmapRow rather than computing offsets by hand;
//  - bitmaps of depth <= 8 carry a palette of 2^depth entries (blue, green, red,
//    reserved; reserved always 0); 32-bit bitmaps have none (palette is nullptr) and
//    hold red << 16 | green << 8 | blue in each pixel word;
//  - within a byte of a 1- or 4-bit row the leftmost pixel is in the high bits.
// The record owns its pixels and palette; FreeDisplayBitmap releases all three.
#pragma once

#include <cstdint>

namespace quillet {

// One palette entry in the bitmap's own byte order.
struct DisplayColorEntry {
  uint8_t blue;
  uint8_t green;
  uint8_t red;
  uint8_t reserved;
};

struct DisplayBitmap {
  uint8_t* pixels;             // height * stride bytes, bottom row first
  int16_t width;               // columns
  int16_t height;              // rows
  int16_t depth;               // bits per pixel: 1, 4, 8 or 32
  int32_t stride;              // bytes per memory row, a multiple of 4
  DisplayColorEntry* palette;  // 2^depth entries for depth <= 8, else nullptr
};

// The depth that depth 0 stands for: the screen's.  Every display the program runs
// on today is true colour, which the bitmap stores as 32 bits per pixel.
constexpr int16_t DISPLAY_SCREEN_DEPTH = 32;

// A zero-filled bitmap (all pixels 0, palette all black), or nullptr when the size
// or depth is not allowed or memory runs out.  Depth 0 means DISPLAY_SCREEN_DEPTH.
DisplayBitmap* CreateDisplayBitmap(int16_t width, int16_t height, int16_t depth);

// Releases the pixels, the palette and the record; nullptr is allowed.
void FreeDisplayBitmap(DisplayBitmap* bitmap);

int16_t GetDisplayBitmapWidth(const DisplayBitmap* bitmap);
int16_t GetDisplayBitmapHeight(const DisplayBitmap* bitmap);
int16_t GetDisplayBitmapDepth(const DisplayBitmap* bitmap);

// Size in bytes of the pixel block (height * stride): the "image size" of the
// standard 40-byte bitmap header.
int32_t GetDisplayBitmapImageSize(const DisplayBitmap* bitmap);

// Stores the low 8 bits of each component in palette entry `index`.  Ignored when
// the bitmap has no palette (depth > 8) or index >= 2^depth (or is negative).
void SetDisplayBitmapColor(DisplayBitmap* bitmap, int index, int red, int green, int blue);

// Reads palette entry `index`; returns 1, or 0 (outputs untouched) under the same
// conditions that make SetDisplayBitmapColor ignore the call.
int GetDisplayBitmapColor(const DisplayBitmap* bitmap, int index, int* red, int* green,
                          int* blue);

// Start of image row `row` (0 = top row of the picture); nullptr when the row is
// outside 0..height-1.
uint8_t* GetDisplayBitmapRow(const DisplayBitmap* bitmap, int row);

// The pixel at `column` of a row returned by GetDisplayBitmapRow: the whole pixel
// word for 32-bit bitmaps, the palette index for the other depths.
uint32_t ReadDisplayBitmapPixel(const DisplayBitmap* bitmap, const uint8_t* rowAddress,
                                int column);

// Writes a pixel value the way ReadDisplayBitmapPixel reads it back (the value is
// cut to the bitmap's depth).  Used by the raster readers that fill a bitmap.
void WriteDisplayBitmapPixel(const DisplayBitmap* bitmap, uint8_t* rowAddress, int column,
                             uint32_t pixel);

// The colour a pixel value stands for: for 32-bit bitmaps its bits 16..23, 8..15 and
// 0..7; for the other depths the palette entry (black when the value is outside it).
void DisplayPixelToColor(const DisplayBitmap* bitmap, uint32_t pixel, int* red, int* green,
                         int* blue);

}  // namespace quillet
