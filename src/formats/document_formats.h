// The part of File > Open and File > Save As that needs no window: recognising a
// file's format by its content, opening it with that format's reader, and writing an
// Image in a FileFormat.  The program's document commands and quillet-cli both use it.
//
// Formats are recognised in the order JPEG, TIFF, GIF, FITS, BMP; the first test that
// succeeds decides, never the file name.  FITS and 16-bit TIFF are written from the
// samples, the other formats from the picture as displayed (the window's bitmap).
#pragma once

#include <cstdio>

#include "display/display_bitmap.h"
#include "image/image.h"

namespace quillet {

// The format of the file at `path` by its content, or FMT_NONE when no reader
// recognises it (or the file can't be opened).
FileFormat DetectFileFormat(const char* path);

// A new Image read from `path` by the reader of `format`; nullptr when the reader
// fails or the format has no reader (FMT_TIFF16 files are read as FMT_TIFF).  Then
// *message, when given, is the string-table message that says why: the file holds
// no image, or (the general case) it can't be read.
Image* OpenImageAsFormat(const char* path, FileFormat format, int* message = nullptr);

// DetectFileFormat, then OpenImageAsFormat; nullptr when the format is not
// recognised or the reader fails.
Image* OpenImageFile(const char* path);

// Writes `image` in `format` on the open `stream`: FITS and 16-bit TIFF from the
// samples; GIF, JPEG (quality 75), 8-bit TIFF and BMP from `bitmap`, the picture as
// displayed.  `title` is the file title, which libtiff puts in its diagnostics.
// True only when the writer succeeded and everything reached the stream's file.
// The stream is not closed.
bool WriteImageFile(const Image* image, const DisplayBitmap* bitmap, FileFormat format,
                    std::FILE* stream, const char* title);

}  // namespace quillet
