// libFuzzer target for the TIFF readers: any bytes go through ReadTIFFBitmap (a
// picture that reads becomes an Image, is written as 8-bit TIFF again and must read
// back with the same colours) and, from a file, through ReadTIFFSamples.
#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "formats/tiff_format.h"
#include "formats/tiff_stream.h"
#include "raster_fuzz.h"

using namespace quillet;

namespace {

bool WriteTIFF8Copy(const DisplayBitmap* bitmap, std::FILE* stream) { return WriteTIFF8(bitmap, "fuzz", stream); }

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
  return !tif || static_cast<uint64_t>(width) * length <= fuzz::kLargestConvertedPixels;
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
  DisplayBitmap* bitmap = fuzz::ReadBitmapFromBytes(ReadTIFFBitmap, data, size);
  if (!bitmap) return 0;
  if (fuzz::IsModest(bitmap)) fuzz::CheckRoundTrip(bitmap, ReadTIFFBitmap, WriteTIFF8Copy, fuzz::SameColours);
  FreeDisplayBitmap(bitmap);
  return 0;
}
