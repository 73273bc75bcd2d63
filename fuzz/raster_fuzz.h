// What the raster-format fuzz targets share: reading a picture from the fuzzer's
// bytes, and the round trip every accepted picture must survive — it converts to
// an Image, and what the writer makes of it reads back (with the same colours for
// the lossless formats, the same size for JPEG).
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "display/display_bitmap.h"
#include "formats/bitmap_image.h"

namespace quillet::fuzz {

// Pictures larger than this are not converted (and, where the header tells, not
// decoded), so that a header promising a huge picture tests the decoder, not the
// machine's memory.
constexpr long kLargestConvertedPixels = 1L << 22;

using BitmapReader = DisplayBitmap* (*)(std::FILE* stream);

inline DisplayBitmap* ReadBitmapFromBytes(BitmapReader read, const void* bytes, std::size_t size) {
  if (size == 0) return nullptr;  // fmemopen refuses an empty buffer
  std::FILE* stream = fmemopen(const_cast<void*>(bytes), size, "rb");
  if (!stream) return nullptr;
  DisplayBitmap* bitmap = read(stream);
  std::fclose(stream);
  return bitmap;
}

inline bool SameSize(const DisplayBitmap* a, const DisplayBitmap* b) {
  return GetDisplayBitmapWidth(a) == GetDisplayBitmapWidth(b) && GetDisplayBitmapHeight(a) == GetDisplayBitmapHeight(b);
}

inline bool SameColours(const DisplayBitmap* a, const DisplayBitmap* b) {
  if (!SameSize(a, b)) return false;
  for (int r = 0; r < GetDisplayBitmapHeight(a); ++r)
    for (int c = 0; c < GetDisplayBitmapWidth(a); ++c) {
      int ar, ag, ab, br, bg, bb;
      DisplayPixelToColor(a, ReadDisplayBitmapPixel(a, GetDisplayBitmapRow(a, r), c), &ar, &ag, &ab);
      DisplayPixelToColor(b, ReadDisplayBitmapPixel(b, GetDisplayBitmapRow(b, r), c), &br, &bg, &bb);
      if (ar != br || ag != bg || ab != bb) return false;
    }
  return true;
}

inline bool IsModest(const DisplayBitmap* bitmap) {
  return static_cast<long>(GetDisplayBitmapWidth(bitmap)) * GetDisplayBitmapHeight(bitmap) <= kLargestConvertedPixels;
}

// Converts `bitmap` to an Image, writes it with `write` and reads that back with
// `read`; aborts (a finding) when a successful write does not read back or `same`
// does not hold.  `write` is (const DisplayBitmap*, FILE*) -> bool.  The copy goes
// through a temporary file because libtiff seeks back to finish its header, which
// a memory stream would take as the end of the file.
template <typename Writer>
void CheckRoundTrip(DisplayBitmap* bitmap, BitmapReader read, Writer write,
                    bool (*same)(const DisplayBitmap*, const DisplayBitmap*)) {
  DestroyImage(ImageFromBitmap("fuzz", bitmap));
  std::FILE* out = std::tmpfile();
  if (out && write(bitmap, out)) {
    std::rewind(out);
    DisplayBitmap* again = read(out);
    if (!again || !same(bitmap, again)) std::abort();
    FreeDisplayBitmap(again);
  }
  if (out) std::fclose(out);
}

}  // namespace quillet::fuzz
