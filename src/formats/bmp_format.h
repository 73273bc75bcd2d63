// Windows BMP files, written and read by the program itself (no library): a reader
// of uncompressed 1-, 4-, 8-, 24- and 32-bit files (32-bit also with channel masks)
// and of RLE8 and RLE4 files, stored bottom-up or top-down, into a DisplayBitmap;
// and a writer of the displayed picture.
//
// Invariants: every number is read little-endian and checked before it sizes
// anything; axes are 1..32767; pixels outside the picture that an RLE stream
// addresses are dropped; a file that ends before its pixels do is refused.
#pragma once

#include <cstdio>

#include "display/display_bitmap.h"
#include "image/image.h"

namespace quillet {

// True when the file starts with a BMP file header and an information header of a
// kind the reader decodes.
bool IsBMPFile(const char* path);

// The picture on `stream` (which stands at the file's first byte): 1-, 4- and 8-bit
// files and RLE files keep their depth with the file's colour table as palette;
// 24- and 32-bit files become 32-bit bitmaps.  nullptr on failure.
DisplayBitmap* ReadBMPBitmap(std::FILE* stream);

// A new IMAGE_RGB Image read from the BMP file at `path`, with its path and format
// FMT_BMP; nullptr on failure.
Image* OpenBMPImage(const char* path);

// Writes the bitmap as an uncompressed bottom-up BMP: 8 bits per pixel with the
// palette for indexed bitmaps, 24 bits otherwise.  True when every byte was written.
bool WriteBMP(const DisplayBitmap* bitmap, std::FILE* stream);

}  // namespace quillet
