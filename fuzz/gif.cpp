// libFuzzer target for the GIF reader: any bytes go through ReadGIFBitmap; a
// picture that reads becomes an Image, is written as GIF again and must read back
// with the same colours.
#include <cstdint>

#include "formats/gif_format.h"
#include "raster_fuzz.h"

using namespace quillet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DisplayBitmap* bitmap = fuzz::ReadBitmapFromBytes(ReadGIFBitmap, data, size);
  if (!bitmap) return 0;
  if (fuzz::IsModest(bitmap)) fuzz::CheckRoundTrip(bitmap, ReadGIFBitmap, WriteGIF, fuzz::SameColours);
  FreeDisplayBitmap(bitmap);
  return 0;
}
