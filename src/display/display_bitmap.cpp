// DisplayBitmap operations: creation in the bottom-up, 4-byte-aligned row layout,
// palette access and pixel reads and writes at every supported depth.
#include "display/display_bitmap.h"

#include <climits>
#include <cstddef>

#include "base/memory.h"

namespace quillet {

namespace {

bool IsSupportedDepth(int16_t depth) {
  return depth == 1 || depth == 4 || depth == 8 || depth == 32;
}

int PaletteSize(const DisplayBitmap* bitmap) {
  return bitmap->depth <= 8 ? 1 << bitmap->depth : 0;
}

}  // namespace

DisplayBitmap* CreateDisplayBitmap(int16_t width, int16_t height, int16_t depth) {
  if (depth == 0) depth = DISPLAY_SCREEN_DEPTH;
  if (width <= 0 || height <= 0 || !IsSupportedDepth(depth)) return nullptr;

  DisplayBitmap* bitmap = AllocateRecord<DisplayBitmap>();
  if (bitmap == nullptr) return nullptr;
  bitmap->width = width;
  bitmap->height = height;
  bitmap->depth = depth;
  // At most 32767 * 32 + 31 bits, so the stride fits comfortably in 32 bits; the
  // block size is computed in size_t because height * stride may not.
  bitmap->stride = ((int32_t{width} * depth + 31) / 32) * 4;
  bitmap->pixels = AllocateElements<uint8_t>(static_cast<std::size_t>(height) *
                                             static_cast<std::size_t>(bitmap->stride));
  if (bitmap->pixels == nullptr) {
    FreeMemory(bitmap);
    return nullptr;
  }
  if (depth <= 8) {
    bitmap->palette = AllocateElements<DisplayColorEntry>(std::size_t{1} << depth);
    if (bitmap->palette == nullptr) {
      FreeMemory(bitmap->pixels);
      FreeMemory(bitmap);
      return nullptr;
    }
  }
  return bitmap;
}

void FreeDisplayBitmap(DisplayBitmap* bitmap) {
  if (bitmap == nullptr) return;
  FreeMemory(bitmap->pixels);
  FreeMemory(bitmap->palette);
  FreeMemory(bitmap);
}

int16_t GetDisplayBitmapWidth(const DisplayBitmap* bitmap) { return bitmap->width; }
int16_t GetDisplayBitmapHeight(const DisplayBitmap* bitmap) { return bitmap->height; }
int16_t GetDisplayBitmapDepth(const DisplayBitmap* bitmap) { return bitmap->depth; }

int32_t GetDisplayBitmapImageSize(const DisplayBitmap* bitmap) {
  // Can exceed 32 bits only for bitmaps far beyond any image the program holds
  // (32767 x 32767 x 4 bytes); such a size is reported as 0, which the bitmap
  // header format allows for uncompressed bitmaps.
  int64_t size = int64_t{bitmap->height} * bitmap->stride;
  return size <= INT32_MAX ? static_cast<int32_t>(size) : 0;
}

void SetDisplayBitmapColor(DisplayBitmap* bitmap, int index, int red, int green, int blue) {
  if (index < 0 || index >= PaletteSize(bitmap)) return;
  DisplayColorEntry& entry = bitmap->palette[index];
  entry.red = static_cast<uint8_t>(red & 0xFF);
  entry.green = static_cast<uint8_t>(green & 0xFF);
  entry.blue = static_cast<uint8_t>(blue & 0xFF);
  entry.reserved = 0;
}

int GetDisplayBitmapColor(const DisplayBitmap* bitmap, int index, int* red, int* green,
                          int* blue) {
  if (index < 0 || index >= PaletteSize(bitmap)) return 0;
  const DisplayColorEntry& entry = bitmap->palette[index];
  *red = entry.red;
  *green = entry.green;
  *blue = entry.blue;
  return 1;
}

uint8_t* GetDisplayBitmapRow(const DisplayBitmap* bitmap, int row) {
  if (row < 0 || row >= bitmap->height) return nullptr;
  return bitmap->pixels +
         static_cast<std::size_t>(bitmap->height - 1 - row) * static_cast<std::size_t>(bitmap->stride);
}

uint32_t ReadDisplayBitmapPixel(const DisplayBitmap* bitmap, const uint8_t* rowAddress,
                                int column) {
  switch (bitmap->depth) {
    case 32: {
      const uint8_t* p = rowAddress + 4 * static_cast<std::size_t>(column);
      // Little-endian word, as the bitmap layout defines it.
      return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    }
    case 8:
      return rowAddress[column];
    case 4:
      return (rowAddress[column / 2] >> (column % 2 == 0 ? 4 : 0)) & 0x0F;
    default:  // 1
      return (rowAddress[column / 8] >> (7 - column % 8)) & 0x01;
  }
}

void WriteDisplayBitmapPixel(const DisplayBitmap* bitmap, uint8_t* rowAddress, int column,
                             uint32_t pixel) {
  switch (bitmap->depth) {
    case 32: {
      uint8_t* p = rowAddress + 4 * static_cast<std::size_t>(column);
      p[0] = static_cast<uint8_t>(pixel);
      p[1] = static_cast<uint8_t>(pixel >> 8);
      p[2] = static_cast<uint8_t>(pixel >> 16);
      p[3] = static_cast<uint8_t>(pixel >> 24);
      return;
    }
    case 8:
      rowAddress[column] = static_cast<uint8_t>(pixel);
      return;
    case 4: {
      int shift = column % 2 == 0 ? 4 : 0;
      uint8_t& byte = rowAddress[column / 2];
      byte = static_cast<uint8_t>((byte & ~(0x0F << shift)) | (pixel & 0x0F) << shift);
      return;
    }
    default: {  // 1
      int shift = 7 - column % 8;
      uint8_t& byte = rowAddress[column / 8];
      byte = static_cast<uint8_t>((byte & ~(1 << shift)) | (pixel & 0x01) << shift);
      return;
    }
  }
}

void DisplayPixelToColor(const DisplayBitmap* bitmap, uint32_t pixel, int* red, int* green,
                         int* blue) {
  if (bitmap->depth > 8) {
    *red = (pixel >> 16) & 0xFF;
    *green = (pixel >> 8) & 0xFF;
    *blue = pixel & 0xFF;
    return;
  }
  if (pixel < static_cast<uint32_t>(PaletteSize(bitmap)) &&
      GetDisplayBitmapColor(bitmap, static_cast<int>(pixel), red, green, blue))
    return;
  *red = *green = *blue = 0;
}

}  // namespace quillet
