// FITSImage records and sample arrays: creation, the array's shape rules, resizing.
#include <string>

#include "fits_test_support.h"
#include "image/fits_image.h"

namespace quillet {
namespace {

using testing::Card;
using testing::ExpectCleanAllocationFailures;

// AllocateSampleArray returns samples indexed as data[plane][row][column], all zero. The plane and
// row lists each end in a null pointer.
TEST(SampleArray, ShapeAndLimits) {
  SampleArray data = AllocateSampleArray(3, 2, 4);
  ASSERT_NE(data, nullptr);
  int planes = 0;
  // Planes and rows are counted by walking to the null terminator, which also checks that it is
  // there.
  for (; data[planes]; ++planes) {
    int rows = 0;
    for (; data[planes][rows]; ++rows)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(data[planes][rows][c], 0.0f);
    EXPECT_EQ(rows, 2);
  }
  EXPECT_EQ(planes, 4);
  FreeSampleArray(data);

  // Zero planes is allowed and gives an array holding only the terminator.
  SampleArray none = AllocateSampleArray(3, 2, 0);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none[0], nullptr);
  FreeSampleArray(none);

  struct Case {
    int32_t columns, rows, planes;
  } refused[] = {{0, 5, 1}, {5, 0, 1}, {-1, 5, 1}, {5, 5, -1}, {32768, 1, 1}, {1, 32768, 1}, {1, 1, 32768}};
  for (const Case& c : refused)
    EXPECT_EQ(AllocateSampleArray(c.columns, c.rows, c.planes), nullptr) << c.columns << "x" << c.rows << "x" << c.planes;
}

TEST(FITSImage, CreateSetsFieldsHeaderAndSamples) {
  FITSImage* image = CreateFITSImage(16, 2, 7, 5, 1, 32768.0, 1.0);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->bitpix, 16);
  EXPECT_EQ(image->naxis, 2);
  EXPECT_EQ(image->naxis1, 7);
  EXPECT_EQ(image->naxis2, 5);
  EXPECT_EQ(image->naxis3, 1);
  EXPECT_EQ(image->bzero, 32768.0);
  EXPECT_EQ(image->bscale, 1.0);
  EXPECT_EQ(std::string(image->header[4]).substr(0, 8), "NAXIS2  ");
  EXPECT_EQ(std::string(image->header[5]).substr(0, 32), "BZERO   = +3.2768000000000E+04 /");
  ASSERT_NE(image->data, nullptr);
  // [0][4][6] is the last sample of 5 rows × 7 columns.
  EXPECT_EQ(image->data[0][4][6], 0.0f);
  FreeFITSImage(image);

  // NewFITSImage sets the fields and builds the header but allocates no samples.
  FITSImage* bare = NewFITSImage(-32, 3, 7, 5, 1, 0.0, 1.0);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->data, nullptr);
  FreeFITSImage(bare);

  // A zero extent makes the sample allocation fail, so CreateFITSImage returns nullptr.
  EXPECT_EQ(CreateFITSImage(-32, 2, 0, 5, 1, 0.0, 1.0), nullptr);
}

// ResizeFITSImage returns a new image and leaves the source unchanged. It copies the overlap,
// zero-fills the new area and rewrites the NAXISn values while keeping their comments.
TEST(FITSImage, ResizeCopiesCommonSamplesAndRewritesAxisCards) {
  FITSImage* source = CreateFITSImage(-32, 3, 100, 50, 1, 0.0, 1.0);
  ASSERT_NE(source, nullptr);
  // A comment after the NAXIS1 value must survive the rewrite.
  ASSERT_TRUE(SetFITSCard(&source->header, 3, Card("NAXIS1  =                  100 / columns").c_str()));
  for (int r = 0; r < 50; ++r)
    for (int c = 0; c < 100; ++c) source->data[0][r][c] = static_cast<float>(r * 1000 + c + 1);

  FITSImage* wider = ResizeFITSImage(source, 120, 50, 1, true);
  ASSERT_NE(wider, nullptr);
  EXPECT_EQ(wider->naxis1, 120);
  EXPECT_EQ(wider->bitpix, -32);
  for (int r = 0; r < 50; ++r)
    for (int c = 0; c < 120; ++c)
      ASSERT_EQ(wider->data[0][r][c], c < 100 ? static_cast<float>(r * 1000 + c + 1) : 0.0f) << r << "," << c;
  EXPECT_EQ(std::string(wider->header[3]), Card("NAXIS1  =                  120 / columns"));
  EXPECT_EQ(source->naxis1, 100);  // the source is not changed
  EXPECT_EQ(std::string(source->header[3]).substr(27, 3), "100");
  FreeFITSImage(wider);

  FITSImage* smaller = ResizeFITSImage(source, 10, 60, 2, true);
  ASSERT_NE(smaller, nullptr);
  // Row 49, column 9 holds 49 × 1000 + 9 + 1 = 49010.
  EXPECT_EQ(smaller->data[0][49][9], 49010.0f);
  EXPECT_EQ(smaller->data[0][50][0], 0.0f);  // a row only the new array has
  EXPECT_EQ(smaller->data[1][0][0], 0.0f);   // a plane only the new array has
  EXPECT_EQ(GetCardInteger(smaller->header[4]), 60);
  EXPECT_EQ(GetCardInteger(smaller->header[5]), 2);
  // NAXIS stays 3 even though two planes are requested.
  EXPECT_EQ(GetCardInteger(smaller->header[2]), 3);  // NAXIS is left alone
  FreeFITSImage(smaller);

  // Passing false copies nothing, so every sample is zero.
  FITSImage* blank = ResizeFITSImage(source, 100, 50, 1, false);
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(blank->data[0][10][10], 0.0f);
  FreeFITSImage(blank);
  FreeFITSImage(source);
}

// Resizing rewrites only axis cards that already exist. A two-axis header has no NAXIS3 card, so
// none is added even though naxis3 becomes 3.
TEST(FITSImage, ResizeAddsNoMissingAxisCard) {
  FITSImage* source = CreateFITSImage(8, 2, 4, 4, 1, 0.0, 1.0);
  ASSERT_NE(source, nullptr);
  FITSImage* resized = ResizeFITSImage(source, 4, 4, 3, true);
  ASSERT_NE(resized, nullptr);
  EXPECT_EQ(resized->naxis3, 3);
  int32_t index = 0;
  EXPECT_FALSE(FindFITSCard(resized->header, "NAXIS3", &index));
  FreeFITSImage(resized);
  FreeFITSImage(source);
}

TEST(FITSImage, AllocationFailuresLeaveNothingBehind) {
  // The lambda frees whatever it got and reports whether creation succeeded.
  ExpectCleanAllocationFailures([] {
    FITSImage* image = CreateFITSImage(-32, 3, 5, 4, 3, 0.0, 1.0);
    FreeFITSImage(image);
    return image != nullptr;
  });
  FITSImage* source = CreateFITSImage(16, 3, 5, 4, 2, 0.0, 1.0);
  ASSERT_NE(source, nullptr);
  // Resizing must also release any partial image when an allocation fails.
  ExpectCleanAllocationFailures([source] {
    FITSImage* resized = ResizeFITSImage(source, 6, 3, 2, true);
    FreeFITSImage(resized);
    return resized != nullptr;
  });
  FreeFITSImage(source);
}

}  // namespace
}  // namespace quillet
