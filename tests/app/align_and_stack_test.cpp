// Process > Align and Stack end to end on small generated star frames: the
// dialog answered as a user would, the new window's picture against the
// noiseless field, and every way a run can end without a result.
#include <QTimer>

#include <cmath>
#include <string>

#include "../analysis/star_field.h"
#include "app_test_support.h"
#include "image_window_fixtures.h"
#include "process/window/process_commands.h"
#include "toolkit/dialogs.h"
#include "toolkit/test_harness.h"

namespace quillet {
namespace {

using namespace star_field;

constexpr int16_t kProcess = 4, kAlignAndStack = 23;
constexpr int16_t kStack = 1, kCancel = 2, kReference = 4, kFrames = 6, kMethod = 8;
constexpr int16_t kColumns = 140, kRows = 110;

int CountImageWindows() {
  int count = 0;
  for (Window* window = FirstImageWindow(); window; window = NextImageWindow(window)) ++count;
  return count;
}

class AlignAndStackTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ResetProcessDialogValues();
    stars_ = RandomStars(35, kColumns, kRows, 21);
    // Opened in this order, the list holds Third, Second, First; Third is in front.
    OpenTestWindow(MakeStarFrame("First", kColumns, kRows, stars_, 0, 0, 1));
    OpenTestWindow(MakeStarFrame("Second", kColumns, kRows, stars_, 3.4, -2.2, 2));
    OpenTestWindow(MakeStarFrame("Third", kColumns, kRows, stars_, -1.7, 4.6, 3));
  }
  std::vector<FieldStar> stars_;
};

TEST_F(AlignAndStackTest, FramesAlignedToTheChosenReferenceStackIntoANewWindow) {
  ScriptDialog([](Window* d) {
    EXPECT_EQ(GetItemValue(d, kReference), 1) << "the window in front is the reference at first";
    Control* frames = GetItemControl(d, kFrames);
    EXPECT_EQ(GetControlMaximum(frames), 3);
    EXPECT_FALSE(IsListItemSelected(frames, 1));
    EXPECT_TRUE(IsListItemSelected(frames, 2) && IsListItemSelected(frames, 3));
    ChooseComboItem(d, kReference, 3);  // First
    ClickListItem(d, kFrames, 1);       // Third joins
    ChooseComboItem(d, kMethod, 3);     // sigma-clipped mean
    ClickItem(d, kStack);
  });
  ScriptAlert(ALERT_ANSWER_OK);
  Choose(kProcess, kAlignAndStack);
  EXPECT_EQ(CountPendingScripts(), 0);
  EXPECT_EQ(CountUnscriptedQuestions(), 0);
  const std::string report = LastAlertText();
  EXPECT_EQ(report.rfind("3 frames aligned to \"First\" and combined by their sigma-clipped mean.", 0), 0u) << report;
  EXPECT_NE(report.find("\"Second\": "), std::string::npos) << report;
  EXPECT_NE(report.find("stars matched automatically"), std::string::npos) << report;

  ASSERT_EQ(CountImageWindows(), 4);
  Window* result = FirstImageWindow();
  EXPECT_EQ(result, CurrentImageWindow());
  Image* stacked = GetImageWindowImage(result);
  EXPECT_STREQ(GetImageTitle(stacked), "New Image");
  EXPECT_TRUE(GetImageWindowModified(result));
  ASSERT_EQ(GetImageWidth(stacked), kColumns);
  ASSERT_EQ(GetImageHeight(stacked), kRows);
  // Against the noiseless field where First has it: the sky's noise falls below
  // one frame's (3.0), and every star stays where it was.
  Image* truth = MakeStarFrame("Truth", kColumns, kRows, stars_, 0, 0, 9, 0.0);
  double squares = 0.0;
  int sky = 0;
  for (int16_t r = 8; r < kRows - 8; ++r)
    for (int16_t c = 8; c < kColumns - 8; ++c)
      if (GetImageSample(truth, 0, r, c) < 100.5f) {
        const double difference = GetImageSample(stacked, 0, r, c) - GetImageSample(truth, 0, r, c);
        squares += difference * difference;
        ++sky;
      }
  ASSERT_GT(sky, 1000);
  EXPECT_LT(std::sqrt(squares / sky), 3.0 * 0.75);
  for (const FieldStar& star : stars_) {
    const int16_t c = static_cast<int16_t>(std::lround(star.x)), r = static_cast<int16_t>(std::lround(star.y));
    if (c < 8 || r < 8 || c >= kColumns - 8 || r >= kRows - 8) continue;
    const float expected = GetImageSample(truth, 0, r, c);
    EXPECT_NEAR(GetImageSample(stacked, 0, r, c), expected, 0.05 * (expected - 100.0f) + 6.0) << c << "," << r;
  }
  DestroyImage(truth);
}

TEST_F(AlignAndStackTest, RunsThatEndWithoutAResultLeaveNoNewWindow) {
  struct Case {
    const char* name;
    DialogScript script;
    int alerts;  // answered with OK
  } cases[] = {
      {"Cancel before the run", [](Window* d) { ClickItem(d, kCancel); }, 0},
      {"Cancel during the run",
       [](Window* d) {
         // Pressed while the run handles pending events, as a user's click arrives.
         QTimer::singleShot(0, [d] { ClickItem(d, kCancel); });
         ClickItem(d, kStack);
       },
       0},
      {"nothing chosen besides the reference, then Cancel",
       [](Window* d) {
         ClickListItem(d, kFrames, 2);
         ClickListItem(d, kFrames, 3);
         ClickItem(d, kStack);
         ClickItem(d, kCancel);
       },
       1},
  };
  for (const Case& c : cases) {
    ClearScripts();
    ScriptDialog(c.script);
    for (int i = 0; i < c.alerts; ++i) ScriptAlert(ALERT_ANSWER_OK);
    Choose(kProcess, kAlignAndStack);
    EXPECT_EQ(CountPendingScripts(), 0) << c.name;
    EXPECT_EQ(CountUnscriptedQuestions(), 0) << c.name;
    EXPECT_EQ(CountImageWindows(), 3) << c.name;
  }
  // A frame without stars or names can't be aligned: the run stops with the fit's
  // warning and the error, and makes nothing.
  ClearScripts();
  OpenSamples({Plane(20, std::vector<float>(20, 5.0f))}, "Blank");
  ScriptDialog([](Window* d) {
    ChooseComboItem(d, kReference, 4);  // First
    ClickListItem(d, kFrames, 1);       // Blank, in front, joins the frames
    ClickItem(d, kStack);
  });
  ScriptAlert(ALERT_ANSWER_OK);
  ScriptAlert(ALERT_ANSWER_OK);
  Choose(kProcess, kAlignAndStack);
  const std::vector<std::string> alerts = ShownAlertTexts();
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0], "No common marked objects to align by!");
  EXPECT_EQ(alerts[1].rfind("Can't create image alignment matrix for \"", 0), 0u) << alerts[1];
  EXPECT_EQ(CountImageWindows(), 4);
}

}  // namespace
}  // namespace quillet
