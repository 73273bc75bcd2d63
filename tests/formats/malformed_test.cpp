// Damaged files of every format: the readers give an image or none, never crash,
// and leave nothing allocated; running out of memory anywhere in a read is a clean
// failure.  Also the parts of BMP decoding PIL can't vouch for (RLE jumps, refused
// header combinations), on small files made here.
#include <gtest/gtest.h>

#include <vector>

#include "base/memory.h"
#include "formats/bmp_format.h"
#include "formats/document_formats.h"
#include "formats_test_support.h"

namespace quillet {
namespace {

const char* const kSources[] = {"grey.jpg",        "progressive.jpg", "interlaced.gif",  "local.gif",
                                "extensions.gif",  "bilevel.tif",     "palette8.tif",    "tiled.tif",
                                "lzw.tif",         "unsigned16.tif",  "float32.tif",     "bits4.bmp",
                                "bits24.bmp",      "bitfields32.bmp", "rle8.bmp",        "rle4.bmp"};

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (!stream) return bytes;
  int byte;
  while ((byte = std::fgetc(stream)) != EOF) bytes.push_back(static_cast<uint8_t>(byte));
  std::fclose(stream);
  return bytes;
}

void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* stream = std::fopen(path.c_str(), "wb");
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), stream), bytes.size());
  std::fclose(stream);
}

// Opens the bytes as a file; the image, if any, must be whole and is freed.
void OpenDamaged(const std::vector<uint8_t>& bytes, const std::string& what) {
  std::string path = test::ScratchPath("damaged");
  WriteWholeFile(path, bytes);
  long live = CountLiveAllocations();
  Image* image = OpenImageFile(path.c_str());
  if (image) {
    EXPECT_GE(GetImageWidth(image), 1) << what;
    EXPECT_GE(GetImageHeight(image), 1) << what;
    DestroyImage(image);
  }
  EXPECT_EQ(CountLiveAllocations(), live) << what;
  std::remove(path.c_str());
}

TEST(Malformed, TruncatedAndCorruptedFilesFailCleanly) {
  for (const char* source : kSources) {
    std::vector<uint8_t> whole = ReadWholeFile(test::FixturePath(source));
    ASSERT_FALSE(whole.empty()) << source;
    for (std::size_t length : {std::size_t{0}, std::size_t{3}, std::size_t{14}, std::size_t{40},
                               whole.size() / 2, whole.size() - 1}) {
      std::vector<uint8_t> cut(whole.begin(), whole.begin() + std::min(length, whole.size()));
      OpenDamaged(cut, std::string(source) + " cut at " + std::to_string(length));
    }
    // Every header byte in turn set to 0xFF, then to 0x00: sizes, offsets, counts.
    for (std::size_t at = 0; at < std::min<std::size_t>(whole.size(), 64); ++at)
      for (uint8_t value : {uint8_t{0xFF}, uint8_t{0x00}}) {
        std::vector<uint8_t> corrupt = whole;
        corrupt[at] = value;
        OpenDamaged(corrupt, std::string(source) + " byte " + std::to_string(at));
      }
  }
}

TEST(Malformed, RunningOutOfMemoryFailsCleanly) {
  for (const char* source : kSources) {
    std::string path = test::FixturePath(source);
    bool opened = false;
    for (long countdown = 0; !opened && countdown < 2000; ++countdown) {
      long live = CountLiveAllocations();
      SetAllocationFailureCountdown(countdown);
      Image* image = OpenImageFile(path.c_str());
      SetAllocationFailureCountdown(-1);
      opened = image != nullptr;
      DestroyImage(image);
      EXPECT_EQ(CountLiveAllocations(), live) << source << " " << countdown;
    }
    EXPECT_TRUE(opened) << source;
  }
}

// A little-endian BMP of the given information fields and pixel bytes.
std::vector<uint8_t> MakeBMP(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                             const std::vector<uint8_t>& palette, const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> bytes(54);
  auto put = [&](std::size_t at, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  uint32_t offset = static_cast<uint32_t>(54 + palette.size());
  bytes[0] = 'B';
  bytes[1] = 'M';
  put(2, static_cast<uint32_t>(offset + pixels.size()), 4);
  put(10, offset, 4);
  put(14, 40, 4);
  put(18, static_cast<uint32_t>(width), 4);
  put(22, static_cast<uint32_t>(height), 4);
  put(26, 1, 2);
  put(28, bits, 2);
  put(30, compression, 4);
  put(46, static_cast<uint32_t>(palette.size() / 4), 4);
  bytes.insert(bytes.end(), palette.begin(), palette.end());
  bytes.insert(bytes.end(), pixels.begin(), pixels.end());
  return bytes;
}

DisplayBitmap* ReadBMPBytes(const std::vector<uint8_t>& bytes) {
  std::string path = test::ScratchPath("made.bmp");
  WriteWholeFile(path, bytes);
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  DisplayBitmap* bitmap = stream ? ReadBMPBitmap(stream) : nullptr;
  if (stream) std::fclose(stream);
  std::remove(path.c_str());
  return bitmap;
}

// RLE8, 5 x 3, stored bottom row first: a run, a jump of 2 right and 1 up, a literal
// run of three (padded), then a run that reaches past the right edge.
TEST(BMPRunLengths, JumpsAndEdgesPlacePixelsWhereTheFormatSays) {
  std::vector<uint8_t> palette(16 * 4, 0);
  std::vector<uint8_t> pixels = {2, 7,              // bottom row: 7 7 at x 0..1
                                 0, 2, 2, 1,        // jump to x 4, middle row
                                 0, 3, 9, 10, 11, 0,  // literal 9 10 11 from x 4 (only x 4 fits)
                                 0, 0,              // end of line: top row
                                 9, 5,              // nine 5s: five fit
                                 0, 1};             // end of picture
  DisplayBitmap* bitmap = ReadBMPBytes(MakeBMP(5, 3, 8, 1, palette, pixels));
  ASSERT_NE(bitmap, nullptr);
  const uint32_t expected[3][5] = {{5, 5, 5, 5, 5}, {0, 0, 0, 0, 9}, {7, 7, 0, 0, 0}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 5; ++c)
      EXPECT_EQ(ReadDisplayBitmapPixel(bitmap, GetDisplayBitmapRow(bitmap, r), c), expected[r][c]) << r << "," << c;
  FreeDisplayBitmap(bitmap);
}

TEST(BMPRunLengths, RefusedHeaders) {
  std::vector<uint8_t> palette(16 * 4, 0);
  std::vector<uint8_t> end = {0, 1};
  struct Refused {
    int32_t width, height;
    uint16_t bits;
    uint32_t compression;
  } const kRefused[] = {
      {5, -3, 8, 1},      // run lengths are bottom-up only
      {5, 3, 4, 1},       // RLE8 needs 8 bits
      {5, 3, 16, 0},      // no 16-bit reader
      {0, 3, 8, 0},       // empty
      {40000, 3, 8, 0},   // wider than an axis can be
      {5, INT32_MIN, 8, 0},
      {5, 3, 8, 9},       // unknown compression
  };
  for (const Refused& r : kRefused) {
    DisplayBitmap* bitmap = ReadBMPBytes(MakeBMP(r.width, r.height, r.bits, r.compression, palette, end));
    EXPECT_EQ(bitmap, nullptr) << r.width << "x" << r.height << " " << r.bits << " " << r.compression;
    FreeDisplayBitmap(bitmap);
  }
}

}  // namespace
}  // namespace quillet
