// libFuzzer target for the JPEG reader: any bytes go through ReadJPEGBitmap; a
// picture that reads becomes an Image and is written as JPEG again, which must read.
#include <cstdint>

#include "formats/jpeg_format.h"
#include "raster_fuzz.h"

using namespace quillet;

namespace {

// The decoder fills a picture to its declared size even from a few bytes, so
// inputs whose frame header declares more than the limit are passed over.
bool DeclaresModestPicture(const uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i + 8 < size; ++i)
    if (data[i] == 0xFF && data[i + 1] >= 0xC0 && data[i + 1] <= 0xCF && data[i + 1] != 0xC4 &&
        data[i + 1] != 0xC8 && data[i + 1] != 0xCC) {
      long height = data[i + 5] << 8 | data[i + 6];
      long width = data[i + 7] << 8 | data[i + 8];
      if (width * height > fuzz::kLargestConvertedPixels) return false;
    }
  return true;
}

bool WriteDocumentJPEG(const DisplayBitmap* bitmap, std::FILE* stream) {
  return WriteJPEG(bitmap, kDocumentJPEGQuality, stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!DeclaresModestPicture(data, size)) return 0;
  DisplayBitmap* bitmap = fuzz::ReadBitmapFromBytes(ReadJPEGBitmap, data, size);
  if (!bitmap) return 0;
  // JPEG is lossy: the copy must only read back at the same size.
  fuzz::CheckRoundTrip(bitmap, ReadJPEGBitmap, WriteDocumentJPEG, fuzz::SameSize);
  FreeDisplayBitmap(bitmap);
  return 0;
}
