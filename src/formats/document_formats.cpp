// Format recognition, reading by format and writing by format (see document_formats.h).
#include "formats/document_formats.h"

#include "formats/bmp_format.h"
#include "formats/gif_format.h"
#include "formats/jpeg_format.h"
#include "formats/tiff_format.h"
#include "image/fits_compressed_write.h"
#include "image/fits_file.h"
#include "resources/string_table.h"

namespace quillet {
namespace {

struct FormatTest {
  bool (*recognises)(const char* path);
  FileFormat format;
};

// Recognition order: the cheap, unambiguous signatures of the libraries first; FITS
// and BMP, whose tests are the program's own, last.
constexpr FormatTest kFormatTests[] = {
    {IsJPEGFile, FMT_JPEG}, {IsTIFFFile, FMT_TIFF}, {IsGIFFile, FMT_GIF},
    {IsFITSFile, FMT_FITS}, {IsBMPFile, FMT_BMP},
};

}  // namespace

FileFormat DetectFileFormat(const char* path) {
  for (const FormatTest& test : kFormatTests)
    if (test.recognises(path)) return test.format;
  return FMT_NONE;
}

Image* OpenImageAsFormat(const char* path, FileFormat format, int* message) {
  if (message) *message = STR_CANT_READ_FILE;
  switch (format) {
    case FMT_FITS: {
      FITSReadOutcome outcome = FITS_READ_FAILED;
      Image* image = OpenFITSImage(path, &outcome);
      if (message && outcome == FITS_READ_NO_IMAGE) *message = STR_NO_IMAGE_IN_FILE;
      return image;
    }
    case FMT_GIF: return OpenGIFImage(path);
    case FMT_JPEG: return OpenJPEGImage(path);
    case FMT_TIFF:
    case FMT_TIFF16: return OpenTIFFImage(path);
    case FMT_BMP: return OpenBMPImage(path);
    default: return nullptr;
  }
}

Image* OpenImageFile(const char* path) {
  return OpenImageAsFormat(path, DetectFileFormat(path));
}

bool WriteImageFile(const Image* image, const DisplayBitmap* bitmap, FileFormat format,
                    std::FILE* stream, const char* title) {
  if (!image || !stream) return false;
  bool written = false;
  switch (format) {
    case FMT_FITS: written = WriteFITSFile(stream, GetImageFITS(image)); break;
    case FMT_FITS_RICE: written = WriteCompressedFITSFile(stream, GetImageFITS(image), FITS_COMPRESS_RICE); break;
    case FMT_FITS_GZIP: written = WriteCompressedFITSFile(stream, GetImageFITS(image), FITS_COMPRESS_GZIP); break;
    case FMT_GIF: written = WriteGIF(bitmap, stream); break;
    case FMT_JPEG: written = WriteJPEG(bitmap, kDocumentJPEGQuality, stream); break;
    case FMT_TIFF: written = WriteTIFF8(bitmap, title, stream); break;
    case FMT_TIFF16: written = WriteTIFF16(image, stream, title); break;
    case FMT_BMP: written = WriteBMP(bitmap, stream); break;
    default: break;
  }
  // Buffered bytes that can't reach the disk are a failed write too.
  return std::fflush(stream) == 0 && written;
}

}  // namespace quillet
