// Rendering through the display settings: the index path's mapping and threshold
// rule, the colour path's frames and weights, and what each kind of settings
// change redraws.
#include "display/display_render.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "display/display_view.h"
#include "display_test_support.h"

namespace quillet {
namespace {

using test::MakeImage;
using test::OwnedView;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct IndexCase {
  float minimum, maximum, sample;
  uint32_t index;
};

TEST(RenderIndexPath, MapsClipsAndThresholds) {
  const IndexCase cases[] = {
      {100, 355, 100, 0},    {100, 355, 227.5f, 127}, {100, 355, 355, 255},
      {100, 355, 1000, 255}, {100, 355, -5, 0},       {100, 355, kNaN, 0},
      {100, 355, kInf, 255}, {100, 355, -kInf, 0},
      // Minimum above maximum: an inverted ramp, still clipped.
      {355, 100, 100, 255},  {355, 100, 300, 55},
      // Equal minimum and maximum: 255 from the minimum up, NaN 0.
      {10, 10, 9.99f, 0},    {10, 10, 10, 255},       {10, 10, 1e30f, 255},
      {10, 10, kNaN, 0},
  };
  for (const IndexCase& c : cases) {
    OwnedView owned(MakeImage(IMAGE_MONO, 1, 1, 1, {c.sample}));
    owned.view.settings.displayMinimum = c.minimum;
    owned.view.settings.displayMaximum = c.maximum;
    ASSERT_EQ(RenderDisplayBitmap(&owned.view), 1);
    EXPECT_EQ(owned.Pixel(0, 0), c.index)
        << c.sample << " in " << c.minimum << ".." << c.maximum;
  }
}

TEST(RenderIndexPath, ImageRowZeroIsTheTopRowAndComplexImagesShowPlaneZero) {
  OwnedView owned(MakeImage(IMAGE_COMPLEX, 2, 2, 1, {0, 255, 128, 128}));
  owned.view.settings.displayMinimum = 0;
  owned.view.settings.displayMaximum = 255;
  ASSERT_EQ(RenderDisplayBitmap(&owned.view), 1);
  EXPECT_EQ(owned.view.bitmap->depth, 8);
  EXPECT_EQ(owned.Pixel(0, 0), 0u);
  EXPECT_EQ(owned.Pixel(1, 0), 255u);
  EXPECT_EQ(owned.view.bitmap->pixels[0], 255);  // bottom row stored first
}

TEST(RenderIndexPath, ConstantAndSingleSampleImagesRenderWhiteAfterAutomaticScaling) {
  for (Image* image : {MakeImage(IMAGE_MONO, 1, 2, 3, {42, 42, 42, 42, 42, 42}),
                       MakeImage(IMAGE_MONO, 1, 1, 1, {-7})}) {
    OwnedView owned(image);
    UpdateDisplayScaling(&owned.view);
    EXPECT_EQ(owned.view.settings.displayMinimum, owned.view.settings.displayMaximum);
    ASSERT_EQ(RenderDisplayBitmap(&owned.view), 1);
    for (int r = 0; r < GetImageHeight(image); ++r)
      for (int c = 0; c < GetImageWidth(image); ++c) {
        EXPECT_EQ(owned.Pixel(r, c), 255u);
        int red, green, blue;
        DisplayPixelToColor(owned.view.bitmap, owned.Pixel(r, c), &red, &green, &blue);
        EXPECT_EQ(red + green + blue, 3 * 255);  // white in Grayscale
      }
  }
}

struct FrameCase {
  int16_t frame;
  float minimum, maximum;
  uint32_t pixel;
};

TEST(RenderColorPath, FramesHideChannelsButStillMapThem) {
  const FrameCase cases[] = {
      {FRAME_ALL, 0, 255, 200u << 16 | 50u << 8 | 80u},
      {FRAME_RED, 0, 255, 200u << 16},
      // A hidden channel is 0, and 0 maps above black when the minimum is negative.
      {FRAME_RED, -100, 155, 255u << 16 | 100u << 8 | 100u},
      {FRAME_GREEN, 0, 255, 50u << 8},
      {FRAME_BLUE, 0, 255, 80u},
      {FRAME_BLUE, 50, 50, 255u},  // threshold: the hidden 0s fall below 50
      {FRAME_BLUE, -1, -1, 255u << 16 | 255u << 8 | 255u},  // ... and not below -1
  };
  for (const FrameCase& c : cases) {
    OwnedView owned(MakeImage(IMAGE_RGB, 3, 1, 1, {200, 50, 80}));
    owned.view.settings.colorFrame = c.frame;
    owned.view.settings.displayMinimum = c.minimum;
    owned.view.settings.displayMaximum = c.maximum;
    ASSERT_EQ(RenderDisplayBitmap(&owned.view), 1);
    EXPECT_EQ(owned.Pixel(0, 0), c.pixel)
        << "frame " << c.frame << " range " << c.minimum << ".." << c.maximum;
  }
}

TEST(RenderColorPath, WeightsScaleEachPlane) {
  OwnedView owned(MakeImage(IMAGE_RGB, 3, 1, 1, {200, 50, 80}));
  owned.view.settings.displayMaximum = 255;
  SetDisplayColorWeights(0.5, 2.0, 1.0);
  int rendered = RenderDisplayBitmap(&owned.view);
  ResetDisplayColorWeights();
  ASSERT_EQ(rendered, 1);
  EXPECT_EQ(owned.Pixel(0, 0), 100u << 16 | 100u << 8 | 80u);
}

TEST(RenderImagePixels, RefusesABitmapThatDoesNotFitTheImage) {
  Image* image = MakeImage(IMAGE_MONO, 1, 2, 2, {1, 2, 3, 4});
  DisplaySettings settings;
  InitDisplaySettings(&settings);
  DisplayBitmap* narrow = CreateDisplayBitmap(1, 2, 8);
  DisplayBitmap* deep = CreateDisplayBitmap(2, 2, 32);
  EXPECT_EQ(RenderImagePixels(image, &settings, GetDisplayColorWeights(), narrow), 0);
  EXPECT_EQ(RenderImagePixels(image, &settings, GetDisplayColorWeights(), deep), 0);
  EXPECT_EQ(RenderImagePixels(image, &settings, GetDisplayColorWeights(), nullptr), 0);
  // An "RGB" image without three planes has nothing to show in the colour path.
  image->type = IMAGE_RGB;
  EXPECT_EQ(RenderImagePixels(image, &settings, GetDisplayColorWeights(), deep), 0);
  FreeDisplayBitmap(narrow);
  FreeDisplayBitmap(deep);
  DestroyImage(image);
}

std::vector<uint8_t> PixelsOf(const DisplayBitmap* bitmap) {
  return std::vector<uint8_t>(bitmap->pixels, bitmap->pixels + GetDisplayBitmapImageSize(bitmap));
}

std::vector<DisplayColorEntry> PaletteOf(const DisplayBitmap* bitmap) {
  return std::vector<DisplayColorEntry>(bitmap->palette, bitmap->palette + 256);
}

bool SamePalette(const std::vector<DisplayColorEntry>& a, const std::vector<DisplayColorEntry>& b) {
  return std::memcmp(a.data(), b.data(), a.size() * sizeof(DisplayColorEntry)) == 0;
}

TEST(RedrawRoad, ColorTableRewritesOnlyThePaletteOfAMonochromeWindow) {
  OwnedView owned(MakeImage(IMAGE_MONO, 1, 2, 2, {0, 100, 200, 300}));
  UpdateDisplayScaling(&owned.view);
  ASSERT_EQ(RenderDisplayBitmap(&owned.view), 1);
  const std::vector<uint8_t> pixels = PixelsOf(owned.view.bitmap);
  const std::vector<DisplayColorEntry> gray = PaletteOf(owned.view.bitmap);

  SetColorTable(&owned.view, TABLE_FLAME);
  EXPECT_EQ(GetColorTable(&owned.view), TABLE_FLAME);
  EXPECT_EQ(PixelsOf(owned.view.bitmap), pixels);
  EXPECT_FALSE(SamePalette(PaletteOf(owned.view.bitmap), gray));
  EXPECT_EQ(owned.invalidations, 1);

  // An unknown table number is stored, the palette stays.
  const std::vector<DisplayColorEntry> flame = PaletteOf(owned.view.bitmap);
  SetColorTable(&owned.view, 11);
  EXPECT_EQ(GetColorTable(&owned.view), 11);
  EXPECT_TRUE(SamePalette(PaletteOf(owned.view.bitmap), flame));
}

TEST(RedrawRoad, ColorFrameRendersAnRgbWindowAgainOnlyWhenAskedTo) {
  OwnedView owned(MakeImage(IMAGE_RGB, 3, 1, 2, {10, 20, 30, 40, 50, 60}));
  owned.view.settings.displayMaximum = 255;
  ASSERT_EQ(RenderDisplayBitmap(&owned.view), 1);
  const std::vector<uint8_t> all = PixelsOf(owned.view.bitmap);

  SetColorFrame(&owned.view, FRAME_GREEN, false);
  EXPECT_EQ(GetColorFrame(&owned.view), FRAME_GREEN);
  EXPECT_EQ(PixelsOf(owned.view.bitmap), all);
  EXPECT_EQ(owned.invalidations, 0);

  SetColorFrame(&owned.view, FRAME_RED, true);
  EXPECT_EQ(owned.invalidations, 1);
  EXPECT_EQ(owned.Pixel(0, 0), 10u << 16);
  EXPECT_EQ(owned.Pixel(0, 1), 20u << 16);
}

}  // namespace
}  // namespace quillet
