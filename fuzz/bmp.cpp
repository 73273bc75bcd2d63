// libFuzzer target for the BMP reader: any bytes go through ReadBMPBitmap; a
// picture that reads becomes an Image, is written as BMP again and must read back
// with the same colours.
#include <cstdint>

#include "formats/bmp_format.h"
#include "raster_fuzz.h"

using namespace quillet;

namespace {

// A 32-bit bitmap of the largest size a header may declare is more memory than
// the fuzzer allows, so such inputs are passed over.
bool DeclaresModestPicture(const uint8_t* data, std::size_t size) {
  if (size < 26) return true;
  auto field = [&](std::size_t at) {
    return static_cast<int32_t>(data[at] | data[at + 1] << 8 | data[at + 2] << 16 |
                                static_cast<uint32_t>(data[at + 3]) << 24);
  };
  long long pixels = static_cast<long long>(field(18)) * field(22);
  return pixels >= -fuzz::kLargestConvertedPixels && pixels <= fuzz::kLargestConvertedPixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!DeclaresModestPicture(data, size)) return 0;
  DisplayBitmap* bitmap = fuzz::ReadBitmapFromBytes(ReadBMPBitmap, data, size);
  if (!bitmap) return 0;
  if (fuzz::IsModest(bitmap)) fuzz::CheckRoundTrip(bitmap, ReadBMPBitmap, WriteBMP, fuzz::SameColours);
  FreeDisplayBitmap(bitmap);
  return 0;
}
