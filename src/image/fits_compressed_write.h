// Writing an image as a tile-compressed FITS file (.fz): an empty primary array
// and one compressed image extension, made by cfitsio as fpack makes them.
// Integer images are compressed without loss; floating-point images are
// quantized as fpack does by default with Rice, or kept exactly with GZIP_2.
#pragma once

#include <cstdio>

#include "image/fits_image.h"

namespace quillet {

enum FITSCompression : int16_t {
  FITS_COMPRESS_RICE = 1,   // RICE_1
  FITS_COMPRESS_GZIP = 2,   // GZIP_2, lossless also for floating point
};

// Writes the whole compressed file.  True when every write succeeded.
bool WriteCompressedFITSFile(std::FILE* stream, const FITSImage* image, FITSCompression compression);

}  // namespace quillet
