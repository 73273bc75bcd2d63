// Windows Metafile records, written byte by byte in little-endian order.
#include "toolkit/metafile_writer.h"

#include <cstring>
#include <initializer_list>

#include "base/little_endian.h"
#include "base/memory.h"

namespace quillet {

namespace {

// Space reserved at the front by WmfBegin and filled in by WmfFinish, once the size, object count
// and largest record are known.
constexpr std::size_t kHeaderBytes = 18;

// Record function numbers of the format.
enum : uint16_t {
  META_EOF = 0x0000,
  META_SAVEDC = 0x001E,
  META_SETBKMODE = 0x0102,
  META_SETMAPMODE = 0x0103,
  META_SETROP2 = 0x0104,
  META_RESTOREDC = 0x0127,
  META_SELECTOBJECT = 0x012D,
  META_DELETEOBJECT = 0x01F0,
  META_SETTEXTCOLOR = 0x0209,
  META_SETWINDOWORG = 0x020B,
  META_SETWINDOWEXT = 0x020C,
  META_LINETO = 0x0213,
  META_MOVETO = 0x0214,
  META_CREATEPENINDIRECT = 0x02FA,
  META_CREATEFONTINDIRECT = 0x02FB,
  META_CREATEBRUSHINDIRECT = 0x02FC,
  META_INTERSECTCLIPRECT = 0x0416,
  META_ELLIPSE = 0x0418,
  META_RECTANGLE = 0x041B,
  META_TEXTOUT = 0x0521,
  META_STRETCHDIB = 0x0F43,
};

// The raster operation written at the start of each stretched-pixels record.
constexpr uint32_t kSourceCopy = 0x00CC0020;

// Doubles the capacity until the new bytes fit; for example, capacity 256, size 250 and 20 more
// gives 512. After one failure every later call returns false, so later records are dropped and
// WmfFinish reports the failure.
bool Reserve(MetafileWriter* writer, std::size_t more) {
  if (writer->failed) return false;
  if (writer->size + more <= writer->capacity) return true;
  std::size_t capacity = writer->capacity * 2;
  while (capacity < writer->size + more) capacity *= 2;
  auto* grown = static_cast<uint8_t*>(AllocateMemory(capacity));
  if (grown == nullptr) {
    writer->failed = true;
    return false;
  }
  // Only the bytes in use are copied across.
  std::memcpy(grown, writer->bytes, writer->size);
  FreeMemory(writer->bytes);
  writer->bytes = grown;
  writer->capacity = capacity;
  return true;
}

// Appends values to the record being built; Reserve was called for them.
struct RecordBuilder {
  MetafileWriter* writer;
  // The offset that EndRecord pads up to.
  std::size_t end;  // offset just past the record
  bool ok;

  // Keeps only the low 16 bits, so negative coordinates are written in two's complement.
  void Word(int32_t value) {
    StoreLE16(writer->bytes + writer->size, static_cast<uint16_t>(value));
    writer->size += 2;
  }
  void Long(uint32_t value) {
    StoreLE32(writer->bytes + writer->size, value);
    writer->size += 4;
  }
  void Byte(uint8_t value) { writer->bytes[writer->size++] = value; }
};

// Starts a record of `parameterBytes` (rounded up to a whole word) after the
// six-byte record head; the caller adds exactly that many bytes.
RecordBuilder BeginRecord(MetafileWriter* writer, uint16_t function, std::size_t parameterBytes) {
  // Sizes count 16-bit words, including the three-word head (a 4-byte length and a 2-byte
  // function). For example, 5 parameter bytes give 3 + 3 = 6 words, which is 12 bytes.
  std::size_t words = 3 + (parameterBytes + 1) / 2;
  if (!Reserve(writer, words * 2)) return {writer, 0, false};
  RecordBuilder record{writer, writer->size + words * 2, true};
  record.Long(static_cast<uint32_t>(words));
  record.Word(function);
  // The largest record seen so far goes into the header.
  if (words > writer->largestRecord) writer->largestRecord = static_cast<uint32_t>(words);
  return record;
}

// Pads the record to its declared size (odd byte counts and fixed-size strings).
void EndRecord(RecordBuilder& record) {
  while (record.writer->size < record.end) record.Byte(0);
}

// Each value takes one whole word, so these records never need padding.
void RecordWords(MetafileWriter* writer, uint16_t function, std::initializer_list<int32_t> words) {
  RecordBuilder record = BeginRecord(writer, function, words.size() * 2);
  if (!record.ok) return;
  for (int32_t word : words) record.Word(word);
}

// Takes the lowest free slot, so deleted indices are reused. objectCount is a high-water mark that
// is never lowered. Returns -1 when every slot is in use or the writer has failed.
int16_t TakeObjectSlot(MetafileWriter* writer) {
  if (writer->failed) return -1;
  for (int16_t i = 0; i < kWmfMaxObjects; ++i) {
    if (!writer->objectUsed[i]) {
      writer->objectUsed[i] = true;
      if (i + 1 > writer->objectCount) writer->objectCount = static_cast<int16_t>(i + 1);
      return i;
    }
  }
  return -1;
}

// Metafile text is in the Windows Latin-1 code page; the program's texts are
// UTF-8.  Characters outside Latin-1 become '?'.
std::size_t ToLatin1(const char* text, int16_t length, char* out, std::size_t capacity) {
  std::size_t n = 0;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  for (int16_t i = 0; i < length && n < capacity;) {
    unsigned char c = s[i];
    if (c < 0x80) {
      out[n++] = static_cast<char>(c);
      ++i;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < length) {
      // Example: "é" is C3 A9, giving (0x03 << 6) | 0x29 = 0xE9, which is kept because it is at
      // most 0xFF.
      unsigned code = (c & 0x1Fu) << 6 | (s[i + 1] & 0x3Fu);
      out[n++] = code <= 0xFF ? static_cast<char>(code) : '?';
      i += 2;
    } else {
      out[n++] = '?';
      ++i;
      while (i < length && (s[i] & 0xC0) == 0x80) ++i;
    }
  }
  return n;
}

}  // namespace

bool WmfBegin(MetafileWriter* writer) {
  // Clears the object slots, the counts and the failed flag left by any earlier recording.
  std::memset(writer, 0, sizeof *writer);
  writer->capacity = 256;
  writer->bytes = static_cast<uint8_t*>(AllocateMemory(writer->capacity));
  if (writer->bytes == nullptr) {
    writer->failed = true;
    return false;
  }
  // Records are appended after the header, which stays blank until WmfFinish.
  writer->size = kHeaderBytes;
  // Three words is the smallest record, such as the end record.
  writer->largestRecord = 3;
  return true;
}

bool WmfFinish(MetafileWriter* writer, uint8_t** bytes, std::size_t* size) {
  // The end record is added before the failure check, so a failure while adding it is caught too.
  RecordWords(writer, META_EOF, {});
  if (writer->failed) {
    WmfAbandon(writer);
    return false;
  }
  uint8_t* head = writer->bytes;
  StoreLE16(head, 1);       // in memory
  StoreLE16(head + 2, 9);   // header words
  StoreLE16(head + 4, 0x0300);
  // The whole file's length in words, header included.
  StoreLE32(head + 6, static_cast<uint32_t>(writer->size / 2));
  StoreLE16(head + 10, static_cast<uint16_t>(writer->objectCount));
  StoreLE32(head + 12, writer->largestRecord);
  StoreLE16(head + 16, 0);
  *bytes = writer->bytes;
  *size = writer->size;
  // The caller now owns the bytes; the writer keeps no pointer to them.
  writer->bytes = nullptr;
  writer->size = writer->capacity = 0;
  return true;
}

// Marks the writer failed, so any further record calls write nothing until the next WmfBegin.
void WmfAbandon(MetafileWriter* writer) {
  FreeMemory(writer->bytes);
  writer->bytes = nullptr;
  writer->size = writer->capacity = 0;
  writer->failed = true;
}

void WmfSetMapMode(MetafileWriter* writer, int16_t mode) { RecordWords(writer, META_SETMAPMODE, {mode}); }

void WmfSetWindowOrigin(MetafileWriter* writer, int16_t x, int16_t y) {
  // Parameters are stored in reverse order: y before x, and height before width below.
  RecordWords(writer, META_SETWINDOWORG, {y, x});
}

void WmfSetWindowExtent(MetafileWriter* writer, int16_t width, int16_t height) {
  RecordWords(writer, META_SETWINDOWEXT, {height, width});
}

void WmfSetBackgroundMode(MetafileWriter* writer, int16_t mode) {
  RecordWords(writer, META_SETBKMODE, {mode});
}

void WmfSetRasterMode(MetafileWriter* writer, int16_t mode) { RecordWords(writer, META_SETROP2, {mode}); }

void WmfSetTextColor(MetafileWriter* writer, WmfColor color) {
  // The colour is written as its low word, then its high word.
  RecordWords(writer, META_SETTEXTCOLOR,
              {static_cast<int32_t>(color & 0xFFFF), static_cast<int32_t>(color >> 16)});
}

int16_t WmfCreatePen(MetafileWriter* writer, int16_t style, int16_t width, WmfColor color) {
  int16_t index = TakeObjectSlot(writer);
  if (index < 0) return -1;
  // The slot index returned is the one to pass to WmfSelectObject and WmfDeleteObject.
  RecordWords(writer, META_CREATEPENINDIRECT,
              {style, width, 0, static_cast<int32_t>(color & 0xFFFF), static_cast<int32_t>(color >> 16)});
  return writer->failed ? -1 : index;
}

int16_t WmfCreateBrush(MetafileWriter* writer, int16_t style, WmfColor color) {
  int16_t index = TakeObjectSlot(writer);
  if (index < 0) return -1;
  RecordWords(writer, META_CREATEBRUSHINDIRECT,
              {style, static_cast<int32_t>(color & 0xFFFF), static_cast<int32_t>(color >> 16), 0});
  return writer->failed ? -1 : index;
}

int16_t WmfCreateFont(MetafileWriter* writer, int16_t height, int16_t weight, bool italic,
                      bool underline, bool strikeOut, const char* face) {
  int16_t index = TakeObjectSlot(writer);
  if (index < 0) return -1;
  constexpr std::size_t kFaceBytes = 32;
  // There are 18 fixed bytes (five words and eight flag bytes) plus a 32-byte face. Cutting the
  // face to 31 bytes leaves at least one zero byte from EndRecord to end it.
  RecordBuilder record = BeginRecord(writer, META_CREATEFONTINDIRECT, 18 + kFaceBytes);
  if (!record.ok) return -1;
  record.Word(height);
  record.Word(0);  // width: the face's own
  record.Word(0);  // escapement
  record.Word(0);  // orientation
  record.Word(weight);
  record.Byte(italic ? 1 : 0);
  record.Byte(underline ? 1 : 0);
  record.Byte(strikeOut ? 1 : 0);
  record.Byte(0);  // ANSI character set
  record.Byte(0);  // default precision, clipping, quality, pitch
  record.Byte(0);
  record.Byte(0);
  record.Byte(0);
  std::size_t faceLength = face != nullptr ? std::strlen(face) : 0;
  if (faceLength > kFaceBytes - 1) faceLength = kFaceBytes - 1;
  for (std::size_t i = 0; i < faceLength; ++i) record.Byte(static_cast<uint8_t>(face[i]));
  EndRecord(record);
  return index;
}

void WmfSelectObject(MetafileWriter* writer, int16_t index) {
  // A negative index from a failed create is skipped.
  if (index >= 0) RecordWords(writer, META_SELECTOBJECT, {index});
}

void WmfDeleteObject(MetafileWriter* writer, int16_t index) {
  // Indices out of range or not in use are ignored, so deleting the same object twice writes only
  // one record.
  if (index < 0 || index >= kWmfMaxObjects || !writer->objectUsed[index]) return;
  RecordWords(writer, META_DELETEOBJECT, {index});
  writer->objectUsed[index] = false;
}

void WmfSaveState(MetafileWriter* writer) { RecordWords(writer, META_SAVEDC, {}); }

// -1 restores the most recently saved state.
void WmfRestoreState(MetafileWriter* writer) { RecordWords(writer, META_RESTOREDC, {-1}); }

void WmfIntersectClip(MetafileWriter* writer, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  // Rectangles are written bottom, right, top, left: the reverse of the argument order.
  RecordWords(writer, META_INTERSECTCLIPRECT, {bottom, right, top, left});
}

void WmfRectangle(MetafileWriter* writer, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  RecordWords(writer, META_RECTANGLE, {bottom, right, top, left});
}

void WmfEllipse(MetafileWriter* writer, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  RecordWords(writer, META_ELLIPSE, {bottom, right, top, left});
}

void WmfMoveTo(MetafileWriter* writer, int16_t x, int16_t y) { RecordWords(writer, META_MOVETO, {y, x}); }

void WmfLineTo(MetafileWriter* writer, int16_t x, int16_t y) { RecordWords(writer, META_LINETO, {y, x}); }

void WmfTextOut(MetafileWriter* writer, int16_t x, int16_t y, const char* text, int16_t length) {
  // An empty or negative length writes nothing.
  if (length <= 0) return;
  char* latin = static_cast<char*>(AllocateMemory(static_cast<std::size_t>(length)));
  if (latin == nullptr) {
    writer->failed = true;
    return;
  }
  std::size_t count = ToLatin1(text, length, latin, static_cast<std::size_t>(length));
  // Rounds the count up to an even number, for example 5 to 6, and the odd case gets one zero byte
  // below.
  std::size_t padded = (count + 1) & ~std::size_t{1};
  // Two bytes for the count, the padded string, then four bytes for y and x.
  RecordBuilder record = BeginRecord(writer, META_TEXTOUT, 2 + padded + 4);
  if (record.ok) {
    record.Word(static_cast<int32_t>(count));
    for (std::size_t i = 0; i < count; ++i) record.Byte(static_cast<uint8_t>(latin[i]));
    if (padded != count) record.Byte(0);
    record.Word(y);
    record.Word(x);
  }
  FreeMemory(latin);
}

void WmfStretchPixels(MetafileWriter* writer, const uint32_t* pixels, int16_t width, int16_t height,
                      int stride, int16_t destLeft, int16_t destTop, int16_t destWidth,
                      int16_t destHeight) {
  if (width <= 0 || height <= 0) return;
  // A 24-bit bottom-up device-independent bitmap with rows padded to 4 bytes.
  std::size_t rowBytes = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
  std::size_t imageBytes = rowBytes * static_cast<std::size_t>(height);
  constexpr std::size_t kInfoBytes = 40;
  // Four bytes of raster operation, two of colour usage, eight geometry words, the 40-byte info
  // block and the pixel rows.
  RecordBuilder record = BeginRecord(writer, META_STRETCHDIB, 4 + 2 + 8 * 2 + kInfoBytes + imageBytes);
  if (!record.ok) return;
  record.Long(kSourceCopy);
  record.Word(0);  // colours are red-green-blue values
  record.Word(height);
  record.Word(width);
  record.Word(0);  // source y and x
  record.Word(0);
  record.Word(destHeight);
  record.Word(destWidth);
  record.Word(destTop);
  record.Word(destLeft);
  record.Long(kInfoBytes);
  record.Long(static_cast<uint32_t>(width));
  record.Long(static_cast<uint32_t>(height));
  record.Word(1);   // planes
  record.Word(24);  // bits per pixel
  record.Long(0);   // uncompressed
  record.Long(static_cast<uint32_t>(imageBytes));
  record.Long(0);
  record.Long(0);
  record.Long(0);
  record.Long(0);
  // Rows are written last to first because the bitmap is bottom-up; `stride` counts uint32 pixels,
  // not bytes.
  for (int row = height - 1; row >= 0; --row) {
    const uint32_t* line = pixels + static_cast<std::size_t>(row) * static_cast<std::size_t>(stride);
    for (int column = 0; column < width; ++column) {
      // Each 0x00RRGGBB pixel is written blue, green, red.
      record.Byte(static_cast<uint8_t>(line[column]));        // blue
      record.Byte(static_cast<uint8_t>(line[column] >> 8));   // green
      record.Byte(static_cast<uint8_t>(line[column] >> 16));  // red
    }
    for (std::size_t pad = static_cast<std::size_t>(width) * 3; pad < rowBytes; ++pad) record.Byte(0);
  }
  EndRecord(record);
}

}  // namespace quillet
