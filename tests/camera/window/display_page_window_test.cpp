// The Display page over the current image window: slider scales, manual and
// automatic scaling, Live redraw, the colour table and frame lists.
#include <string>

#include "camera/window/camera_control_window.h"
#include "camera_window_support.h"
#include "display/display_view.h"
#include "display/window/image_window.h"
#include "display/window/image_window_list.h"
#include "toolkit/dialogs.h"
#include "toolkit/pending_events.h"
#include "toolkit/test_harness.h"

namespace quillet {
namespace {

constexpr int16_t kAutomatic = 5, kManual = 6, kMinSlider = 8, kMinEdit = 9, kMaxSlider = 11, kMaxEdit = 12,
                  kListLabel = 13, kList = 14, kLive = 15;

std::string ItemText(Window* page, int16_t item) {
  char text[256];
  return GetItemText(page, item, text);
}

class DisplayPageTest : public ::testing::Test {
 protected:
  // A window in front whose image holds `first`, `first + step`, ...
  Window* OpenImage(ImageType type, float first, float step, int16_t columns = 64, int16_t rows = 64) {
    Image* image = CreateImage("Test", type, type == IMAGE_RGB ? 3 : 1, rows, columns);
    for (int16_t plane = 0; plane < GetImagePlaneCount(image); ++plane)
      for (int16_t row = 0; row < rows; ++row)
        for (int16_t column = 0; column < columns; ++column)
          GetImageRow(image, plane, row)[column] = first + step * (row * columns + column);
    Window* window = CreateImageWindow(image);
    SelectWindow(window);
    SetCurrentImageWindow(window);
    DisplayView* view = GetImageWindowView(window);
    UpdateDisplayScaling(view);
    RenderDisplayBitmap(view);
    return window;
  }
  void TearDown() override {
    while (Window* window = FirstImageWindow()) DisposeImageWindow(window);
    SetCurrentImageWindow(nullptr);
    ClearScripts();
  }
};

TEST_F(DisplayPageTest, SlidersSitOnTheImageScale) {
  struct Case {
    float first, step, minimum, maximum;
    int16_t minSlider, maxSlider;
  };
  // Within 0..255 the scale is 0..255 (evenly spread samples spread the
  // levels evenly over the 5000 steps); a constant image outside it has no
  // scale.
  const Case cases[] = {
      {0.0f, 255.0f / 4095.0f, 0.0f, 255.0f, 0, 5000},
      {0.0f, 255.0f / 4095.0f, 51.0f, 127.5f, 1000, 2500},
      {1000.0f, 0.0f, 1000.0f, 1000.0f, 0, 0},
  };
  for (const Case& c : cases) {
    Window* window = OpenImage(IMAGE_MONO, c.first, c.step);
    DisplayView* view = GetImageWindowView(window);
    SetDisplayScalingMode(view, SCALING_MANUAL);
    SetDisplayMinimum(view, c.minimum);
    SetDisplayMaximum(view, c.maximum);
    Window* page = ShowTab(4);
    EXPECT_EQ(GetItemValue(page, kMinSlider), c.minSlider) << c.first;
    EXPECT_EQ(GetItemValue(page, kMaxSlider), c.maxSlider) << c.first;
    EXPECT_EQ(GetSelectedRadioItem(page, kAutomatic, kManual), kManual);
    DisposeImageWindow(window);
  }
}

TEST_F(DisplayPageTest, DraggingMakesManualAndAutomaticRestoresTheLevels) {
  Window* window = OpenImage(IMAGE_MONO, 0.0f, 1.0f);  // 0..4095
  DisplayView* view = GetImageWindowView(window);
  const float automaticMinimum = GetDisplayMinimum(view);
  const float automaticMaximum = GetDisplayMaximum(view);
  Window* page = ShowTab(4);
  char title[256];
  EXPECT_STREQ(GetWindowTitle(GetCameraControlWindow(), title), "Image Display");
  EXPECT_EQ(GetSelectedRadioItem(page, kAutomatic, kManual), kAutomatic);
  DragSlider(page, kMaxSlider, 2500);  // evenly spread samples: half the travel, half the range
  EXPECT_FLOAT_EQ(GetDisplayMaximum(view), 2047.5f);
  EXPECT_EQ(ItemText(page, kMaxEdit), "2047.50");
  EXPECT_EQ(GetDisplayScalingMode(view), SCALING_MANUAL);
  EXPECT_EQ(GetSelectedRadioItem(page, kAutomatic, kManual), kManual);

  TypeItemText(page, kMinEdit, "100");
  TypeItemText(page, kMaxEdit, "200");
  ClickItem(page, 3);  // Redraw
  EXPECT_FLOAT_EQ(GetDisplayMinimum(view), 100.0f);
  EXPECT_FLOAT_EQ(GetDisplayMaximum(view), 200.0f);

  ClickItem(page, kAutomatic);
  EXPECT_EQ(GetDisplayScalingMode(view), SCALING_AUTOMATIC);
  EXPECT_FLOAT_EQ(GetDisplayMinimum(view), automaticMinimum);
  EXPECT_FLOAT_EQ(GetDisplayMaximum(view), automaticMaximum);
}

// Typed levels far outside the image's range put the sliders at their ends; text
// no float can hold leaves that level as it was.
TEST_F(DisplayPageTest, TypedLevelsOutsideTheImageStopTheSlidersAtTheirEnds) {
  Window* window = OpenImage(IMAGE_MONO, 0.0f, 1.0f);  // 0..4095
  DisplayView* view = GetImageWindowView(window);
  Window* page = ShowTab(4);
  struct Case {
    const char* minimum;
    const char* maximum;
    float minimumLevel, maximumLevel;
    int16_t minSlider, maxSlider;
  };
  const Case cases[] = {
      {"-1e9", "1e9", -1e9f, 1e9f, 0, 5000},
      {"1e9", "-1e9", 1e9f, -1e9f, 5000, 0},
      {"1e300", "nan", 1e9f, -1e9f, 5000, 0},
  };
  for (const Case& c : cases) {
    TypeItemText(page, kMinEdit, c.minimum);
    TypeItemText(page, kMaxEdit, c.maximum);
    ClickItem(page, 3);  // Redraw
    EXPECT_FLOAT_EQ(GetDisplayMinimum(view), c.minimumLevel) << c.minimum;
    EXPECT_FLOAT_EQ(GetDisplayMaximum(view), c.maximumLevel) << c.maximum;
    EXPECT_EQ(GetItemValue(page, kMinSlider), c.minSlider) << c.minimum;
    EXPECT_EQ(GetItemValue(page, kMaxSlider), c.maxSlider) << c.maximum;
  }
}

// A sky frame of 16-bit counts: the sky (1000..1019) over a dark corner at 0
// and a few saturated stars.  The sky takes most of the sliders' travel, no
// step spans more than a thousandth of the range, and typed levels are kept
// exactly as typed.
TEST_F(DisplayPageTest, TheSkyTakesMostOfTheTravelAndTypedLevelsStayExact) {
  Window* window = OpenImage(IMAGE_MONO, 0.0f, 0.0f);
  Image* image = GetImageWindowImage(window);
  for (int16_t row = 0; row < 64; ++row)
    for (int16_t column = 0; column < 64; ++column) GetImageRow(image, 0, row)[column] = 1000.0f + (row + column) % 20;
  GetImageRow(image, 0, 0)[0] = 0.0f;
  for (int16_t star : {5, 17, 40}) GetImageRow(image, 0, star)[star] = 65535.0f;
  ImageChanged(image);
  DisplayView* view = GetImageWindowView(window);
  Window* page = ShowTab(4);

  TypeItemText(page, kMinEdit, "1000");
  TypeItemText(page, kMaxEdit, "1019");
  ClickItem(page, 3);  // Redraw
  const int skyTravel = GetItemValue(page, kMaxSlider) - GetItemValue(page, kMinSlider);
  EXPECT_GT(skyTravel, 5000 * 2 / 3) << "the sky's share of the travel";

  // One step anywhere moves a level by at most a thousandth of 0..65535.
  for (int16_t position : {0, 1000, 2500, 4000, 4990, 4999}) {
    SetItemValue(page, kMaxSlider, position);
    DispatchEvent(EVT_ITEM, page, kMaxSlider, SCROLL_THUMBDONE);
    const float before = GetDisplayMaximum(view);
    DispatchEvent(EVT_ITEM, page, kMaxSlider, SCROLL_LINEFORWARD);
    EXPECT_GE(GetDisplayMaximum(view), before) << position;
    EXPECT_LE(GetDisplayMaximum(view) - before, 65535.0f / 1000.0f) << position;
  }

  TypeItemText(page, kMaxEdit, "999.52");
  ClickItem(page, 3);
  EXPECT_EQ(GetDisplayMaximum(view), 999.52f);
  EXPECT_EQ(ItemText(page, kMaxEdit), "999.52");
}

TEST_F(DisplayPageTest, WithoutLiveRedrawADragRendersOnlyWhenReleased) {
  Window* window = OpenImage(IMAGE_MONO, 0.0f, 1.0f);
  DisplayView* view = GetImageWindowView(window);
  Window* page = ShowTab(4);
  ClickItem(page, kLive);
  ASSERT_FALSE(GetLiveRedraw());
  // The bitmap's first byte shows the bottom-left sample, 4032, clipped to 255 by
  // the automatic range; a maximum of 4095 shows it just below.
  const uint8_t before = view->bitmap->pixels[0];
  SetItemValue(page, kMaxSlider, 5000);
  DispatchEvent(EVT_ITEM, page, kMaxSlider, SCROLL_THUMBTRACK);
  EXPECT_EQ(ItemText(page, kMaxEdit), "4095.00");
  EXPECT_EQ(view->bitmap->pixels[0], before) << "a drag without Live redraw must not render";
  DispatchEvent(EVT_ITEM, page, kMaxSlider, SCROLL_THUMBDONE);
  EXPECT_LT(view->bitmap->pixels[0], before) << "releasing the thumb renders";
  ClickItem(page, kLive);
  EXPECT_TRUE(GetLiveRedraw());
}

TEST_F(DisplayPageTest, ListOffersTablesOrFramesAndIsEmptyWithoutAWindow) {
  Window* mono = OpenImage(IMAGE_MONO, 0.0f, 1.0f);
  Window* page = ShowTab(4);
  EXPECT_EQ(ItemText(page, kListLabel), "Color Table:");
  EXPECT_EQ(GetControlMaximum(GetItemControl(page, kList)), 10);
  ChooseComboItem(page, kList, 2);
  EXPECT_EQ(GetColorTable(GetImageWindowView(mono)), 2);

  Window* rgb = OpenImage(IMAGE_RGB, 0.0f, 1.0f);
  RefreshDisplayPage(rgb);
  EXPECT_EQ(ItemText(page, kListLabel), "Color Frame:");
  EXPECT_EQ(GetControlMaximum(GetItemControl(page, kList)), 4);
  ChooseComboItem(page, kList, 3);
  EXPECT_EQ(GetColorFrame(GetImageWindowView(rgb)), 3);

  // Closing both windows, the last one as well, leaves nothing to describe.
  RequestClose(mono);
  RequestClose(rgb);
  DispatchPendingEvents();
  ASSERT_EQ(FirstImageWindow(), nullptr);
  EXPECT_EQ(ItemText(page, kMinEdit), "");
  EXPECT_EQ(ItemText(page, kMaxEdit), "");
}

}  // namespace
}  // namespace quillet
