// libFuzzer target for the GIF reader: any bytes go through ReadGIFBitmap; a
// picture that reads becomes an Image, is written as GIF again and must read back
// with the same colours.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "formats/bitmap_image.h"
#include "formats/gif_format.h"

using namespace quillet;

namespace {

// Pictures larger than this are not converted (or, where the header tells, not
// decoded), so that a header promising a huge picture tests the decoder, not the
// machine's memory.
constexpr long kLargestConvertedPixels = 1L << 22;

DisplayBitmap* ReadBytes(const void* bytes, std::size_t size) {
  if (size == 0) return nullptr;  // fmemopen refuses an empty buffer
  std::FILE* stream = fmemopen(const_cast<void*>(bytes), size, "rb");
  if (!stream) return nullptr;
  DisplayBitmap* bitmap = ReadGIFBitmap(stream);
  std::fclose(stream);
  return bitmap;
}

bool SameColours(const DisplayBitmap* a, const DisplayBitmap* b) {
  if (GetDisplayBitmapWidth(a) != GetDisplayBitmapWidth(b) || GetDisplayBitmapHeight(a) != GetDisplayBitmapHeight(b))
    return false;
  for (int r = 0; r < GetDisplayBitmapHeight(a); ++r)
    for (int c = 0; c < GetDisplayBitmapWidth(a); ++c) {
      int ar, ag, ab, br, bg, bb;
      DisplayPixelToColor(a, ReadDisplayBitmapPixel(a, GetDisplayBitmapRow(a, r), c), &ar, &ag, &ab);
      DisplayPixelToColor(b, ReadDisplayBitmapPixel(b, GetDisplayBitmapRow(b, r), c), &br, &bg, &bb);
      if (ar != br || ag != bg || ab != bb) return false;
    }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DisplayBitmap* bitmap = ReadBytes(data, size);
  if (!bitmap) return 0;
  if (static_cast<long>(GetDisplayBitmapWidth(bitmap)) * GetDisplayBitmapHeight(bitmap) <= kLargestConvertedPixels) {
    DestroyImage(ImageFromBitmap("fuzz", bitmap));
    char* written = nullptr;
    std::size_t writtenSize = 0;
    std::FILE* out = open_memstream(&written, &writtenSize);
    bool ok = out && WriteGIF(bitmap, out);
    if (out) std::fclose(out);
    if (ok) {
      DisplayBitmap* again = ReadBytes(written, writtenSize);
      if (!again || !SameColours(bitmap, again)) std::abort();
      FreeDisplayBitmap(again);
    }
    std::free(written);
  }
  FreeDisplayBitmap(bitmap);
  return 0;
}
