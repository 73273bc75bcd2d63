// Metafile pictures: other programs (libwmf's converters) read what the
// recorder writes and find the drawing where it was drawn; the clipboard
// offers the picture as a metafile and as a PNG.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/memory.h"
#include "toolkit/drawing.h"
#include "toolkit/drawing_qt.h"
#include "toolkit/metafile.h"
#include "toolkit/toolkit_internal.h"

namespace quillet {
namespace {

class MetafileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = CreateDocumentWindow(WK_HISTOGRAM, "histogram", 0, 0, 400, 300, 0, WF_DOCUMENT, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    DisposeWindow(window);
    PumpEvents(false);
  }

  // Records red at the top-left corner and blue at the bottom-right corner of
  // the rectangle (100, 50, 300, 150), with a line and text between.
  MetafilePicture* RecordCorners() {
    Rect frame{100, 50, 300, 150};
    MetafilePicture* picture = BeginMetafile(window, &frame);
    if (picture == nullptr) return nullptr;
    SetDrawingColors(MakeColor(255, 0, 0), 0, 1);
    DrawRectangle(100, 50, 140, 80);
    SetDrawingColors(MakeColor(0, 0, 255), 0, 1);
    DrawRectangle(260, 120, 300, 150);
    SetDrawingColors(BlackColor, 1, 0);
    DrawLine(150, 60, 250, 60);
    SetDrawingFont("Helvetica", -12, 0);
    DrawTextAt("Counts", 0, 150, 100);
    DrawEllipse(200, 70, 240, 110);
    EndMetafile(window, picture);
    return picture;
  }

  std::string WritePlaceable(const MetafilePicture* picture, const char* name) {
    std::string path = std::string(QUILLET_BINARY_DIR) + "/" + name;
    std::size_t size = 0;
    const uint8_t* bytes = GetMetafileBytes(picture, &size);
    uint8_t header[kPlaceableHeaderBytes];
    MakePlaceableHeader(header, static_cast<int16_t>(picture->width), static_cast<int16_t>(picture->height), 96);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    std::fwrite(header, 1, sizeof header, file);
    std::fwrite(bytes, 1, size, file);
    std::fclose(file);
    return path;
  }

  Window* window = nullptr;
};

bool IsRed(QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60; }
bool IsBlue(QRgb pixel) { return qBlue(pixel) > 200 && qRed(pixel) < 60 && qGreen(pixel) < 60; }

TEST_F(MetafileTest, LibwmfPlaysThePictureWithTheRectanglesCornerAtItsOrigin) {
  MetafilePicture* picture = RecordCorners();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->mappingMode, 1);
  EXPECT_EQ(picture->width, 200);
  EXPECT_EQ(picture->height, 100);
  std::string wmf = WritePlaceable(picture, "metafile_corners.wmf");
  std::string png = std::string(QUILLET_BINARY_DIR) + "/metafile_corners.png";
  std::remove(png.c_str());
  std::string command = "wmf2gd -t png -o '" + png + "' '" + wmf + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  QImage played(QString::fromStdString(png));
  ASSERT_FALSE(played.isNull());
  int w = played.width(), h = played.height();
  EXPECT_NEAR(static_cast<double>(w) / h, 2.0, 0.1);
  EXPECT_TRUE(IsRed(played.pixel(w * 2 / 100, h * 5 / 100))) << std::hex << played.pixel(w * 2 / 100, h * 5 / 100);
  EXPECT_TRUE(IsRed(played.pixel(w * 18 / 100, h * 25 / 100)));
  EXPECT_FALSE(IsRed(played.pixel(w * 30 / 100, h * 50 / 100)));
  EXPECT_TRUE(IsBlue(played.pixel(w * 97 / 100, h * 95 / 100)));
  EXPECT_FALSE(IsBlue(played.pixel(w * 70 / 100, h * 60 / 100)));

  std::string svg = std::string(QUILLET_BINARY_DIR) + "/metafile_corners.svg";
  command = "wmf2svg -o '" + svg + "' '" + wmf + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);

  // The rendering kept for the clipboard shows the same picture.
  const QImage* rendering = MetafileRendering(picture);
  ASSERT_NE(rendering, nullptr);
  EXPECT_TRUE(IsRed(rendering->pixel(2, 2)));
  EXPECT_TRUE(IsBlue(rendering->pixel(197, 97)));
  EXPECT_FALSE(IsRed(rendering->pixel(0, 0)));  // no pen: the outline row stays unpainted
  FreeMetafilePicture(picture);
}

TEST_F(MetafileTest, PlaceableHeaderLayout) {
  uint8_t header[kPlaceableHeaderBytes];
  MakePlaceableHeader(header, 320, 200, 96);
  // Key, handle, bounds 0,0-320,200, 96 units an inch, reserved, and the checksum:
  // the exclusive-or of the ten little-endian words before it,
  // 0xCDD7 ^ 0x9AC6 ^ 0x0140 ^ 0x00C8 ^ 0x0060 = 0x56F9.
  const uint8_t expected[] = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 0x40, 0x01, 0xC8, 0, 0x60, 0,
                              0,    0,    0,    0,    0xF9, 0x56};
  static_assert(sizeof expected == kPlaceableHeaderBytes);
  for (std::size_t i = 0; i < sizeof expected; ++i) EXPECT_EQ(header[i], expected[i]) << i;
}

TEST_F(MetafileTest, ClipboardOffersMetafileAndPng) {
  MetafilePicture* picture = RecordCorners();
  ASSERT_NE(picture, nullptr);
  ASSERT_EQ(CopyMetafileToClipboard(picture), 1);
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  QByteArray wmf = data->data(QStringLiteral("image/x-wmf"));
  std::size_t size = 0;
  GetMetafileBytes(picture, &size);
  ASSERT_EQ(static_cast<std::size_t>(wmf.size()), kPlaceableHeaderBytes + size);
  EXPECT_EQ(static_cast<uint8_t>(wmf[0]), 0xD7);
  QImage png = QImage::fromData(data->data(QStringLiteral("image/png")), "PNG");
  ASSERT_EQ(png.size(), QSize(200, 100));
  EXPECT_TRUE(IsRed(png.pixel(1, 1)));
  FreeMetafilePicture(picture);
}

TEST_F(MetafileTest, NoMemoryGivesNoPictureAndLeavesNothing) {
  long before = CountLiveAllocations();
  Rect frame{0, 0, 10, 10};
  for (long countdown = 0; countdown < 2; ++countdown) {
    SetAllocationFailureCountdown(countdown);
    EXPECT_EQ(BeginMetafile(window, &frame), nullptr);
    SetAllocationFailureCountdown(-1);
    EXPECT_EQ(GetDrawingPort(), nullptr);
    EXPECT_EQ(CountLiveAllocations(), before);
  }
}

}  // namespace
}  // namespace quillet
