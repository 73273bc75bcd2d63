// Metafile pictures: drawing recorded as a Windows Metafile, to be saved as a
// placeable .wmf file or put on the clipboard.
//
// Between BeginMetafile and EndMetafile the drawing port records: the
// recorded rectangle's top-left corner becomes the picture's origin and its
// size the picture's extent.  The picture keeps the metafile's bytes (without
// the placeable header, which belongs to files) and a rendering of the same
// drawing for programs that take pictures as pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "toolkit/toolkit.h"

namespace quillet {

struct Metafile;  // opaque: the recorded bytes and their rendering

struct MetafilePicture {
  int32_t mappingMode;  // 1
  int32_t width;
  int32_t height;
  Metafile* metafile;   // nullptr until the recording ends
};

// Starts recording the drawing of `window` within `rect`; nullptr when memory
// runs out (nothing is then open).
MetafilePicture* BeginMetafile(Window* window, const Rect* rect);
// Ends the recording and stores it in the picture; no port is open afterwards.
void EndMetafile(Window* window, MetafilePicture* picture);
void FreeMetafilePicture(MetafilePicture* picture);

// The metafile's bytes (header and records), or nullptr before the recording ended.
const uint8_t* GetMetafileBytes(const MetafilePicture* picture, std::size_t* size);

// The 22-byte header of a placeable metafile file: its key, a bounding box of
// (0, 0, width, height) in units of which `unitsPerInch` make an inch, and the
// checksum of the ten words before it.
constexpr std::size_t kPlaceableHeaderBytes = 22;
void MakePlaceableHeader(uint8_t header[kPlaceableHeaderBytes], int16_t width, int16_t height,
                         int16_t unitsPerInch);

// Writes the picture as a placeable metafile file: the header, in units of the
// screen's pixels per inch, and the metafile's bytes.  1 when every byte was written.
int WritePlaceableMetafile(const MetafilePicture* picture, std::FILE* stream);

// Copies the rendering of a finished picture, width x height pixels of
// red << 16 | green << 8 | blue, to `topRow`, the rows `stride` bytes apart
// (negative for pictures stored bottom-up).  1 on success, 0 before the
// recording ended.
int CopyMetafileRendering(const MetafilePicture* picture, uint8_t* topRow, int32_t stride);

// Puts the picture on the clipboard as metafile bytes (image/x-wmf, a placeable
// file) and as a PNG of the same drawing.  1 on success.
int CopyMetafileToClipboard(const MetafilePicture* picture);

}  // namespace quillet
