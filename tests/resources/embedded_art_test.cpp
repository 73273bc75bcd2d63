// The embedded pictures decode to the sizes and pixel formats the program draws
// them at, the icon lookup picks the right size, the committed artwork is what
// tools/make_artwork.py draws today, and the desktop entry is valid.
#include "resources/embedded_art.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quillet {
namespace {

struct Decoded {
  bool ok = false;
  unsigned width = 0, height = 0;
  int colourType = -1;  // from the PNG header: 2 RGB, 6 RGBA
  int bitDepth = -1;
  std::vector<unsigned char> rgba;
};

// A full decode through libpng, so a truncated or corrupted file fails here
// (CRC and zlib errors), not only a wrong header.
Decoded DecodePng(const unsigned char* bytes, std::size_t size) {
  Decoded out;
  // IHDR is always the first chunk: signature (8), length (4), type (4), then
  // width, height, bit depth, colour type.
  if (size < 33 || png_sig_cmp(bytes, 0, 8) != 0) return out;
  out.bitDepth = bytes[24];
  out.colourType = bytes[25];
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes, size)) return out;
  image.format = PNG_FORMAT_RGBA;
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return out;
  }
  out.width = image.width;
  out.height = image.height;
  out.ok = true;
  return out;
}

Decoded DecodePng(const EmbeddedFile* file) { return DecodePng(file->bytes, file->size); }

std::vector<unsigned char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const int kKinds[] = {256, 257, 258, 259};
const int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

TEST(EmbeddedArt, SplashIs480By440At24BitsPerPixel) {
  const EmbeddedFile* splash = FindEmbeddedBitmap(256);
  ASSERT_NE(splash, nullptr);
  Decoded picture = DecodePng(splash);
  ASSERT_TRUE(picture.ok);
  EXPECT_EQ(picture.width, 480u);
  EXPECT_EQ(picture.height, 440u);
  EXPECT_EQ(picture.colourType, PNG_COLOR_TYPE_RGB);
  EXPECT_EQ(picture.bitDepth, 8);
  for (int missing : {0, 255, 257, 259}) EXPECT_EQ(FindEmbeddedBitmap(missing), nullptr) << missing;
}

TEST(EmbeddedArt, EveryKindHasASquareRgbaIconAtEverySize) {
  for (int kind : kKinds) {
    for (int pixels : kSizes) {
      const EmbeddedFile* icon = FindEmbeddedIcon(kind, pixels);
      ASSERT_NE(icon, nullptr) << kind << " " << pixels;
      Decoded picture = DecodePng(icon);
      ASSERT_TRUE(picture.ok) << kind << " " << pixels;
      EXPECT_EQ(picture.width, unsigned(pixels)) << kind;
      EXPECT_EQ(picture.height, unsigned(pixels)) << kind;
      EXPECT_EQ(picture.colourType, PNG_COLOR_TYPE_RGBA) << kind << " " << pixels;
    }
  }
}

TEST(EmbeddedArt, IconLookupTakesTheSmallestAtLeastAsLargeElseTheLargest) {
  struct Case { int kind, asked, expected; };
  const Case cases[] = {
      {256, 16, 16},  {256, 17, 24},   {257, 20, 24},   {258, 33, 48},  {259, 100, 128},
      {256, 256, 256}, {257, 257, 256}, {258, 4096, 256}, {259, 1, 16},  {256, 0, 16}, {256, -5, 16},
  };
  for (const Case& c : cases) {
    const EmbeddedFile* icon = FindEmbeddedIcon(c.kind, c.asked);
    ASSERT_NE(icon, nullptr) << c.kind << " " << c.asked;
    EXPECT_EQ(DecodePng(icon).width, unsigned(c.expected)) << c.kind << " asked " << c.asked;
  }
  for (int missing : {0, 255, 260, 1000}) EXPECT_EQ(FindEmbeddedIcon(missing, 32), nullptr) << missing;
}

TEST(EmbeddedArt, DecoderRejectsDamagedData) {
  // Guards the checks above: a picture cut short or with a flipped data byte must not pass.
  const EmbeddedFile* splash = FindEmbeddedBitmap(256);
  ASSERT_NE(splash, nullptr);
  EXPECT_FALSE(DecodePng(splash->bytes, splash->size / 2).ok);
  std::vector<unsigned char> flipped(splash->bytes, splash->bytes + splash->size);
  flipped[flipped.size() / 2] ^= 0x40;
  EXPECT_FALSE(DecodePng(flipped.data(), flipped.size()).ok);
}

// The generator is the source of truth: redraw everything and compare pixels (not
// bytes, so a different zlib cannot make this fail) with the committed files,
// which are what the build embeds.
TEST(EmbeddedArt, CommittedArtworkMatchesTheGenerator) {
  const std::string source = QUILLET_SOURCE_DIR;
  const std::string fresh = std::string(QUILLET_BINARY_DIR) + "/artwork_check";
  const std::string command = "rm -rf '" + fresh + "' && /usr/bin/python3 '" + source +
                              "/tools/make_artwork.py' '" + fresh + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  std::vector<std::string> names = {"bitmap_256.png"};
  for (int kind : kKinds)
    for (int pixels : kSizes) names.push_back("icon_" + std::to_string(kind) + "_" + std::to_string(pixels) + ".png");
  for (const std::string& name : names) {
    std::vector<unsigned char> committed = ReadFile(source + "/src/resources/art/" + name);
    std::vector<unsigned char> drawn = ReadFile(fresh + "/" + name);
    Decoded a = DecodePng(committed.data(), committed.size());
    Decoded b = DecodePng(drawn.data(), drawn.size());
    ASSERT_TRUE(a.ok && b.ok) << name;
    EXPECT_TRUE(a.width == b.width && a.height == b.height && a.rgba == b.rgba)
        << name << " is stale: run tools/make_artwork.py and commit src/resources/art";
  }
  EXPECT_EQ(ReadFile(source + "/src/resources/art/quillet.svg"), ReadFile(fresh + "/quillet.svg"))
      << "quillet.svg is stale: run tools/make_artwork.py";
}

TEST(EmbeddedArt, DesktopEntryValidatesAndNamesTheInstalledIcon) {
  const std::string entry = std::string(QUILLET_SOURCE_DIR) + "/packaging/quillet.desktop";
  const std::string command = "desktop-file-validate '" + entry + "' 2>&1 | grep -E 'error|warning'";
  // grep finds nothing (status 1) when the validator reports no errors or warnings.
  EXPECT_NE(std::system(command.c_str()), 0) << "desktop-file-validate complains about " << entry;
  EXPECT_EQ(std::system(("desktop-file-validate '" + entry + "' >/dev/null 2>&1").c_str()), 0);
  std::vector<unsigned char> bytes = ReadFile(entry);
  std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("\nIcon=quillet\n"), std::string::npos);
  EXPECT_NE(text.find("\nExec=quillet %F\n"), std::string::npos);
}

}  // namespace
}  // namespace quillet
