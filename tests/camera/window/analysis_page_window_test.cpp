// The Analysis page's Find Objects settings and focus aid: the settings reach
// Find Objects, a focus run's plot shows its lowest point at the frame in focus,
// and every downloaded exposure is measured.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../../analysis/generated_field.h"
#include "camera/window/camera_control_window.h"
#include "camera_window_support.h"
#include "display/window/analyze_commands.h"
#include "display/window/image_window.h"
#include "display/window/image_window_list.h"
#include "toolkit/dialogs.h"
#include "toolkit/test_harness.h"
#include "toolkit/user_actions.h"

namespace quillet {
namespace {

constexpr int16_t kAnalysisTab = 5;
constexpr int16_t kRule = 18, kThreshold = 20, kArea = 22, kStars = 24, kPlot = 26, kMeasure = 27, kFocus = 28,
                  kClear = 29;

std::string ItemText(Window* page, int16_t item) {
  char text[256];
  return GetItemText(page, item, text);
}

class AnalysisPageTest : public ::testing::Test {
 protected:
  void TearDown() override {
    while (Window* window = FirstImageWindow()) DisposeImageWindow(window);
    SetCurrentImageWindow(nullptr);
    SetFindObjectsSettings(kDefaultFindObjectsSettings);
    ClearScripts();
  }
  static Window* Show(Image* image) {
    Window* window = CreateImageWindow(image);
    SelectWindow(window);
    SetCurrentImageWindow(window);
    return window;
  }
};

TEST_F(AnalysisPageTest, SettingsReachFindObjectsAndBadNumbersAreIgnored) {
  Window* page = ShowTab(kAnalysisTab);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(ItemText(page, kThreshold), "5");
  EXPECT_EQ(ItemText(page, kArea), "5");
  TypeItemText(page, kThreshold, "8.5");
  TypeItemText(page, kArea, "12");
  EXPECT_EQ(GetFindObjectsSettings().detection.thresholdSigmas, 8.5);
  EXPECT_EQ(GetFindObjectsSettings().detection.minimumArea, 12);
  for (const char* bad : {"abc", "0", "-3"}) TypeItemText(page, kThreshold, bad);
  for (const char* bad : {"2.5", "0", "x"}) TypeItemText(page, kArea, bad);
  EXPECT_EQ(GetFindObjectsSettings().detection.thresholdSigmas, 8.5);
  EXPECT_EQ(GetFindObjectsSettings().detection.minimumArea, 12);
  ChooseComboItem(page, kRule, FIND_LOCAL_PEAKS);
  EXPECT_EQ(GetFindObjectsSettings().rule, FIND_LOCAL_PEAKS);
  EXPECT_FALSE(IsItemEnabled(page, kThreshold));
  // The page rebuilt shows what was chosen.
  page = ShowTab(1);
  page = ShowTab(kAnalysisTab);
  EXPECT_EQ(GetItemValue(page, kRule), FIND_LOCAL_PEAKS);
  EXPECT_EQ(ItemText(page, kThreshold), "8.5");
  ChooseComboItem(page, kRule, FIND_SOURCES);
  EXPECT_TRUE(IsItemEnabled(page, kThreshold));
}

TEST_F(AnalysisPageTest, FocusRunPlotsAVWhoseLowestPointIsTheFrameInFocus) {
  using namespace generated_field;
  Window* page = ShowTab(kAnalysisTab);
  ASSERT_NE(page, nullptr);
  ClickItem(page, kClear);
  EXPECT_EQ(ItemText(page, kPlot), "");
  // Nine frames through focus, sharpest at the seventh.
  for (int i = 0; i < 9; ++i) {
    FieldRecipe recipe;
    recipe.columns = recipe.rows = 200;
    recipe.stars = 20;
    recipe.pairs = recipe.saturated = recipe.hotPixels = 0;
    recipe.sigmaLow = recipe.sigmaHigh = 1.2 + 0.45 * std::abs(i - 6);
    recipe.seed = 300 + i;
    Window* window = Show(MakeField(recipe).image);
    ClickItem(page, kMeasure);
    DisposeImageWindow(window);
  }
  // One block per frame, falling to the lowest at the seventh and rising after.
  const std::string plot = ItemText(page, kPlot);
  const std::string blocks[] = {"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
  std::vector<int> heights;
  for (size_t at = 0; at < plot.size(); at += 3)
    for (int level = 0; level < 8; ++level)
      if (plot.compare(at, 3, blocks[level]) == 0) heights.push_back(level);
  ASSERT_EQ(heights.size(), 9u) << plot;
  EXPECT_EQ(heights[0], 7) << plot;
  EXPECT_EQ(heights[6], 0) << plot;
  for (int i = 0; i < 6; ++i) EXPECT_GE(heights[i], heights[i + 1]) << plot;
  for (int i = 6; i < 8; ++i) EXPECT_LT(heights[i], heights[i + 1]) << plot;
  const std::string focus = ItemText(page, kFocus);
  EXPECT_NE(focus.find("(frame 7 of 9)"), std::string::npos) << focus;
  int stars = 0;
  EXPECT_EQ(std::sscanf(ItemText(page, kStars).c_str(), "%d", &stars), 1);
  EXPECT_GE(stars, 15) << ItemText(page, kStars);
}

class AnalysisExposureTest : public CameraWindowTest {};

TEST_F(AnalysisExposureTest, EveryDownloadedExposureIsMeasured) {
  Window* page = ShowTab(kAnalysisTab);
  ASSERT_NE(page, nullptr);
  ClickItem(page, kClear);
  camera->exposureLength = 0.2f;
  Window* exposure = ShowTab(3);
  ClickItem(exposure, 3);  // Start
  RunUntilIdle(camera);
  page = ShowTab(kAnalysisTab);
  // The test camera's picture is a smooth ramp: no stars, one gap in the plot.
  EXPECT_EQ(ItemText(page, kStars), "none found");
  EXPECT_EQ(ItemText(page, kPlot), "·");
}

}  // namespace
}  // namespace quillet
