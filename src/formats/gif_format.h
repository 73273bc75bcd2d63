// GIF files through giflib 5: recognition, decoding the first image into a
// DisplayBitmap, opening as an Image, and encoding an indexed DisplayBitmap.
//
// giflib reports through return codes; every failure closes the library handle and
// frees the bitmap and buffers the operation made.  Only the first image of a file
// is read; extension blocks are skipped.
#pragma once

#include <cstdio>

#include "display/display_bitmap.h"
#include "image/image.h"

namespace quillet {

// True when giflib opens the file (signature and screen descriptor read).
bool IsGIFFile(const char* path);

// The first image on `stream` as an 8-bit bitmap whose palette is the image's local
// colour map, or the global one when it has none; rows in picture order also for
// interlaced images.  nullptr for a file without image or colour map, or on error.
DisplayBitmap* ReadGIFBitmap(std::FILE* stream);

// A new IMAGE_RGB Image read from the GIF file at `path`, with its path and format
// FMT_GIF; nullptr on failure.
Image* OpenGIFImage(const char* path);

// Encodes a bitmap of 8 bits per pixel or fewer as a GIF87a file with one image and
// the bitmap's palette as global colour map.  False for deeper bitmaps (colour
// pictures have no palette) and on any write failure.
bool WriteGIF(const DisplayBitmap* bitmap, std::FILE* stream);

}  // namespace quillet
