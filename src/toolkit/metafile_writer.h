// A Windows Metafile recorder: turns drawing calls into the little-endian
// records of the 16-bit metafile format, in memory, so that pictures can be
// saved as .wmf files and put on the clipboard for other programs.
//
// Plain C++ with no platform dependency.  Invariants: the buffer always starts
// with the 18-byte metafile header, which WmfFinish fills in (total size in
// 16-bit words, largest record, object-table size); object indexes are handed
// out as the format requires, always the lowest free slot; every record is a
// whole number of 16-bit words.  After an allocation failure the recorder keeps
// its state but records nothing more, and WmfFinish reports the failure.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillet {

// A colour as the metafile stores it: 0x00BBGGRR.
using WmfColor = uint32_t;

constexpr int kWmfMaxObjects = 16;

struct MetafileWriter {
  uint8_t* bytes;
  std::size_t size;
  std::size_t capacity;
  uint32_t largestRecord;  // in 16-bit words
  bool objectUsed[kWmfMaxObjects];
  int16_t objectCount;     // size of the object table the player needs
  bool failed;
};

// Raster operations of the binary raster mode record.
constexpr int16_t WMF_R2_NOT = 6;       // inverts what is below
constexpr int16_t WMF_R2_COPYPEN = 13;  // paints the pen or brush colour

// Starts a recording; false when the first buffer cannot be had.
bool WmfBegin(MetafileWriter* writer);
// Ends it: writes the end record and the header; hands over the bytes (owned
// by the caller, FreeMemory) or frees them and gives false after a failure.
bool WmfFinish(MetafileWriter* writer, uint8_t** bytes, std::size_t* size);
// Drops a recording that will not be finished.
void WmfAbandon(MetafileWriter* writer);

void WmfSetMapMode(MetafileWriter* writer, int16_t mode);
void WmfSetWindowOrigin(MetafileWriter* writer, int16_t x, int16_t y);
void WmfSetWindowExtent(MetafileWriter* writer, int16_t width, int16_t height);
void WmfSetBackgroundMode(MetafileWriter* writer, int16_t mode);  // 1 transparent
void WmfSetRasterMode(MetafileWriter* writer, int16_t mode);
void WmfSetTextColor(MetafileWriter* writer, WmfColor color);

// Object creation gives the object's index, or -1 when the table is full or
// recording failed.  Width 0 with style 5 (null) is the absent pen.
int16_t WmfCreatePen(MetafileWriter* writer, int16_t style, int16_t width, WmfColor color);
int16_t WmfCreateBrush(MetafileWriter* writer, int16_t style, WmfColor color);  // style 0 solid, 1 hollow
int16_t WmfCreateFont(MetafileWriter* writer, int16_t height, int16_t weight, bool italic,
                      bool underline, bool strikeOut, const char* face);
void WmfSelectObject(MetafileWriter* writer, int16_t index);
void WmfDeleteObject(MetafileWriter* writer, int16_t index);

void WmfSaveState(MetafileWriter* writer);
void WmfRestoreState(MetafileWriter* writer);  // the state saved last
void WmfIntersectClip(MetafileWriter* writer, int16_t left, int16_t top, int16_t right, int16_t bottom);

void WmfRectangle(MetafileWriter* writer, int16_t left, int16_t top, int16_t right, int16_t bottom);
void WmfEllipse(MetafileWriter* writer, int16_t left, int16_t top, int16_t right, int16_t bottom);
void WmfMoveTo(MetafileWriter* writer, int16_t x, int16_t y);
void WmfLineTo(MetafileWriter* writer, int16_t x, int16_t y);
void WmfTextOut(MetafileWriter* writer, int16_t x, int16_t y, const char* text, int16_t length);

// A picture copied from 32-bit pixels (0xAARRGGBB, top row first, `stride`
// pixels per row) into the destination rectangle, stretched as needed.
void WmfStretchPixels(MetafileWriter* writer, const uint32_t* pixels, int16_t width, int16_t height,
                      int stride, int16_t destLeft, int16_t destTop, int16_t destWidth,
                      int16_t destHeight);

}  // namespace quillet
