// Control values, minimums and maximums by class, lists, progress bars,
// sliders, scroll bars and multi-line edit fields; message boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QMessageBox>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <cstring>
#include <utility>
#include <vector>

#include "resources/dialog_templates.h"
#include "toolkit/dialogs.h"
#include "toolkit/test_harness.h"
#include "toolkit/toolkit_internal.h"

namespace quillet {
namespace {

int32_t gLastItem, gLastCode;
int32_t Callback(int16_t event, Window*, int32_t item, int32_t code) {
  if (event == EVT_ITEM) {
    gLastItem = item;
    gLastCode = code;
  }
  return 1;
}

class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialog = OpenModelessDialog(DLG_CAMERA_EXPOSURE, nullptr, Callback);
    ASSERT_NE(dialog, nullptr);
    gLastItem = gLastCode = -1;
  }
  void TearDown() override { DisposeWindow(dialog); }
  Window* dialog = nullptr;
};

TEST_F(ControlTest, ComboBoxCountsFromOneAndZeroClearsTheSelection) {
  Control* combo = GetItemControl(dialog, 5);
  EXPECT_EQ(GetControlValue(combo), 0);
  EXPECT_EQ(GetControlMinimum(combo), 0);
  EXPECT_EQ(GetControlMaximum(combo), 0);
  InsertComboItem(combo, 1, "Image");
  InsertComboItem(combo, 1, "Focus");
  InsertComboItem(combo, 99, "Multiple Image...");
  EXPECT_EQ(GetControlValue(combo), 0);  // inserting selects nothing
  EXPECT_EQ(GetControlMinimum(combo), 1);
  EXPECT_EQ(GetControlMaximum(combo), 3);
  SetControlValue(combo, 3);
  EXPECT_EQ(GetControlValue(combo), 3);
  ReplaceComboItem(combo, 2, "Color Image");
  ChooseComboItem(dialog, 5, 2);
  EXPECT_EQ(gLastItem, 5);
  EXPECT_EQ(gLastCode, ITEM_SELECTED);
  char text[256];
  EXPECT_STREQ(GetItemText(dialog, 5, text), "Color Image");
  SetControlValue(combo, 0);
  EXPECT_EQ(GetControlValue(combo), 0);
  SetControlMinimum(combo, 5);  // fixed ranges are left alone
  EXPECT_EQ(GetControlMinimum(combo), 1);
  DeleteComboItem(combo, 1);
  EXPECT_EQ(GetControlMaximum(combo), 2);
}

TEST_F(ControlTest, ProgressBarRangeReadsWithoutChangingIt) {
  Control* bar = GetItemControl(dialog, 20);
  EXPECT_EQ(GetControlValue(bar), 0);
  SetControlMaximum(bar, 250);
  SetControlMinimum(bar, 10);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(GetControlMinimum(bar), 10);
    EXPECT_EQ(GetControlMaximum(bar), 250);
  }
  SetControlValue(bar, 120);
  EXPECT_EQ(GetControlValue(bar), 120);
  SetControlValue(bar, 400);  // beyond the range: held at its end
  EXPECT_EQ(GetControlValue(bar), 250);
}

TEST_F(ControlTest, SliderReportsDragsAndKeepsItsPosition) {
  Control* slider = GetItemControl(dialog, 16);
  SetControlMinimum(slider, 1);
  SetControlMaximum(slider, 50);
  SetControlValue(slider, 15);
  EXPECT_EQ(GetControlValue(slider), 15);
  EXPECT_EQ(gLastItem, -1);  // the program's own moves are not reported
  DragSlider(dialog, 16, 35);
  EXPECT_EQ(gLastItem, 16);
  EXPECT_EQ(gLastCode, SCROLL_THUMBDONE);
  EXPECT_EQ(GetControlValue(slider), 35);
  SetControlValue(slider, 80);
  EXPECT_EQ(GetControlValue(slider), 50);
}

TEST_F(ControlTest, ClassesWithoutValuesReadZero) {
  Control* label = GetItemControl(dialog, 19);
  SetControlValue(label, 5);
  EXPECT_EQ(GetControlValue(label), 0);
  EXPECT_EQ(GetControlMinimum(label), 0);
  EXPECT_EQ(GetControlMaximum(label), 0);
  Control* check = GetItemControl(dialog, 14);
  EXPECT_EQ(GetControlMaximum(check), 1);
  SetControlValue(check, 1);
  EXPECT_EQ(GetControlValue(check), 1);
  EXPECT_EQ(GetControlValue(nullptr), 0);
}

TEST(ScrollBarControl, LineClicksLeaveThePositionToTheProgram) {
  Window* dialog = OpenModelessDialog(DLG_ABOUT, nullptr, Callback);
  ASSERT_NE(dialog, nullptr);
  Rect rect{0, 0, 200, 16};
  Control* bar = CreateScrollBarControl(dialog, 40, "", &rect, 1, 30, 0, 100);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(GetControlValue(bar), 30);
  auto* slider = reinterpret_cast<QAbstractSlider*>(bar);
  gLastItem = -1;
  slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(gLastItem, 40);
  EXPECT_EQ(gLastCode, SCROLL_LINEFORWARD);
  EXPECT_EQ(GetControlValue(bar), 30);
  slider->triggerAction(QAbstractSlider::SliderPageStepSub);
  EXPECT_EQ(gLastCode, SCROLL_PAGEBACK);
  EXPECT_EQ(GetControlValue(bar), 30);
  SetControlMaximum(bar, 20);
  EXPECT_EQ(GetControlMaximum(bar), 20);
  EXPECT_EQ(GetControlMinimum(bar), 0);
  DisposeWindow(dialog);
}

// What a scroll bar's owner reads when it hears from the bar, beside where the
// bar's thumb is at that moment.
struct ScrollSeen {
  int32_t code;
  int16_t value;
  int thumb;
};
std::vector<ScrollSeen> gScrollSeen;
QScrollBar* gScrollBar;
int32_t RecordScrollValue(int16_t event, Window* dialog, int32_t item, int32_t code) {
  if (event == EVT_ITEM)
    gScrollSeen.push_back({code, GetItemValue(dialog, static_cast<int16_t>(item)), gScrollBar->sliderPosition()});
  return 1;
}

// A drag of the thumb and a wheel step report the position the thumb has moved
// to, so whatever follows the bar is never a step behind.
TEST(ScrollBarControl, DragAndWheelReportTheNewPosition) {
  Window* dialog = OpenModelessDialog(DLG_ABOUT, nullptr, RecordScrollValue);
  ASSERT_NE(dialog, nullptr);
  const Rect rect{0, 0, 16, 300};
  gScrollBar = reinterpret_cast<QScrollBar*>(CreateScrollBarControl(dialog, 40, "", &rect, 1, 50, 0, 100));
  ASSERT_NE(gScrollBar, nullptr);
  RevealWindow(dialog);
  QStyleOptionSlider option;
  option.initFrom(gScrollBar);
  option.orientation = Qt::Vertical;
  option.minimum = gScrollBar->minimum();
  option.maximum = gScrollBar->maximum();
  option.sliderPosition = option.sliderValue = gScrollBar->value();
  option.pageStep = gScrollBar->pageStep();
  option.singleStep = gScrollBar->singleStep();
  const QPoint thumb =
      gScrollBar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, gScrollBar).center();

  gScrollSeen.clear();
  QTest::mousePress(gScrollBar, Qt::LeftButton, Qt::NoModifier, thumb);
  QTest::mouseMove(gScrollBar, thumb + QPoint(0, 40));
  QTest::mouseMove(gScrollBar, thumb + QPoint(0, 80));
  QTest::mouseRelease(gScrollBar, Qt::LeftButton, Qt::NoModifier, thumb + QPoint(0, 80));
  QTest::mouseClick(gScrollBar, Qt::LeftButton, Qt::NoModifier, QPoint(8, 296));  // a line step for contrast
  int moves = 0;
  for (const ScrollSeen& seen : gScrollSeen) {
    if (seen.code == SCROLL_THUMBTRACK || seen.code == SCROLL_THUMBDONE) {
      EXPECT_EQ(seen.value, seen.thumb) << "code " << seen.code;
      moves += seen.code == SCROLL_THUMBTRACK;
    }
  }
  EXPECT_GE(moves, 2);
  ASSERT_GE(gScrollSeen.size(), 2u);
  EXPECT_EQ(gScrollSeen[gScrollSeen.size() - 2].code, SCROLL_THUMBDONE);
  EXPECT_GT(gScrollSeen[gScrollSeen.size() - 2].value, 50);
  EXPECT_EQ(gScrollSeen.back().code, SCROLL_LINEFORWARD);
  EXPECT_EQ(gScrollSeen.back().value, gScrollSeen[gScrollSeen.size() - 2].value) << "line steps are the program's";

  gScrollSeen.clear();
  const int before = gScrollBar->value();
  QWheelEvent wheel(QPointF(8, 100), QPointF(gScrollBar->mapToGlobal(QPoint(8, 100))), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(gScrollBar, &wheel);
  ASSERT_EQ(gScrollSeen.size(), 1u);
  EXPECT_EQ(gScrollSeen[0].code, SCROLL_THUMBTRACK);
  EXPECT_GT(gScrollSeen[0].value, before);
  EXPECT_EQ(gScrollSeen[0].value, gScrollSeen[0].thumb);
  DisposeWindow(dialog);
}

TEST(EditControl, LinesCountAndCopyWithinTheBuffer) {
  Window* dialog = OpenModelessDialog(DLG_ABOUT, nullptr, Callback);
  ASSERT_NE(dialog, nullptr);
  Rect rect{0, 0, 300, 200};
  Control* edit = CreateEditControl(dialog, 41, "SIMPLE  =                    T\n\nEND\n", &rect, 1, 1, 1);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(GetEditLineCount(edit), 3);  // the empty last line is not counted
  EXPECT_EQ(GetEditLineLength(edit, 0), 30);
  char line[8];
  EXPECT_EQ(GetEditLine(edit, 1, line, sizeof line), -1);  // an empty line copies nothing
  EXPECT_EQ(GetEditLine(edit, 2, line, sizeof line), 3);
  EXPECT_STREQ(line, "END");
  // A line longer than the buffer is cut so that the terminator still fits.
  EXPECT_EQ(GetEditLine(edit, 0, line, sizeof line), 7);
  EXPECT_STREQ(line, "SIMPLE ");
  EXPECT_EQ(GetEditLine(edit, 9, line, sizeof line), -1);
  DisposeWindow(dialog);
}

// Answers the message box that is about to open with `key` or a button.
void AnswerNextMessageBox(QMessageBox::StandardButton button, bool escape) {
  QTimer::singleShot(0, [button, escape] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (box == nullptr || !box->isVisible()) continue;
      if (escape)
        box->reject();
      else
        box->button(button)->click();
    }
  });
}

TEST(Alerts, RealMessageBoxAnswersMapToResults) {
  EnableTestHarness(false);
  struct Case {
    int buttons;
    QMessageBox::StandardButton press;
    bool escape;
    int result;
  };
  const Case cases[] = {
      {ALERT_YES_NO_CANCEL, QMessageBox::Yes, false, 1}, {ALERT_YES_NO_CANCEL, QMessageBox::No, false, 3},
      {ALERT_YES_NO_CANCEL, QMessageBox::Cancel, false, 2}, {ALERT_YES_NO_CANCEL, QMessageBox::NoButton, true, 2},
      {ALERT_OK_CANCEL, QMessageBox::Ok, false, 1},        {ALERT_OK_CANCEL, QMessageBox::NoButton, true, 2},
      {ALERT_OK, QMessageBox::NoButton, true, 1},
  };
  for (const Case& c : cases) {
    AnswerNextMessageBox(c.press, c.escape);
    EXPECT_EQ(ShowAlert(ALERT_WARNING, c.buttons, "Save changes?"), c.result) << c.buttons << " " << c.press;
  }
}

TEST(Alerts, StringAlertsFormatTheTableTextSafely) {
  ClearScripts();
  EnableTestHarness(true);
  ScriptAlert(ALERT_ANSWER_OK);
  EXPECT_EQ(ShowStringAlert(ALERT_OK, 301, "M42.fit"), 1);
  EXPECT_STREQ(LastAlertText(),
               "Quillet can't open the file \"M42.fit\"!  It may be missing or in use by another program.");
  EXPECT_EQ(LastAlertIcon(), ALERT_INFORMATION);
  // A title full of formats is only ever data.
  ScriptAlert(ALERT_ANSWER_OK);
  ShowStringAlert(ALERT_OK, 301, "%s%n%x");
  EXPECT_NE(std::strstr(LastAlertText(), "\"%s%n%x\""), nullptr);
  // Long arguments are cut at 255 characters.
  std::string longTitle(400, 'a');
  ScriptAlert(ALERT_ANSWER_OK);
  ShowStringAlert(ALERT_OK, 301, longTitle.c_str());
  EXPECT_EQ(std::strlen(LastAlertText()), 255u);
  // A missing string shows nothing.
  EXPECT_EQ(ShowStringAlert(ALERT_OK, 509), 0);
  EXPECT_EQ(CountUnscriptedQuestions(), 0);
  char buffer[256];
  EXPECT_EQ(LoadStringResource(509, buffer), nullptr);
  EXPECT_STREQ(LoadStringResource(300, buffer),
               "Quillet can't allocate memory!  If you have other applications running, try quitting them.");
  ClearScripts();
}

}  // namespace
}  // namespace quillet
