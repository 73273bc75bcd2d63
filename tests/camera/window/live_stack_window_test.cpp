// Live stacking through the demonstration camera: a Multiple Exposure run with
// "Live stack" checked fills a "Live Stack" window frame by frame, counts the
// frames in its title and leaves an unsaved image with NCOMBINE and EXPTIME.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../../analysis/star_field.h"
#include "camera/window/camera_control_window.h"
#include "camera/window/live_stack_window.h"
#include "camera_window_support.h"
#include "display/window/image_window.h"
#include "display/window/image_window_list.h"
#include "image/fits_file.h"
#include "toolkit/dialogs.h"
#include "toolkit/test_harness.h"
#include "toolkit/user_actions.h"

namespace quillet {
namespace {

constexpr int16_t kStart = 3, kMode = 5, kDark = 7, kLength = 17;
constexpr int16_t kColumns = 160, kRows = 120;

class LiveStackWindowTest : public CameraWindowTest {
 protected:
  // The demonstration camera looks at a star field instead of the tests' ramp.
  void SetUp() override {
    demo_ = WorkingFolder() + "/DemoImage.fit";
    std::ifstream in(demo_, std::ios::binary);
    original_.assign(std::istreambuf_iterator<char>(in), {});
    Image* field = star_field::MakeStarFrame("Field", kColumns, kRows,
                                             star_field::RandomStars(30, kColumns, kRows, 4), 0, 0, 8);
    FITSImage* fits = CreateFITSImage(16, 2, kColumns, kRows, 1, 0.0, 1.0);
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c) fits->data[0][r][c] = std::round(GetImageRow(field, 0, r)[c]);
    DestroyImage(field);
    std::FILE* file = std::fopen(demo_.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(WriteFITSFile(file, fits));
    std::fclose(file);
    FreeFITSImage(fits);
    CameraWindowTest::SetUp();
  }
  void TearDown() override {
    SetLiveStackOptions({false, LIVE_MEAN, 0.0});
    CameraWindowTest::TearDown();
    std::ofstream out(demo_, std::ios::binary);
    out.write(original_.data(), static_cast<std::streamsize>(original_.size()));
  }
  std::string demo_;
  std::string original_;
};

double CardValue(const Image* image, const char* keyword) {
  int32_t index = 0;
  FITSHeader header = GetImageFITS(image)->header;
  return FindFITSCard(header, keyword, &index) ? GetCardReal(GetFITSCard(header, index)) : -1.0;
}

TEST_F(LiveStackWindowTest, MultipleExposureRunFillsTheLiveStackWindowFrameByFrame) {
  Window* page = ShowTab(3);
  ScriptDialog([](Window* dialog) {
    TypeItemText(dialog, 4, "3");
    ClickItem(dialog, 5);  // combined
    ClickItem(dialog, 13);  // Live stack
    ClickItem(dialog, 1);
  });
  ChooseComboItem(page, kMode, 4);
  ASSERT_TRUE(GetLiveStackOptions().on);
  EXPECT_EQ(GetLiveStackOptions().method, LIVE_MEAN);
  EXPECT_EQ(GetLiveStackOptions().hfrLimit, 0.0);
  ChooseComboItem(page, kDark, 1);  // Never
  TypeItemText(page, kLength, "0.2");
  ClickItem(page, kStart);
  RunUntilIdle(camera);

  Window* stack = GetLiveStackWindow();
  EXPECT_EQ(stack, nullptr) << "the run is over: the window is no longer the run's";
  Window* found = nullptr;
  for (Window* w = FirstImageWindow(); w; w = NextImageWindow(w))
    if (std::string(GetImageTitle(GetImageWindowImage(w))).rfind("Live Stack", 0) == 0) found = w;
  ASSERT_NE(found, nullptr);
  const Image* stacked = GetImageWindowImage(found);
  EXPECT_STREQ(GetImageTitle(stacked), "Live Stack (3 frames, 0 left out)");
  EXPECT_EQ(CardValue(stacked, "NCOMBINE"), 3.0);
  EXPECT_NEAR(CardValue(stacked, "EXPTIME "), 0.6, 1e-6);
  EXPECT_EQ(GetImageWindowModified(found), 1) << "an unsaved image";
  // The demonstration camera serves the same picture each time: the stack is
  // that picture, and the exposure window holds one frame, not their sum.
  const Image* frame = GetImageWindowImage(camera->exposureWindow);
  ASSERT_NE(frame, nullptr);
  double worst = 0.0;
  for (int16_t r = 5; r < kRows - 5; ++r)
    for (int16_t c = 5; c < kColumns - 5; ++c)
      worst = std::max<double>(worst, std::fabs(GetImageRow(stacked, 0, r)[c] - GetImageRow(frame, 0, r)[c]));
  EXPECT_LT(worst, 0.05);
}

TEST_F(LiveStackWindowTest, DialogSetsTheMethodAndAnHfrLimitThatLeavesSoftFramesOut) {
  Window* page = ShowTab(3);
  ScriptDialog([](Window* dialog) {
    TypeItemText(dialog, 4, "2");
    ClickItem(dialog, 5);
    ClickItem(dialog, 13);
    ChooseComboItem(dialog, 14, 2);    // Running sigma-clipped mean
    TypeItemText(dialog, 16, "abc");  // refused: the dialog stays
    ScriptAlert(ALERT_ANSWER_OK);
    ClickItem(dialog, 1);
    TypeItemText(dialog, 16, "0.5");  // below any star's half-flux radius
    ClickItem(dialog, 1);
  });
  ChooseComboItem(page, kMode, 4);
  EXPECT_NE(std::string(LastAlertText() ? LastAlertText() : "").find("HFR limit"), std::string::npos);
  EXPECT_EQ(GetLiveStackOptions().method, LIVE_SIGMA_CLIPPED_MEAN);
  EXPECT_EQ(GetLiveStackOptions().hfrLimit, 0.5);
  ChooseComboItem(page, kDark, 1);
  TypeItemText(page, kLength, "0.2");
  ClickItem(page, kStart);
  RunUntilIdle(camera);
  for (Window* w = FirstImageWindow(); w; w = NextImageWindow(w))
    EXPECT_NE(std::string(GetImageTitle(GetImageWindowImage(w))).rfind("Live Stack", 0), 0u)
        << "every frame was left out, so no stack was started";
}

}  // namespace
}  // namespace quillet
