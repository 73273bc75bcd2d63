// libFuzzer target for the JPEG reader: any bytes go through ReadJPEGBitmap; a
// picture that reads becomes an Image and is written as JPEG again, which must read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "formats/bitmap_image.h"
#include "formats/jpeg_format.h"

using namespace quillet;

namespace {

// Pictures larger than this are not decoded, so that a header promising a huge
// picture tests the decoder, not the machine's memory.
constexpr long kLargestConvertedPixels = 1L << 22;

DisplayBitmap* ReadBytes(const void* bytes, std::size_t size) {
  if (size == 0) return nullptr;  // fmemopen refuses an empty buffer
  std::FILE* stream = fmemopen(const_cast<void*>(bytes), size, "rb");
  if (!stream) return nullptr;
  DisplayBitmap* bitmap = ReadJPEGBitmap(stream);
  std::fclose(stream);
  return bitmap;
}

// The decoder fills a picture to its declared size even from a few bytes, so
// inputs whose frame header declares more than the limit are passed over.
bool DeclaresModestPicture(const uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i + 8 < size; ++i)
    if (data[i] == 0xFF && data[i + 1] >= 0xC0 && data[i + 1] <= 0xCF && data[i + 1] != 0xC4 &&
        data[i + 1] != 0xC8 && data[i + 1] != 0xCC) {
      long height = data[i + 5] << 8 | data[i + 6];
      long width = data[i + 7] << 8 | data[i + 8];
      if (width * height > kLargestConvertedPixels) return false;
    }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!DeclaresModestPicture(data, size)) return 0;
  DisplayBitmap* bitmap = ReadBytes(data, size);
  if (!bitmap) return 0;
  DestroyImage(ImageFromBitmap("fuzz", bitmap));
  char* written = nullptr;
  std::size_t writtenSize = 0;
  std::FILE* out = open_memstream(&written, &writtenSize);
  bool ok = out && WriteJPEG(bitmap, kDocumentJPEGQuality, out);
  if (out) std::fclose(out);
  if (ok) {
    DisplayBitmap* again = ReadBytes(written, writtenSize);
    if (!again || GetDisplayBitmapWidth(again) != GetDisplayBitmapWidth(bitmap) ||
        GetDisplayBitmapHeight(again) != GetDisplayBitmapHeight(bitmap))
      std::abort();
    FreeDisplayBitmap(again);
  }
  std::free(written);
  FreeDisplayBitmap(bitmap);
  return 0;
}
