// libFuzzer target for the TIFF readers: any bytes go through ReadTIFFBitmap (a
// picture that reads becomes an Image, is written as 8-bit TIFF again and must read
// back with the same colours) and, from a file, through ReadTIFFSamples.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <tiffio.h>
#include <unistd.h>

#include "formats/bitmap_image.h"
#include "formats/tiff_format.h"
#include "formats/tiff_stream.h"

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
  DisplayBitmap* bitmap = ReadTIFFBitmap(stream);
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

// Both readers size their picture from the header before reading it, so only files
// that declare a modest picture go through them.
bool DeclaresModestPicture(const uint8_t* data, std::size_t size) {
  if (size == 0) return true;
  std::FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!stream) return false;
  TIFF* tif = OpenTIFFStream(stream, "", "r");
  uint32_t width = 0, length = 0;
  if (tif) {
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &length);
    TIFFClose(tif);
  }
  std::fclose(stream);
  return !tif || static_cast<uint64_t>(width) * length <= kLargestConvertedPixels;
}

void ReadSamples(const uint8_t* data, std::size_t size) {
  static char path[64];
  if (!path[0]) std::snprintf(path, sizeof path, "/tmp/quillet_fuzz_tiff_%d.tif", static_cast<int>(getpid()));
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return;
  bool written = std::fwrite(data, 1, size, file) == size;
  std::fclose(file);
  if (written) DestroyImage(ReadTIFFSamples(path));
  std::remove(path);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SilenceTIFFDiagnostics();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!DeclaresModestPicture(data, size)) return 0;
  ReadSamples(data, size);
  DisplayBitmap* bitmap = ReadBytes(data, size);
  if (!bitmap) return 0;
  if (static_cast<long>(GetDisplayBitmapWidth(bitmap)) * GetDisplayBitmapHeight(bitmap) <= kLargestConvertedPixels) {
    DestroyImage(ImageFromBitmap("fuzz", bitmap));
    // libtiff seeks back to finish its header, which a memory stream would take as
    // the end of the file: the copy goes through a temporary file.
    std::FILE* out = std::tmpfile();
    bool ok = out && WriteTIFF8(bitmap, "fuzz", out);
    if (ok) {
      std::rewind(out);
      DisplayBitmap* again = ReadTIFFBitmap(out);
      if (!again || !SameColours(bitmap, again)) std::abort();
      FreeDisplayBitmap(again);
    }
    if (out) std::fclose(out);
  }
  FreeDisplayBitmap(bitmap);
  return 0;
}
