// JPEG files through libjpeg's 6b interface: recognition, decoding into a
// DisplayBitmap, opening as an Image, and encoding a DisplayBitmap.
//
// Library errors never leave this file: the error exit returns control to the
// operation, which destroys the library object and frees what it made before it
// reports failure.  The library's warnings are not shown (the program logs nothing).
#pragma once

#include <cstdio>

#include "display/display_bitmap.h"
#include "image/image.h"

namespace quillet {

// Quality the document commands write JPEG files with.
constexpr int kDocumentJPEGQuality = 75;

// True when libjpeg reads a valid header (with an image) from the file.
bool IsJPEGFile(const char* path);

// The picture on `stream`: an 8-bit bitmap with a grey ramp for one-component files,
// otherwise a 32-bit bitmap of the first three output components as red, green and
// blue.  nullptr on any failure.
DisplayBitmap* ReadJPEGBitmap(std::FILE* stream);

// A new IMAGE_RGB Image read from the JPEG file at `path`, with its path and format
// FMT_JPEG; nullptr on failure.
Image* OpenJPEGImage(const char* path);

// Encodes the bitmap's colours as a three-component RGB JPEG of `quality` (0..100,
// baseline-compatible tables) on `stream`.  True on success.
bool WriteJPEG(const DisplayBitmap* bitmap, int quality, std::FILE* stream);

}  // namespace quillet
