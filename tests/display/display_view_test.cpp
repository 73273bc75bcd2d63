// Display view operations: automatic and manual scaling, bitmap replacement and
// resizing the Image's samples, including running out of memory.
#include "display/display_view.h"

#include <gtest/gtest.h>

#include "base/memory.h"
#include "display/color_table.h"
#include "display_test_support.h"

namespace quillet {
namespace {

using test::MakeImage;
using test::OwnedView;

TEST(UpdateDisplayScaling, AutomaticTakesTheTwoAndNinetyEightPercentLevels) {
  // 100 samples 0..99: the 2 % level is the sample of rank 2, the 98 % level that
  // of rank 98, each found to within a thousandth of the range below it.
  Image* image = CreateImage("ramp", IMAGE_MONO, 1, 10, 10);
  for (int i = 0; i < 100; ++i) image->fits->data[0][i / 10][i % 10] = static_cast<float>(i);
  OwnedView owned(image);
  UpdateDisplayScaling(&owned.view);
  EXPECT_LE(GetDisplayMinimum(&owned.view), 2.0f);
  EXPECT_GE(GetDisplayMinimum(&owned.view), 2.0f - 0.099f);
  EXPECT_LE(GetDisplayMaximum(&owned.view), 98.0f);
  EXPECT_GE(GetDisplayMaximum(&owned.view), 98.0f - 0.099f);

  // Manual mode refreshes the statistics only.
  SetDisplayScalingMode(&owned.view, SCALING_MANUAL);
  SetDisplayMinimum(&owned.view, -1.0f);
  SetDisplayMaximum(&owned.view, 1.0f);
  image->fits->data[0][0][0] = -50.0f;
  UpdateDisplayScaling(&owned.view);
  EXPECT_EQ(image->minimum, -50.0f);
  EXPECT_EQ(GetDisplayMinimum(&owned.view), -1.0f);
  EXPECT_EQ(GetDisplayMaximum(&owned.view), 1.0f);
}

TEST(RecreateDisplayBitmap, FollowsTheImageAndKeepsAnEightBitColourTable) {
  OwnedView owned(MakeImage(IMAGE_MONO, 1, 1, 2, {0, 1}));
  int r, g, b;
  ASSERT_NE(owned.view.bitmap, nullptr);
  GetDisplayBitmapColor(owned.view.bitmap, 200, &r, &g, &b);
  EXPECT_EQ(r + g + b, 600);  // a first bitmap gets the gray ramp

  SetColorTable(&owned.view, TABLE_RED);
  DisplayBitmap* fresh = RecreateDisplayBitmap(&owned.view);
  ASSERT_EQ(fresh, owned.view.bitmap);
  GetDisplayBitmapColor(fresh, 200, &r, &g, &b);
  EXPECT_EQ(r, 200);
  EXPECT_EQ(g + b, 0);

  // An RGB image gets a 32-bit bitmap; failing to make one keeps the old bitmap.
  Image* color = MakeImage(IMAGE_RGB, 3, 1, 1, {1, 2, 3});
  DestroyImage(owned.view.image);
  owned.view.image = color;
  SetAllocationFailureCountdown(0);
  EXPECT_EQ(RecreateDisplayBitmap(&owned.view), nullptr);
  SetAllocationFailureCountdown(-1);
  EXPECT_EQ(owned.view.bitmap, fresh);
  ASSERT_NE(RecreateDisplayBitmap(&owned.view), nullptr);
  EXPECT_EQ(owned.view.bitmap->depth, 32);
}

TEST(ResizeImageData, GivesANewArrayAndHandsBackThePreviousOne) {
  OwnedView owned(MakeImage(IMAGE_MONO, 1, 2, 2, {1, 2, 3, 4}));
  FITSImage* previous = ResizeImageData(&owned.view, 3, 1, true);
  ASSERT_NE(previous, nullptr);
  EXPECT_EQ(previous->data[0][1][1], 4.0f);  // still readable by the caller
  FreeFITSImage(previous);
  const Image* image = owned.view.image;
  EXPECT_EQ(GetImageWidth(image), 3);
  EXPECT_EQ(GetImageHeight(image), 1);
  EXPECT_EQ(GetImageSample(image, 0, 0, 1), 2.0f);
  EXPECT_EQ(GetImageSample(image, 0, 0, 2), 0.0f);
  EXPECT_EQ(owned.view.bitmap->width, 3);
  EXPECT_EQ(owned.view.bitmap->height, 1);

  // Same size, no copy: new zero samples, the same bitmap.
  const DisplayBitmap* bitmap = owned.view.bitmap;
  FreeFITSImage(ResizeImageData(&owned.view, 3, 1, false));
  EXPECT_EQ(owned.view.bitmap, bitmap);
  EXPECT_EQ(GetImageSample(image, 0, 0, 0), 0.0f);
  EXPECT_EQ(owned.alerts, 0);
}

TEST(ResizeImageData, OutOfMemoryKeepsThePreviousArrayAndAlerts) {
  OwnedView owned(MakeImage(IMAGE_MONO, 1, 2, 2, {1, 2, 3, 4}));
  FITSImage* original = GetImageFITS(owned.view.image);
  const DisplayBitmap* bitmap = owned.view.bitmap;
  const long live = CountLiveAllocations();
  // Fail each allocation in turn, from the sample array to the new bitmap.
  for (long n = 0;; ++n) {
    SetAllocationFailureCountdown(n);
    FITSImage* previous = ResizeImageData(&owned.view, 5, 4, true);
    SetAllocationFailureCountdown(-1);
    if (previous != nullptr) {
      EXPECT_EQ(previous, original);
      EXPECT_EQ(owned.alerts, n);
      EXPECT_GT(n, 3);  // the bitmap's allocations were among those failed
      FreeFITSImage(previous);
      break;
    }
    EXPECT_EQ(GetImageFITS(owned.view.image), original) << n;
    EXPECT_EQ(owned.view.bitmap, bitmap) << n;
    EXPECT_EQ(owned.alerts, n + 1);
    EXPECT_EQ(CountLiveAllocations(), live) << n;
  }
  EXPECT_EQ(GetImageSample(owned.view.image, 0, 1, 1), 4.0f);
  EXPECT_EQ(owned.view.bitmap->width, 5);
}

TEST(ResizeImageData, SizesBelowOneFailLikeRunningOutOfMemory) {
  OwnedView owned(MakeImage(IMAGE_MONO, 1, 1, 1, {9}));
  EXPECT_EQ(ResizeImageData(&owned.view, 0, 5, false), nullptr);
  EXPECT_EQ(owned.alerts, 1);
  EXPECT_EQ(GetImageSample(owned.view.image, 0, 0, 0), 9.0f);
}

}  // namespace
}  // namespace quillet
