// Tile-compressed FITS files through cfitsio; see fits_compressed_write.h.
//
// The image is first written as a plain file in memory by the program's own
// writer (so its cards, type and BLANK are exactly those of a plain save), and
// cfitsio compresses that into a second file in memory, which is then copied to
// the stream.
#include "image/fits_compressed_write.h"

#include <fitsio.h>

#include <cstdlib>

#include "image/fits_file.h"

namespace quillet {
namespace {

void* GrowMemoryFile(void* block, std::size_t size) { return std::realloc(block, size); }

}  // namespace

bool WriteCompressedFITSFile(std::FILE* stream, const FITSImage* image, FITSCompression compression) {
  char* plain = nullptr;
  std::size_t plainSize = 0;
  std::FILE* memory = open_memstream(&plain, &plainSize);
  if (!memory) return false;
  bool ok = WriteFITSFile(memory, image);
  ok = std::fclose(memory) == 0 && ok;
  int status = ok ? 0 : 1;
  fitsfile* in = nullptr;
  fitsfile* out = nullptr;
  void* inBuffer = plain;
  std::size_t inSize = plainSize;
  void* packed = nullptr;
  std::size_t packedCapacity = 0;
  fits_open_memfile(&in, "plain.fits", READONLY, &inBuffer, &inSize, 0, nullptr, &status);
  fits_create_memfile(&out, &packed, &packedCapacity, 0, GrowMemoryFile, &status);
  fits_create_img(out, BYTE_IMG, 0, nullptr, &status);  // the empty primary array
  fits_set_compression_type(out, compression == FITS_COMPRESS_GZIP ? GZIP_2 : RICE_1, &status);
  if (compression == FITS_COMPRESS_GZIP) fits_set_quantize_level(out, 0.0f, &status);  // floats kept exactly
  fits_img_compress(in, out, &status);
  int32_t index = 0;
  if (FindFITSCard(image->header, "CHECKSUM", &index)) fits_write_chksum(out, &status);
  LONGLONG headerStart = 0, dataStart = 0, dataEnd = 0;
  fits_get_hduaddrll(out, &headerStart, &dataStart, &dataEnd, &status);
  int closing = 0;
  if (out) fits_flush_file(out, &closing);
  closing = 0;
  if (out) fits_close_file(out, &closing);
  closing = 0;
  if (in) fits_close_file(in, &closing);
  // The file ends with the compressed unit's data, filled to a whole record.
  const std::size_t length = static_cast<std::size_t>((dataEnd + 2879) / 2880 * 2880);
  ok = status == 0 && packed && length <= packedCapacity && std::fwrite(packed, 1, length, stream) == length &&
       !std::ferror(stream);
  std::free(packed);
  std::free(plain);
  return ok;
}

}  // namespace quillet
