// libFuzzer target for the FITS reader: any bytes go through ReadFITSFile; what
// reads is written again and must read back to the same numbers and samples.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "image/fits_file.h"
#include "image/fits_image.h"

using namespace quillet;

namespace {

FITSImage* ReadBytes(const void* bytes, std::size_t size) {
  if (size == 0) return nullptr;  // fmemopen refuses an empty buffer
  std::FILE* stream = fmemopen(const_cast<void*>(bytes), size, "rb");
  if (!stream) return nullptr;
  FITSImage* image = ReadFITSFile(stream);
  std::fclose(stream);
  return image;
}

bool SameSample(float a, float b) { return a == b || (a != a && b != b); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FITSImage* image = ReadBytes(data, size);
  if (!image) return 0;
  char* written = nullptr;
  std::size_t writtenSize = 0;
  std::FILE* out = open_memstream(&written, &writtenSize);
  bool ok = out && WriteFITSFile(out, image);
  if (out) std::fclose(out);
  if (ok) {
    FITSImage* again = ReadBytes(written, writtenSize);
    if (!again || again->bitpix != image->bitpix || again->naxis1 != image->naxis1 ||
        again->naxis2 != image->naxis2 || again->naxis3 != image->naxis3)
      std::abort();
    // Integer types and scaled data may legitimately wrap or round on the way
    // back; unscaled floating-point samples must survive exactly.
    if (image->bitpix == -32 && image->bzero == 0.0 && image->bscale == 1.0)
      for (int32_t p = 0; p < image->naxis3; ++p)
        for (int32_t r = 0; r < image->naxis2; ++r)
          for (int32_t c = 0; c < image->naxis1; ++c)
            if (!SameSample(image->data[p][r][c], again->data[p][r][c])) std::abort();
    FreeFITSImage(again);
  }
  std::free(written);
  FreeFITSImage(image);
  return 0;
}
