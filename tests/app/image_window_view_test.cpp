// The image window as a user handles it: the mouse wheel scrolls the picture
// and, with Ctrl, zooms it; a wheel step on a scroll bar moves the picture with
// the thumb; the boxes hold their texts; a tiny picture keeps a usable window.
// Also the About box and the splash.
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/application.h"
#include "app/document_commands.h"
#include "app_test_support.h"
#include "display/window/image_window.h"
#include "display/window/image_window_list.h"
#include "toolkit/dialogs.h"
#include "toolkit/drawing.h"
#include "toolkit/test_harness.h"
#include "toolkit/toolkit_internal.h"

namespace quillet {
namespace {

constexpr int16_t kDisplay = 3, kHelp = 7;
constexpr int16_t kMagnificationItem = 1, kHeaderItem = 15, kHistogramItem = 16;

// One turn of the wheel over `widget`, as the platform delivers it.
void TurnWheel(QWidget* widget, QPoint turn, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  const QPointF at(widget->width() / 2, widget->height() / 2);
  QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), turn, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &wheel);
  Pump();
}

// Opens a FITS fixture of that size, named `name`.fit, as File > Open does;
// nullptr when it doesn't open.
Window* OpenFitsFixture(const char* name, int16_t columns, int16_t rows) {
  const std::string path = MakeTestFolder(name) + "/" + name + ".fit";
  WriteFitsFixture(path, 16, 0.0, 1.0, columns, rows);
  Window* window = OpenDocument(path.c_str());
  Pump();
  return window;
}

using ImageWindowViewTest = AppTest;

TEST_F(ImageWindowViewTest, WheelScrollsThePictureAndCtrlWheelZooms) {
  Choose(1, 1);  // File > New: 320 x 240 at 100%
  Window* window = CurrentImageWindow();
  ImageWindow* record = GetImageWindowRecord(window);
  ASSERT_NE(record, nullptr);
  QWidget* picture = PlatformWidget(window);
  ASSERT_EQ(record->centreRow, 120);
  ASSERT_EQ(record->centreColumn, 160);

  TurnWheel(picture, {0, -120});  // one notch toward the user: further down the picture
  EXPECT_GT(record->centreRow, 120);
  EXPECT_EQ(GetItemValue(window, kVerticalScrollItem), record->centreRow) << "the thumb follows";
  const int16_t down = record->centreRow;
  TurnWheel(picture, {0, 120});
  EXPECT_EQ(record->centreRow, 120) << "a notch back returns as far";
  TurnWheel(picture, {0, 120}, Qt::ShiftModifier);  // Shift turns it sideways: to the left
  EXPECT_EQ(record->centreColumn, 160 - (down - 120));
  EXPECT_EQ(record->centreRow, 120);
  TurnWheel(picture, {-120, 0});  // a sideways wheel, to the right
  EXPECT_EQ(record->centreColumn, 160);

  TurnWheel(picture, {0, 120}, Qt::ControlModifier);
  EXPECT_EQ(record->view.settings.magnification, 1);
  EXPECT_TRUE(MenuAction(kDisplay, kMagnificationItem, 4)->isChecked()) << "200% checked";
  EXPECT_FALSE(MenuAction(kDisplay, kMagnificationItem, 5)->isChecked());
  // A fine wheel's half notches add up to one step.
  TurnWheel(picture, {0, -60}, Qt::ControlModifier);
  EXPECT_EQ(record->view.settings.magnification, 1);
  TurnWheel(picture, {0, -60}, Qt::ControlModifier);
  EXPECT_EQ(record->view.settings.magnification, 0);
  EXPECT_TRUE(MenuAction(kDisplay, kMagnificationItem, 5)->isChecked());
}

TEST_F(ImageWindowViewTest, WheelOnAScrollBarMovesThePictureWithTheThumb) {
  Choose(1, 1);
  Window* window = CurrentImageWindow();
  ImageWindow* record = GetImageWindowRecord(window);
  auto* bar = reinterpret_cast<QScrollBar*>(GetItemControl(window, kVerticalScrollItem));
  ASSERT_NE(bar, nullptr);
  for (int notch = 0; notch < 3; ++notch) {
    TurnWheel(bar, {0, -120});
    EXPECT_EQ(record->centreRow, bar->value()) << "notch " << notch;
  }
  EXPECT_GT(record->centreRow, 120);
}

TEST_F(ImageWindowViewTest, BoxesAreWideEnoughForTheirLongestTexts) {
  Choose(1, 1);
  ImageWindowLayout layout;
  GetImageWindowLayout(CurrentImageWindow(), &layout);
  const int32_t magnification = layout.magnificationBox.right - layout.magnificationBox.left;
  const int32_t color = layout.colorBox.right - layout.colorBox.left;
  EXPECT_GE(magnification, MeasureBevelBoxWidth("1600%"));
  EXPECT_GE(magnification, MeasureBevelBoxWidth("6.25%"));
  EXPECT_GE(color, MeasureBevelBoxWidth("Red + Green + Blue"));
  EXPECT_GE(color, MeasureBevelBoxWidth("Grayscale"));
  EXPECT_GE(layout.colorBox.left, layout.magnificationBox.right);
  EXPECT_GE(layout.horizontalBar.left, layout.colorBox.right);
}

TEST_F(ImageWindowViewTest, TinyPictureOpensInAWindowWithItsTitleBarAndPicture) {
  Window* window = OpenFitsFixture("tiny", 10, 10);
  ASSERT_NE(window, nullptr);
  QMdiSubWindow* sub = DocumentSubWindow(window);
  const QFontMetrics title(QApplication::font("QMdiSubWindowTitleBar"));
  Rect frame;
  GetWindowFrameRect(window, &frame);
  EXPECT_GE(frame.right - frame.left, sub->minimumSizeHint().width() + title.horizontalAdvance("tiny.fit"));
  // The whole picture shows, at its place in the middle of the image area.
  Rect area, drawn, pixels = {0, 0, 10, 10};
  GetImageAreaRect(window, &area);
  ImageToWindowRect(window, &pixels, &drawn);
  EXPECT_GE(drawn.left, area.left);
  EXPECT_LE(drawn.right, area.right);
  EXPECT_GE(drawn.top, area.top);
  EXPECT_LE(drawn.bottom, area.bottom);
}

// However many windows are open and wherever the document area would put
// them, every new window (image, header, histogram) lies wholly inside the
// document area, its title bar buttons within reach.
TEST_F(ImageWindowViewTest, NewWindowsLieInsideTheDocumentArea) {
  const QRect area = Toolkit().documentArea->viewport()->rect();
  std::vector<Window*> windows;
  for (const char* name : {"first", "second", "third"}) {
    Window* image = OpenFitsFixture(name, 300, 200);
    ASSERT_NE(image, nullptr);
    windows.push_back(image);
    Choose(kDisplay, kHeaderItem);
    windows.push_back(GetHeaderWindow(GetImageWindowImage(image)));
    SelectWindow(image);
    Choose(kDisplay, kHistogramItem);
    windows.push_back(GetHistogramWindow(GetImageWindowImage(image)));
  }
  Pump();
  for (Window* window : windows) {
    ASSERT_NE(window, nullptr);
    char title[256];
    const QRect frame = DocumentSubWindow(window)->geometry();
    EXPECT_TRUE(area.contains(frame)) << GetWindowTitle(window, title) << ": " << frame.x() << "," << frame.y()
                                      << " " << frame.width() << "x" << frame.height() << " in " << area.width()
                                      << "x" << area.height();
  }
}

// A file just opened, maximized and restored with the user's buttons: at each
// size the picture shows in the image area as it did in the window it opened
// in, and the scroll bars sit at the new edges.
TEST_F(ImageWindowViewTest, MaximizedAndRestoredWindowShowsThePictureWithItsBarsAtTheEdges) {
  Window* window = OpenFitsFixture("ramp", 160, 120);
  ASSERT_NE(window, nullptr);
  QWidget* client = PlatformWidget(window);
  auto shownAt = [&](int32_t column, int32_t row) {
    int32_t x = 0, y = 0;
    ImageToWindowPoint(window, column, row, &x, &y);
    return client->grab().toImage().pixel(x, y);
  };
  const QRgb middle = shownAt(80, 60), corner = shownAt(150, 110);
  ASSERT_NE(middle, corner);
  ASSERT_NE(middle, qRgb(0, 0, 0));
  for (bool maximize : {true, false, true, false}) {
    SCOPED_TRACE(maximize ? "maximized" : "restored");
    if (maximize)
      OuterWidget(window)->showMaximized();
    else
      OuterWidget(window)->showNormal();
    Pump();
    ASSERT_EQ(IsWindowMaximized(window), maximize ? 1 : 0);
    EXPECT_EQ(shownAt(80, 60), middle);
    EXPECT_EQ(shownAt(150, 110), corner);
    ImageWindowLayout layout;
    GetImageWindowLayout(window, &layout);
    for (auto [item, rect] : {std::pair{kVerticalScrollItem, layout.verticalBar},
                              std::pair{kHorizontalScrollItem, layout.horizontalBar}}) {
      const QWidget* bar = reinterpret_cast<QScrollBar*>(GetItemControl(window, item));
      EXPECT_EQ(bar->geometry(), QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top))
          << "scroll bar " << item;
    }
  }
}

TEST_F(ImageWindowViewTest, AboutBoxIsTitledAndOffersNoMinimizeOrMaximize) {
  static std::string title;
  static Qt::WindowFlags flags;
  ScriptDialog([](Window* dialog) {
    char text[256];
    title = GetWindowTitle(dialog, text);
    flags = PlatformWidget(dialog)->windowFlags();
    ClickItem(dialog, 1);
  });
  Choose(kHelp, 1);
  EXPECT_EQ(CountPendingScripts(), 0);
  EXPECT_EQ(title, "About Quillet");
  EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(flags & Qt::WindowTitleHint);
}

// Escape and the close box (also what Alt+F4 asks for) close the About box as
// OK does.  A box that ignored them would wait for ever: a guard ends it with a
// result no button gives.
TEST_F(ImageWindowViewTest, AboutBoxClosesWithEscapeAndItsCloseBox) {
  constexpr int32_t kNeverClosed = 99;
  for (bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "Escape" : "close box");
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { EndModalDialog(kNeverClosed); });
    static Qt::WindowFlags flags;
    ScriptDialog([escape, &guard](Window* dialog) {
      flags = PlatformWidget(dialog)->windowFlags();
      guard.start(5000);
      if (escape)
        PressDialogKey(dialog, VK_ESCAPE);
      else
        PlatformWidget(dialog)->close();
    });
    EXPECT_EQ(RunAboutBox(), 1);
    EXPECT_EQ(CountPendingScripts(), 0);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  }
}

TEST_F(ImageWindowViewTest, SplashIsTheBarePictureCentredOnTheScreen) {
  Window* splash = OpenSplashWindow();
  ASSERT_NE(splash, nullptr);
  Pump();
  QWidget* widget = PlatformWidget(splash);
  EXPECT_TRUE(widget->isVisible());
  EXPECT_TRUE(widget->windowFlags() & Qt::FramelessWindowHint);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_LE(std::abs(widget->frameGeometry().center().x() - screen.center().x()), 1);
  EXPECT_LE(std::abs(widget->frameGeometry().center().y() - screen.center().y()), 1);
  DisposeWindow(splash);
  Pump();
}

}  // namespace
}  // namespace quillet
