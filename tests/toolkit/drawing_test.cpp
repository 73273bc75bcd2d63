// The drawing port on a window's backing image: lines, rectangles with and
// without pen and fill, the inverting mode, device-independent bitmaps, and
// the rectangle helpers.
#include <gtest/gtest.h>

#include <QImage>
#include <vector>

#include "toolkit/drawing.h"
#include "toolkit/toolkit_internal.h"

namespace quillet {
namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;

class DrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = CreateDocumentWindow(WK_IMAGE, "canvas", 0, 0, 40, 30, 0, WF_DOCUMENT, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    BackingImage(window)->fill(Qt::white);
    BeginDrawing(window);
    ASSERT_NE(GetDrawingPort(), nullptr);
  }
  void TearDown() override {
    EndDrawing(window);
    DisposeWindow(window);
    PumpEvents(false);
  }
  QRgb Pixel(int x, int y) { return BackingImage(window)->pixel(x, y); }
  // The pixels that are not white, as (x, y) pairs in row order.
  std::vector<std::pair<int, int>> Marked() {
    std::vector<std::pair<int, int>> marked;
    QImage* image = BackingImage(window);
    for (int y = 0; y < image->height(); ++y)
      for (int x = 0; x < image->width(); ++x)
        if (image->pixel(x, y) != kWhite) marked.emplace_back(x, y);
    return marked;
  }
  Window* window = nullptr;
};

TEST_F(DrawingTest, LinesIncludeBothEndsAndAPointLineDrawsNothing) {
  DrawLine(0, 0, 0, 0);
  EXPECT_TRUE(Marked().empty());
  using Pixels = std::vector<std::pair<int, int>>;
  const Pixels fourAcross = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
  DrawLine(0, 0, 3, 0);
  EXPECT_EQ(Marked(), fourAcross);
  BackingImage(window)->fill(Qt::white);
  DrawLine(3, 0, 0, 0);
  EXPECT_EQ(Marked(), fourAcross);
  BackingImage(window)->fill(Qt::white);
  DrawLine(2, 5, 5, 2);
  EXPECT_EQ(Marked(), (Pixels{{5, 2}, {4, 3}, {3, 4}, {2, 5}}));
}

TEST_F(DrawingTest, RectanglePenAndFill) {
  // Pen width 0 with fill: only the inside of where the outline would be.
  SetDrawingColors(MakeColor(255, 0, 0), 0, 1);
  DrawRectangle(2, 2, 8, 6);
  EXPECT_EQ(Pixel(2, 2), kWhite);
  EXPECT_EQ(Pixel(7, 5), kWhite);
  EXPECT_EQ(Pixel(3, 3), 0xFFFF0000);
  EXPECT_EQ(Pixel(6, 4), 0xFFFF0000);
  EXPECT_EQ(Marked().size(), 4u * 2u);
  // Width 1 without fill: only the outline, right and bottom just outside.
  BackingImage(window)->fill(Qt::white);
  SetDrawingColors(BlackColor, 1, 0);
  DrawRectangle(2, 2, 8, 6);
  EXPECT_EQ(Pixel(2, 2), kBlack);
  EXPECT_EQ(Pixel(7, 5), kBlack);
  EXPECT_EQ(Pixel(8, 5), kWhite);
  EXPECT_EQ(Pixel(4, 4), kWhite);
  EXPECT_EQ(Marked().size(), 6u * 2u + 2u * 2u);
  Color color;
  int16_t width;
  int fill;
  GetDrawingColors(&color, &width, &fill);
  EXPECT_EQ(color, BlackColor);
  EXPECT_EQ(width, 1);
  EXPECT_EQ(fill, 0);
}

TEST_F(DrawingTest, PortStartsWithBlackPenAndWhiteFill) {
  BackingImage(window)->fill(Qt::gray);
  DrawRectangle(0, 0, 4, 4);
  EXPECT_EQ(Pixel(0, 0), kBlack);
  EXPECT_EQ(Pixel(1, 1), kWhite);
  EXPECT_EQ(GetDrawMode(), DRAW_MODE_COPY);
}

TEST_F(DrawingTest, InvertingTwiceRestoresEveryPixel) {
  QImage* image = BackingImage(window);
  for (int y = 0; y < image->height(); ++y)
    for (int x = 0; x < image->width(); ++x) image->setPixel(x, y, qRgb(x * 6, y * 8, (x * y) & 0xFF));
  QImage before = image->copy();
  SetDrawMode(DRAW_MODE_INVERT);
  SetDrawingColors(MakeColor(10, 200, 30), 1, 1);
  for (int pass = 0; pass < 2; ++pass) {
    DrawRectangle(3, 3, 20, 15);
    DrawLine(0, 29, 39, 0);
    DrawLine(5, 20, 30, 20);
    if (pass == 0) {
      EXPECT_EQ(Pixel(3, 3), ~before.pixel(3, 3) | 0xFF000000);
      EXPECT_NE(*image, before);
    }
  }
  EXPECT_EQ(*image, before);
}

TEST_F(DrawingTest, ClippingLimitsDrawing) {
  Rect clip{0, 0, 5, 5};
  SetClipRect(&clip);
  SetDrawingColors(BlackColor, 0, 1);
  DrawRectangle(0, 0, 20, 20);
  EXPECT_EQ(Pixel(4, 4), kBlack);
  EXPECT_EQ(Pixel(5, 5), kWhite);
  ClearClip();
  DrawRectangle(0, 0, 20, 20);
  EXPECT_EQ(Pixel(10, 10), kBlack);
}

TEST_F(DrawingTest, DibRowsAreBottomUpAndStretchTakesTheNearestPixel) {
  // 2 x 2 pixels at 8 bits: memory row 0 is the bottom row of the picture.
  const uint8_t pixels[8] = {2, 3, 0, 0, 0, 1, 0, 0};
  const uint8_t palette[256 * 4] = {0, 0, 0, 0,  255, 255, 255, 0,  0, 0, 255, 0,  255, 0, 0, 0};
  DibPixels dib{pixels, 2, 2, 8, 4, palette};
  Rect destination{10, 10, 14, 14};
  DrawDIB(&dib, nullptr, &destination);
  EXPECT_EQ(Pixel(10, 10), kBlack);       // top-left: index 0
  EXPECT_EQ(Pixel(13, 11), kWhite);       // top-right: index 1
  EXPECT_EQ(Pixel(11, 12), 0xFFFF0000);   // bottom-left: index 2, red
  EXPECT_EQ(Pixel(12, 13), 0xFF0000FF);   // bottom-right: index 3, blue
  // A source rectangle counts rows from the top.
  Rect source{0, 1, 2, 2};
  Rect place{0, 0, 2, 1};
  DrawDIB(&dib, &source, &place);
  EXPECT_EQ(Pixel(0, 0), 0xFFFF0000);
  EXPECT_EQ(Pixel(1, 0), 0xFF0000FF);
  // 32 bits per pixel and 1 bit per pixel.
  const uint32_t words[2] = {0x00123456, 0x00ABCDEF};
  DibPixels deep{reinterpret_cast<const uint8_t*>(words), 2, 1, 32, 8, nullptr};
  Rect at{20, 0, 22, 1};
  DrawDIB(&deep, nullptr, &at);
  EXPECT_EQ(Pixel(20, 0), 0xFF123456);
  EXPECT_EQ(Pixel(21, 0), 0xFFABCDEF);
  const uint8_t bits[4] = {0x40, 0, 0, 0};
  const uint8_t mono[8] = {0, 0, 0, 0, 255, 255, 255, 0};
  DibPixels one{bits, 3, 1, 1, 4, mono};
  BackingImage(window)->fill(Qt::gray);
  Rect row{0, 20, 3, 21};
  DrawDIB(&one, nullptr, &row);
  EXPECT_EQ(Pixel(0, 20), kBlack);
  EXPECT_EQ(Pixel(1, 20), kWhite);
  EXPECT_EQ(Pixel(2, 20), kBlack);
}

TEST_F(DrawingTest, TextIsMeasuredAndDrawnInTheColour) {
  int16_t width = 0, height = 0;
  MeasureText("Histogram", 0, &width, &height);
  int16_t shorter = 0;
  MeasureText("Histogram", 4, &shorter, nullptr);
  EXPECT_GT(width, shorter);
  EXPECT_GT(height, 0);
  SetDrawingColor(MakeColor(0, 0, 255));
  DrawTextAt("W", 0, 2, 2);
  bool blue = false;
  for (auto [x, y] : Marked()) blue |= qBlue(Pixel(x, y)) > 200 && qRed(Pixel(x, y)) < 100;
  EXPECT_TRUE(blue);
}

// A positive font height is that of a whole text line, which must fit the
// layouts built on it (the image window's readout strip); a negative one is
// that of the characters, whose lines are taller.
TEST_F(DrawingTest, FontHeightsNameTheLineOrTheCharacters) {
  for (int16_t asked : {10, 14, 20, 30}) {
    int16_t height = 0;
    SetDrawingFont("MS Sans Serif", asked, 0);
    MeasureText("Value: 1387.00", 0, nullptr, &height);
    EXPECT_LE(height, asked) << asked;
    EXPECT_GE(height, asked - 2) << asked << ": the largest font that fits";
    SetDrawingFont("MS Sans Serif", static_cast<int16_t>(-asked), 0);
    MeasureText("Value: 1387.00", 0, nullptr, &height);
    EXPECT_GT(height, asked) << -asked;
  }
}

TEST(Rectangles, Helpers) {
  Rect rect;
  SetRect16(&rect, 0, 0, 10, 10);
  Rect outer{0, 0, 25, 25};
  CenterRectIn(&rect, &outer);
  EXPECT_EQ(rect.left, 7);
  EXPECT_EQ(rect.top, 7);
  EXPECT_EQ(rect.right, 17);
  EXPECT_EQ(rect.bottom, 17);

  Rect box{2, 3, 6, 8};
  struct Case {
    int x, y;
    bool inside;
  };
  const Case cases[] = {{2, 3, true}, {5, 7, true}, {6, 3, false}, {2, 8, false}, {1, 4, false}, {6, 8, false}};
  for (const Case& c : cases) EXPECT_EQ(PointInRect(c.x, c.y, &box), c.inside) << c.x << "," << c.y;

  Rect a{0, 0, 10, 10};
  Rect b{5, -5, 20, 8};
  IntersectRects(&a, &b);
  EXPECT_EQ(a.left, 5);
  EXPECT_EQ(a.top, 0);
  EXPECT_EQ(a.right, 10);
  EXPECT_EQ(a.bottom, 8);
  InsetRectBy(&a, -2, 1);
  EXPECT_EQ(a.left, 3);
  EXPECT_EQ(a.top, 1);
  EXPECT_EQ(a.right, 12);
  EXPECT_EQ(a.bottom, 7);
  SetRect16(&rect, static_cast<int16_t>(40000), 0, 1, 1);
  EXPECT_EQ(rect.left, 40000 - 65536);
}

}  // namespace
}  // namespace quillet
