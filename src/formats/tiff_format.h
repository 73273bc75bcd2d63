// TIFF files through libtiff 4 on the program's own streams: recognition, a direct
// reader for 16-bit integer and 32-bit float samples, a general reader into a
// DisplayBitmap for everything else, an 8-bit writer of the displayed picture and a
// 16-bit writer of the samples.
//
// Every failure closes the library handle and frees what the operation made.  Tags
// the TIFF standard gives a default (SamplesPerPixel, BitsPerSample,
// PlanarConfiguration, SampleFormat) read as that default when a file omits them.
#pragma once

#include <cstdio>

#include "display/display_bitmap.h"
#include "image/image.h"

namespace quillet {

// True when libtiff opens the file for reading.
bool IsTIFFFile(const char* path);

// The samples themselves, unscaled, for strip-organised, interleaved files of 16-bit
// unsigned or signed integers or 32-bit floats with Photometric 0 or 1 (first sample
// of each pixel, IMAGE_MONO) or Photometric 2 with three samples (IMAGE_RGB).
// nullptr for any other file (and on failure), which the general reader then takes.
Image* ReadTIFFSamples(const char* path);

// Everything else as a bitmap: 1-, 4- and 8-bit single-sample strip files (palette,
// black-is-zero or white-is-zero) at their own depth with their colours as palette;
// all other files through libtiff's RGBA reader into a 32-bit bitmap.
DisplayBitmap* ReadTIFFBitmap(std::FILE* stream);

// ReadTIFFSamples, else ReadTIFFBitmap converted to an IMAGE_RGB Image; the Image gets
// the path and format FMT_TIFF either way.  nullptr on failure.
Image* OpenTIFFImage(const char* path);

// The displayed picture as an uncompressed 8-bit TIFF: RGB for 32-bit bitmaps; for
// indexed bitmaps the indices at their own depth with the palette as ColorMap (a
// 1-bit bitmap whose palette is plain black and white is written as greyscale).
// False when the handle or the row buffer can't be made or any row fails to write.
bool WriteTIFF8(const DisplayBitmap* bitmap, const char* title, std::FILE* stream);

// The samples of an IMAGE_MONO or IMAGE_RGB Image as an uncompressed 16-bit unsigned
// TIFF: each sample truncated toward zero and cut to its low 16 bits (70000 gives
// 4464, -1 gives 65535; not-a-number and infinities give 0).  False for other image
// types and on any failure.
bool WriteTIFF16(const Image* image, std::FILE* stream, const char* title);

}  // namespace quillet
