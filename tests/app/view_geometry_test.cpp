// The image window's view arithmetic along one axis, at the magnifications where
// truncation toward zero and division before multiplication matter.
#include "display/window/view_geometry.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(ViewGeometry, CentreOfTheAreaShowsTheCentrePixelAtEveryMagnification) {
  for (int16_t m = -4; m <= 4; ++m) {
    SCOPED_TRACE(m);
    // Centre 160 is a multiple of 16, so every reduction shows it exactly.
    EXPECT_EQ(WindowToImageAxis(m, 160, 100, 100), 160);
    EXPECT_EQ(ImageToWindowAxis(m, 160, 100, 160), 100);
  }
}

TEST(ViewGeometry, ConversionsFollowTheTruncatingFormulas) {
  struct Case {
    int16_t m;
    int32_t centre, areaCentre, pixel, window, toImage;
  };
  // toImage is what WindowToImageAxis gives for `window`.
  const Case cases[] = {
      {0, 50, 10, 45, 5, 45},      // 100 %: plain offset
      {2, 50, 10, 48, 2, 48},      // 400 %: pixel 48 starts 8 pixels left of centre
      {2, 50, 10, 49, 6, 49},
      {-1, 51, 10, 50, 10, 50},    // 50 %: 51 / 2 = 25, so pixel 50 lands on the centre
      {-4, 100, 0, 16, -5, 16},    // 6.25 %: 100 / 16 = 6
      {-4, 100, 0, 15, -6, 0},     // 15 / 16 = 0: pixels 0..15 share a window pixel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "m=" << c.m << " pixel=" << c.pixel);
    EXPECT_EQ(ImageToWindowAxis(c.m, c.centre, c.areaCentre, c.pixel), c.window);
    EXPECT_EQ(WindowToImageAxis(c.m, c.centre, c.areaCentre, c.window), c.toImage);
  }
  // Left of the image the division truncates toward zero (flooring would give -2).
  EXPECT_EQ(WindowToImageAxis(2, 1, 10, 1), -1);
}

TEST(ViewGeometry, RealCoordinatesPutPixelCentresOnWholeNumbers) {
  // At 400 % pixel 10 covers four window pixels; its real centre 10.0 is two
  // window pixels into it.
  const int32_t left = ImageToWindowAxis(2, 10, 40, 10);
  EXPECT_EQ(RealImageToWindowAxis(2, 10, 40, 10.0), left + 2);
  EXPECT_DOUBLE_EQ(WindowToRealImageAxis(2, 10, 40, left + 2), 10.0);
  EXPECT_DOUBLE_EQ(WindowToRealImageAxis(2, 10, 40, left), 9.5);
  // At 25 % one window pixel is four image pixels.
  EXPECT_DOUBLE_EQ(WindowToRealImageAxis(-2, 40, 20, 21), 44.0);
  EXPECT_EQ(RealImageToWindowAxis(-2, 40, 20, 44.0), 21);
}

TEST(ViewGeometry, ScrollStepsAndZoomedLengths) {
  EXPECT_EQ(LineScrollAmount(-4, true), 16);  // one window pixel at 6.25 %
  EXPECT_EQ(LineScrollAmount(0, false), -1);
  EXPECT_EQ(LineScrollAmount(3, true), 1);    // one image pixel when enlarged
  EXPECT_EQ(PageScrollAmount(2, 100, true), 25);
  EXPECT_EQ(PageScrollAmount(-2, 100, false), -400);
  EXPECT_EQ(ZoomedLength(-4, 31), 1);  // reductions round down
  EXPECT_EQ(ZoomedLength(4, 3), 48);
}

}  // namespace
}  // namespace quillet
