// The Image record and its objects.
#include <string>
#include <vector>

#include "fits_test_support.h"
#include "image/image.h"
#include "image/image_object.h"

namespace quillet {
namespace {

using testing::ExpectCleanAllocationFailures;

TEST(Image, NewImageDefaults) {
  Image* image = CreateImage("New Image", IMAGE_MONO, 1, 240, 320);
  ASSERT_NE(image, nullptr);
  EXPECT_STREQ(GetImageTitle(image), "New Image");
  EXPECT_EQ(GetImageWidth(image), 320);
  EXPECT_EQ(GetImageHeight(image), 240);
  EXPECT_EQ(GetImagePlaneCount(image), 1);
  EXPECT_EQ(GetImageType(image), IMAGE_MONO);
  EXPECT_EQ(GetImageFileFormat(image), FMT_FITS);
  EXPECT_EQ(GetImagePath(image), nullptr);
  EXPECT_EQ(GetImageObjects(image), nullptr);
  const FITSImage* fits = GetImageFITS(image);
  EXPECT_EQ(fits->bitpix, -32);
  EXPECT_EQ(fits->naxis, 2);  // one plane: no third axis
  int32_t index = 0;
  EXPECT_FALSE(FindFITSCard(fits->header, "NAXIS3  ", &index));
  EXPECT_EQ(fits->bzero, 0.0);
  EXPECT_EQ(fits->bscale, 1.0);
  for (int16_t r = 0; r < 240; ++r)
    for (int16_t c = 0; c < 320; ++c) ASSERT_EQ(GetImageSample(image, 0, r, c), 0.0f);
  GetImageRow(image, 0, 239)[319] = 7.0f;
  EXPECT_EQ(GetImagePlane(image, 0)[239][319], 7.0f);
  int16_t bins = 0;
  EXPECT_EQ(GetImageHistogram(image, &bins), image->histogram);
  EXPECT_EQ(bins, 100);
  DestroyImage(image);

  EXPECT_EQ(CreateImage("x", IMAGE_MONO, 1, 0, 10), nullptr);
  EXPECT_EQ(CreateImage("x", IMAGE_MONO, 1, 10, 0), nullptr);
}

TEST(Image, TitleKeepsAtMost255Characters) {
  std::string longTitle(300, 'a');
  longTitle[254] = 'b';
  longTitle[255] = 'c';
  Image* image = CreateImage(longTitle.c_str(), IMAGE_RGB, 3, 2, 2);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(std::string(GetImageTitle(image)), longTitle.substr(0, 255));
  SetImageTitle(image, longTitle.c_str() + 1);
  EXPECT_EQ(std::string(GetImageTitle(image)), longTitle.substr(1, 255));
  SetImageTitle(image, GetImageTitle(image));  // its own text
  EXPECT_EQ(std::string(GetImageTitle(image)), longTitle.substr(1, 255));
  DestroyImage(image);
}

std::vector<std::pair<Window*, std::string>> retitled;
void RecordTitle(Window* window, const char* title) { retitled.emplace_back(window, title); }

TEST(Image, RetitlingReachesEveryWindowOfTheImage) {
  Image* image = CreateImage("A", IMAGE_MONO, 1, 2, 2);
  ASSERT_NE(image, nullptr);
  // Stand-ins: the image module only passes window references through.
  Window* imageWindow = reinterpret_cast<Window*>(0x10);
  Window* histogramWindow = reinterpret_cast<Window*>(0x30);
  image->imageWindow = imageWindow;
  SetHistogramWindow(image, histogramWindow);
  SetWindowTitleProcedure(RecordTitle);
  retitled.clear();
  SetImageTitle(image, "M31");
  SetWindowTitleProcedure(nullptr);
  ASSERT_EQ(retitled.size(), 2u);
  EXPECT_EQ(retitled[0], std::make_pair(imageWindow, std::string("M31")));
  EXPECT_EQ(retitled[1], std::make_pair(histogramWindow, std::string("M31 (histogram)")));
  EXPECT_EQ(GetHeaderWindow(image), nullptr);
  DestroyImage(image);
}

TEST(Image, PathSetsTheFileTitle) {
  Image* image = CreateImage("New Image", IMAGE_MONO, 1, 2, 2);
  ASSERT_NE(image, nullptr);
  ASSERT_TRUE(SetImagePath(image, nullptr));
  EXPECT_STREQ(GetImageTitle(image), "New Image");
  // Longer than the 260 characters of a Windows path buffer: kept whole.
  std::string path = "/tmp/" + std::string(300, 'd') + "/M42 mosaic.fit";
  ASSERT_TRUE(SetImagePath(image, path.c_str()));
  EXPECT_EQ(std::string(GetImagePath(image)), path);
  EXPECT_STREQ(GetImageTitle(image), "M42 mosaic.fit");
  SetImageTitle(image, "Renamed");
  ASSERT_TRUE(SetImagePath(image, GetImagePath(image)));  // the very same text: nothing happens
  EXPECT_STREQ(GetImageTitle(image), "Renamed");
  ASSERT_TRUE(SetImagePath(image, "plain.fts"));
  EXPECT_STREQ(GetImageTitle(image), "plain.fts");
  ASSERT_TRUE(SetImagePath(image, nullptr));
  EXPECT_EQ(GetImagePath(image), nullptr);
  EXPECT_STREQ(GetImageTitle(image), "plain.fts");
  DestroyImage(image);
}

TEST(Image, AllocationFailuresLeaveNothingBehind) {
  ExpectCleanAllocationFailures([] {
    Image* image = CreateImage("New Exposure", IMAGE_RGB, 3, 4, 5);
    DestroyImage(image);
    return image != nullptr;
  });
  Image* image = CreateImage("x", IMAGE_MONO, 1, 1, 1);
  ASSERT_NE(image, nullptr);
  ASSERT_TRUE(SetImagePath(image, "/data/old.fit"));
  SetAllocationFailureCountdown(0);
  EXPECT_FALSE(SetImagePath(image, "/data/new.fit"));
  SetAllocationFailureCountdown(-1);
  EXPECT_STREQ(GetImagePath(image), "/data/old.fit");
  EXPECT_STREQ(GetImageTitle(image), "old.fit");
  DestroyImage(image);
}

TEST(ImageObject, CornersSortedExceptForLines) {
  struct Case {
    ObjectKind kind;
    int16_t in[4];
    int16_t out[4];
  } cases[] = {
      {OBJECT_RECTANGLE, {10, 20, 5, 2}, {5, 2, 10, 20}},
      {OBJECT_ELLIPSE, {-3, 7, -9, -1}, {-9, -1, -3, 7}},
      {OBJECT_LINE, {10, 20, 5, 2}, {10, 20, 5, 2}},
  };
  for (const Case& c : cases) {
    ImageObject* object = NewImageObject(c.kind, c.in[0], c.in[1], c.in[2], c.in[3]);
    ASSERT_NE(object, nullptr);
    int16_t b[4];
    GetObjectBounds(object, &b[0], &b[1], &b[2], &b[3]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b[i], c.out[i]) << "kind " << c.kind << " bound " << i;
    EXPECT_EQ(GetObjectKind(object), c.kind);
    EXPECT_STREQ(GetObjectName(object), "");
    FreeImageObject(object);
  }
}

TEST(ImageObject, RectangleRowsAndContainment) {
  ImageObject* rectangle = NewImageObject(OBJECT_RECTANGLE, 4, 3, 2, 5);
  ASSERT_NE(rectangle, nullptr);
  std::vector<std::vector<int>> rows;
  int32_t cursor = 0;
  int16_t row, first, last;
  while (NextRectangleRow(rectangle, &cursor, &row, &first, &last)) rows.push_back({row, first, last});
  EXPECT_EQ(rows, (std::vector<std::vector<int>>{{3, 2, 4}, {4, 2, 4}, {5, 2, 4}}));

  struct Case {
    int16_t column, row;
    bool inside;
  } cases[] = {{2, 3, true}, {4, 5, true}, {3, 4, true}, {1, 4, false}, {5, 4, false}, {3, 2, false}, {3, 6, false}};
  for (const Case& c : cases) EXPECT_EQ(ObjectContains(rectangle, c.column, c.row), c.inside) << c.column << "," << c.row;
  FreeImageObject(rectangle);

  // Lines and ellipses cover no pixels.
  for (ObjectKind kind : {OBJECT_LINE, OBJECT_ELLIPSE}) {
    ImageObject* object = NewImageObject(kind, 0, 0, 10, 10);
    cursor = 0;
    EXPECT_FALSE(NextRectangleRow(object, &cursor, &row, &first, &last));
    EXPECT_FALSE(ObjectContains(object, 5, 5));
    FreeImageObject(object);
  }

  // A rectangle on the last representable row ends there instead of wrapping.
  ImageObject* edge = NewImageObject(OBJECT_RECTANGLE, 0, 32766, 1, 32767);
  int count = 0;
  cursor = 0;
  while (NextRectangleRow(edge, &cursor, &row, &first, &last) && count < 10) ++count;
  EXPECT_EQ(count, 2);
  EXPECT_EQ(row, 32767);
  FreeImageObject(edge);
}

TEST(ImageObject, SlotsAndName) {
  ImageObject* object = NewImageObject(OBJECT_RECTANGLE, 0, 0, 1, 1);
  ASSERT_NE(object, nullptr);
  SetObjectValue(object, SLOT_CENTER_X, 12.5);
  SetObjectSecondValue(object, SLOT_STDDEV, 3.0);
  SetObjectValue(object, 16, 99.0);  // outside: ignored
  SetObjectValue(object, -1, 99.0);
  EXPECT_EQ(GetObjectValue(object, SLOT_CENTER_X), 12.5);
  EXPECT_EQ(GetObjectSecondValue(object, SLOT_STDDEV), 3.0);
  EXPECT_EQ(GetObjectValue(object, SLOT_STDDEV), 0.0);
  EXPECT_EQ(GetObjectValue(object, 16), 0.0);
  EXPECT_EQ(GetObjectSecondValue(object, -1), 0.0);
  for (int slot = 0; slot < 16; ++slot) {
    if (slot != SLOT_CENTER_X) {
      EXPECT_EQ(GetObjectValue(object, slot), 0.0) << slot;
    }
  }
  std::string longName(60, 'n');
  SetObjectName(object, longName.c_str());
  EXPECT_EQ(std::string(GetObjectName(object)), longName.substr(0, 47));
  SetObjectName(object, "Object 3");
  EXPECT_STREQ(GetObjectName(object), "Object 3");
  FreeImageObject(object);
}

TEST(ImageObject, ListNewestFirst) {
  Image* image = CreateImage("x", IMAGE_MONO, 1, 4, 4);
  ASSERT_NE(image, nullptr);
  ImageObject* a = NewImageObject(OBJECT_RECTANGLE, 0, 0, 1, 1);
  ImageObject* b = NewImageObject(OBJECT_RECTANGLE, 0, 0, 1, 1);
  ImageObject* c = NewImageObject(OBJECT_RECTANGLE, 0, 0, 1, 1);
  ImageObject* stranger = NewImageObject(OBJECT_RECTANGLE, 0, 0, 1, 1);
  AddImageObject(image, a);
  AddImageObject(image, b);
  AddImageObject(image, c);
  EXPECT_EQ(GetImageObjects(image), c);
  EXPECT_EQ(GetNextObject(c), b);
  EXPECT_EQ(GetNextObject(b), a);
  EXPECT_EQ(GetNextObject(a), nullptr);
  EXPECT_EQ(GetImageObjectCount(image), 3);

  RemoveImageObject(image, stranger);  // not in the list: nothing changes
  EXPECT_EQ(GetImageObjectCount(image), 3);
  EXPECT_EQ(GetImageObjects(image), c);

  RemoveImageObject(image, b);
  EXPECT_EQ(GetImageObjectCount(image), 2);
  EXPECT_EQ(GetNextObject(c), a);
  RemoveImageObject(image, b);  // a second time: no longer in the list
  EXPECT_EQ(GetImageObjectCount(image), 2);
  FreeImageObject(b);
  FreeImageObject(stranger);

  long live = CountLiveAllocations();
  ClearImageObjects(image);
  EXPECT_EQ(CountLiveAllocations(), live - 2);
  EXPECT_EQ(GetImageObjects(image), nullptr);
  EXPECT_EQ(GetImageObjectCount(image), 0);

  // DestroyImage frees the objects too (the sanitizer's leak check sees the rest).
  AddImageObject(image, NewImageObject(OBJECT_RECTANGLE, 0, 0, 1, 1));
  DestroyImage(image);
}

}  // namespace
}  // namespace quillet
