// The frame and document windows: creation and its failures, records, kinds and
// data, activation, disposal, backing images and repaints, geometry, tiling and
// the window-list menu.
#include <QApplication>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <vector>

#include "base/memory.h"
#include "events_support.h"
#include "resources/dialog_templates.h"
#include "resources/embedded_art.h"
#include "toolkit/dialogs.h"
#include "toolkit/test_harness.h"

namespace quillet {
namespace {

using namespace testing_support;

using WindowsTest = ToolkitTest;

// The toolkit keeps a single frame: a second CreateFrameWindow call returns null, and the first
// frame keeps its title, stays the main window and keeps its document area.
TEST_F(WindowsTest, SecondFrameIsRefusedAndTheFirstStays) {
  Window* frame = MakeFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(CreateFrameWindow(WK_FRAME, "Another", 0, 0, 0, 0, 1), nullptr);
  char title[256];
  EXPECT_STREQ(GetWindowTitle(frame, title), "Quillet");
  EXPECT_EQ(GetMainWindow(), frame);
  EXPECT_NE(GetDocumentArea(), nullptr);
}

TEST_F(WindowsTest, DocumentWindowIsCreatedHiddenWithItsRecordAndHearsCreateFirst) {
  MakeFrame();
  int data = 0;
  // Clearing the log just before creation makes entry 0 the first event the new window hears, so
  // the size check of 1 shows that EVT_CREATE arrives first and alone, with both parameters zero.
  Log().clear();
  Window* window =
      CreateDocumentWindow(WK_HISTOGRAM, "Histogram", 10, 20, 300, 200, 0, WF_DOCUMENT, &data, WindowRecorder);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(Log().size(), 1u);
  EXPECT_EQ(Log()[0].event, EVT_CREATE);
  EXPECT_EQ(Log()[0].window, window);
  EXPECT_EQ(Log()[0].p1, 0);
  EXPECT_EQ(Log()[0].p2, 0);
  EXPECT_FALSE(IsWindowShown(window));
  EXPECT_EQ(GetWindowKind(window), WK_HISTOGRAM);
  EXPECT_EQ(GetWindowData(window), &data);
  // EXPECT_EQ rather than a bit test: WF_DOCUMENT must give exactly WINDOW_ERASE_BACKGROUND, so
  // any further bit in flags fails here.
  EXPECT_EQ(window->flags, WINDOW_ERASE_BACKGROUND);
  Rect frame;
  // The frame rectangle keeps the creation origin (10, 20) and width 300, so right minus left must
  // equal 300.
  GetWindowFrameRect(window, &frame);
  EXPECT_EQ(frame.left, 10);
  EXPECT_EQ(frame.top, 20);
  EXPECT_EQ(frame.right - frame.left, 300);

  // Lookups on a zero-initialised record the toolkit never created, and on null, fall back to kind
  // 0 and no data.
  Window unknown{};
  EXPECT_EQ(GetWindowKind(&unknown), 0);
  EXPECT_EQ(GetWindowData(&unknown), nullptr);
  EXPECT_EQ(GetWindowKind(nullptr), 0);
}

TEST_F(WindowsTest, ZeroOrNegativeSizesLetThePlatformChoose) {
  MakeFrame();
  // Sizes 0 and -5 take the same path; each still yields a client larger than 50 both ways, so the
  // platform's default size replaces the requested one. Streaming size into the message names the
  // failing case.
  for (int16_t size : {int16_t(0), int16_t(-5)}) {
    Window* window = CreateDocumentWindow(WK_IMAGE, "Default", 0, 0, size, size, 1, WF_DOCUMENT, nullptr, nullptr);
    Rect client;
    GetWindowClientRect(window, &client);
    EXPECT_GT(client.right, 50) << size;
    EXPECT_GT(client.bottom, 50) << size;
  }
}

TEST_F(WindowsTest, FailedCreationLeavesNothingBehind) {
  // Without a document area a second window has nowhere to go.
  Window* first = CreateDocumentWindow(WK_IMAGE, "Main", 0, 0, 200, 100, 0, WF_DOCUMENT, nullptr, nullptr);
  ASSERT_EQ(GetMainWindow(), first) << "without a frame the first window becomes the main window";
  // The live-allocation snapshot is taken after the first window exists, so a refused second
  // window must free everything it allocated for the count to come back equal.
  const long live = CountLiveAllocations();
  EXPECT_EQ(CreateDocumentWindow(WK_IMAGE, "Second", 0, 0, 200, 100, 0, WF_DOCUMENT, nullptr, nullptr), nullptr);
  EXPECT_EQ(CountLiveAllocations(), live);
  DisposeWindow(first);
  // Pumping after the dispose lets the platform finish the teardown before MakeFrame builds a
  // frame in the same process.
  Pump();

  MakeFrame();
  const long before = CountLiveAllocations();
  const auto windows = static_cast<QMdiArea*>(GetDocumentArea())->subWindowList().size();
  // With the countdown at 0 creation fails, and resetting it to -1 before any assertion keeps the
  // injected failure away from the test's later allocations.
  SetAllocationFailureCountdown(0);
  Window* none = CreateDocumentWindow(WK_IMAGE, "No memory", 0, 0, 200, 100, 1, WF_DOCUMENT, nullptr, nullptr);
  SetAllocationFailureCountdown(-1);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(CountLiveAllocations(), before);
  // Besides memory, the MDI area must keep the same number of subwindows, so a failed creation
  // leaves no partly built QMdiSubWindow in the area.
  EXPECT_EQ(static_cast<QMdiArea*>(GetDocumentArea())->subWindowList().size(), windows);
}

TEST_F(WindowsTest, SelectingAHiddenDocumentShowsAndActivatesIt) {
  MakeFrame();
  Window* first = MakeDocument("First");
  SelectWindow(first);
  Pump();
  Window* hidden = MakeDocument("Hidden", false);
  // The log is cleared only after First became active, so each count of 1 means exactly one
  // deactivation of First and one activation of Hidden.
  Log().clear();
  SelectWindow(hidden);
  Pump();
  EXPECT_TRUE(IsWindowShown(hidden));
  EXPECT_EQ(GetFrontWindow(), hidden);
  EXPECT_EQ(GetCurrentWindow(), hidden);
  EXPECT_EQ(Count(EVT_DEACTIVATE, first), 1);
  EXPECT_EQ(Count(EVT_ACTIVATE, hidden), 1);

  DisposeWindow(hidden);
  EXPECT_FALSE(IsLiveWindowRecord(hidden));
  // Disposal clears the current window at once, before any Pump, and the record is no longer live.
  EXPECT_EQ(GetCurrentWindow(), nullptr) << "the disposed window is no longer current";
  Pump();
}

TEST_F(WindowsTest, DrawingOutsidePaintPersistsAndInvalidationAsksForARepaint) {
  MakeFrame();
  Window* window = MakeDocument("Canvas");
  Pump();
  Log().clear();
  QImage* backing = BackingImage(window);
  ASSERT_NE(backing, nullptr);
  // The test draws straight into the backing QImage, outside any update event, as a callback would
  // when drawing on its own.
  backing->setPixel(5, 5, qRgb(255, 0, 0));
  // Presenting copies only the 1×1 rectangle to the screen; the forced repaint must then show red
  // without the toolkit sending EVT_UPDATE.
  PresentBackingImage(window, QRect(5, 5, 1, 1));
  PlatformWidget(window)->repaint();
  EXPECT_EQ(Count(EVT_UPDATE), 0) << "showing drawn pixels is not a repaint request";
  EXPECT_EQ(PlatformWidget(window)->grab().toImage().pixel(5, 5), qRgb(255, 0, 0));

  // Erase flag clear: the callback's own pixels survive until it repaints.
  SetEraseBackground(window, 0);
  // A null rectangle invalidates the whole window; with erasing off the red pixel is still there
  // after the single update.
  InvalidateWindowRect(window, nullptr);
  UpdateWindowNow(window);
  EXPECT_EQ(Count(EVT_UPDATE, window), 1);
  EXPECT_EQ(BackingImage(window)->pixel(5, 5), qRgb(255, 0, 0));

  SetEraseBackground(window, 1);
  // The dirty rectangle 0,0–10,10 covers pixel (5, 5), so with erasing on that pixel is cleared to
  // white before the update is delivered.
  Rect dirty{0, 0, 10, 10};
  InvalidateWindowRect(window, &dirty);
  UpdateWindowNow(window);
  EXPECT_EQ(Count(EVT_UPDATE, window), 2);
  EXPECT_EQ(BackingImage(window)->pixel(5, 5), qRgb(255, 255, 255));
  UpdateWindowNow(window);
  EXPECT_EQ(Count(EVT_UPDATE, window), 2) << "nothing pending, nothing delivered";
}

TEST_F(WindowsTest, ScrollingShiftsPixelsAndInvalidatesWhatItUncovers) {
  MakeFrame();
  Window* window = MakeDocument("Scroll");
  Pump();
  BackingImage(window)->setPixel(10, 10, qRgb(0, 0, 255));
  Log().clear();
  // Shifting by (3, -2) carries pixel (10, 10) to (13, 8), uncovering the left 3 columns and the
  // bottom 2 rows; those are invalidated, so one update follows.
  ScrollWindowContent(window, 3, -2, nullptr, nullptr, 1);
  EXPECT_EQ(BackingImage(window)->pixel(13, 8), qRgb(0, 0, 255));
  UpdateWindowNow(window);
  EXPECT_EQ(Count(EVT_UPDATE, window), 1);
}

TEST_F(WindowsTest, ScrollAreasOverlapTheEdgeAndTheContentByOnePixel) {
  MakeFrame();
  Window* window = MakeDocument("Bars");
  Rect client;
  GetWindowClientRect(window, &client);
  const int32_t w = client.right, h = client.bottom, v = GetScrollBarWidth(), s = GetScrollBarHeight();
  Rect vertical, horizontal, content;
  GetScrollAreas(window, &vertical, &horizontal, &content);
  // Worked example: a 400×300 client with 16-pixel bars gives r = 385 and b = 285, so the vertical
  // bar is {385, -1, 400, 285}, the horizontal bar {-1, 285, 385, 300} and the content {0, 0, 385,
  // 285}. Each bar starts one pixel outside the client and overlaps the content by one pixel.
  const int32_t r = w + 1 - v, b = h + 1 - s;
  EXPECT_EQ((std::array{vertical.left, vertical.top, vertical.right, vertical.bottom}),
            (std::array{r, -1, r + v - 1, b}));
  EXPECT_EQ((std::array{horizontal.left, horizontal.top, horizontal.right, horizontal.bottom}),
            (std::array{-1, b, r, b + s - 1}));
  EXPECT_EQ((std::array{content.left, content.top, content.right, content.bottom}), (std::array{0, 0, r, b}));
  // When no bar rectangles are requested, the content area is the whole w×h client.
  GetScrollAreas(window, nullptr, nullptr, &content);
  EXPECT_EQ((std::array{content.right, content.bottom}), (std::array{w, h}));
}

TEST_F(WindowsTest, ClientRectSizesTheClientAndMovesByItsCorner) {
  MakeFrame();
  Window* window = MakeDocument("Sized");
  Rect before;
  GetWindowFrameRect(window, &before);
  Rect wanted{4, 6, 4 + 323, 6 + 77};
  // Only the width and height of the rectangle size the client (323×77); its left and top move the
  // frame by (4, 6) from where it stood.
  SetWindowClientRect(window, &wanted);
  Rect client, after;
  GetWindowClientRect(window, &client);
  GetWindowFrameRect(window, &after);
  EXPECT_EQ(client.right, 323);
  EXPECT_EQ(client.bottom, 77);
  EXPECT_EQ(after.left, before.left + 4);
  EXPECT_EQ(after.top, before.top + 6);
}

TEST_F(WindowsTest, TilingPutsDocumentsSideBySideOverTheWholeArea) {
  MakeFrame();
  Window* windows[3] = {MakeDocument("One"), MakeDocument("Two"), MakeDocument("Three")};
  // One window starts maximized, so tiling must also restore it before laying the windows out.
  MaximizeWindow(windows[1]);
  TileDocumentWindows();
  Rect area;
  GetDocumentAreaRect(&area);
  int32_t left = 0;
  for (Window* window : windows) {
    Rect frame;
    GetWindowFrameRect(window, &frame);
    EXPECT_FALSE(IsWindowMaximized(window));
    EXPECT_EQ(frame.left, left);
    EXPECT_EQ(frame.top, 0);
    EXPECT_EQ(frame.bottom, area.bottom);
    // Each window is a third of the area's width; for example, 900 pixels gives 300 each. The
    // tolerance of 1 absorbs rounding when the width isn't divisible by 3.
    EXPECT_NEAR(frame.right - frame.left, area.right / 3, 1);
    // Carrying the previous right edge forward checks that the windows follow creation order with
    // no gap or overlap, and the check after the loop checks that the last one reaches the area's
    // right edge.
    left = frame.right;
  }
  EXPECT_EQ(left, area.right);
}

// Cascading steps the windows down the area and keeps what the user sized them
// to; only a window that would reach past the area is cut to it.
TEST_F(WindowsTest, CascadeKeepsEachWindowsSizeWithinTheArea) {
  MakeFrame();
  Rect area;
  GetDocumentAreaRect(&area);
  // The third size overshoots the area by 50 each way; it is the only window expected to be cut to
  // the area.
  const QSize sizes[] = {{300, 200}, {420, 160}, {area.right + 50, area.bottom + 50}};
  std::vector<Window*> windows;
  for (const QSize& size : sizes) {
    windows.push_back(CreateDocumentWindow(WK_IMAGE, "Cascaded", 0, 0, static_cast<int16_t>(size.width()),
                                           static_cast<int16_t>(size.height()), 1, WF_DOCUMENT, nullptr, nullptr));
    ASSERT_NE(windows.back(), nullptr);
  }
  // The first window is maximized and the second selected, so cascading must both restore a
  // maximized window and keep the chosen one in front.
  MaximizeWindow(windows[0]);
  Pump();
  SelectWindow(windows[1]);
  Pump();
  CascadeDocumentWindows();
  Pump();
  std::vector<int32_t> lefts;
  for (size_t i = 0; i < windows.size(); ++i) {
    Rect frame;
    GetWindowFrameRect(windows[i], &frame);
    EXPECT_FALSE(IsWindowMaximized(windows[i]));
    // Equal left and top mean each cascade step moves the same amount right and down.
    EXPECT_EQ(frame.left, frame.top) << i;
    EXPECT_LE(frame.right, area.right) << i;
    EXPECT_LE(frame.bottom, area.bottom) << i;
    lefts.push_back(frame.left);
    if (i < 2) {
      EXPECT_EQ(frame.right - frame.left, sizes[i].width()) << i;
      EXPECT_EQ(frame.bottom - frame.top, sizes[i].height()) << i;
    } else {
      EXPECT_EQ(frame.right, area.right);
      EXPECT_EQ(frame.bottom, area.bottom);
    }
  }
  // Back to front: the window in front (Two) ends lowest, and stays in front.
  std::sort(lefts.begin(), lefts.end());
  // After sorting, std::unique returning end shows that no two windows share a left edge.
  EXPECT_EQ(std::unique(lefts.begin(), lefts.end()), lefts.end()) << "each window a step from the others";
  Rect front;
  GetWindowFrameRect(windows[1], &front);
  // The front window has the largest left edge, so it sits lowest in the cascade.
  EXPECT_EQ(front.left, lefts.back());
  EXPECT_EQ(GetFrontWindow(), windows[1]);
}

// However small its picture, a document window shows its whole title bar with
// its buttons and enough of its title to read: all of a short one, the start
// of a long one.
TEST_F(WindowsTest, DocumentWindowIsNeverNarrowerThanItsButtonsAndTitle) {
  MakeFrame();
  const QFontMetrics title(QApplication::font("QMdiSubWindowTitleBar"));
  for (const char* name : {"tiny.gif", "a very long title of a picture of the Orion nebula.fits"}) {
    SCOPED_TRACE(name);
    Window* window = CreateDocumentWindow(WK_IMAGE, name, 0, 0, 10, 10, 1, WF_DOCUMENT, nullptr, nullptr);
    Pump();
    QMdiSubWindow* sub = DocumentSubWindow(window);
    const int buttons = sub->minimumSizeHint().width();  // Qt's: buttons, frame and a sliver of label
    // Eight characters is all of "tiny.gif" and only the start of the long title, so the first
    // name tests a whole short title and the second a truncated long one.
    const int readable = title.horizontalAdvance(QString(name).left(8));
    Rect frame;
    GetWindowFrameRect(window, &frame);
    EXPECT_GE(frame.right - frame.left, buttons + readable);
    EXPECT_GE(frame.bottom - frame.top, sub->minimumSizeHint().height()) << "the title bar and borders";
    // A 12-pixel-wide frame is far below the minimum, so the toolkit must clamp it back to the
    // buttons-plus-title width.
    const Rect narrow = {frame.left, frame.top, frame.left + 12, frame.bottom};
    SetWindowFrameRect(window, &narrow);
    GetWindowFrameRect(window, &frame);
    EXPECT_GE(frame.right - frame.left, buttons + readable) << "sizing it down stops there too";
  }
}

// Dialogs have no sizing border: the user can't resize or maximize them, but
// the program still sizes them.
TEST_F(WindowsTest, DialogsHaveAFixedSizeThatOnlyTheProgramChanges) {
  MakeFrame();
  Window* dialog = OpenModelessDialog(DLG_CAMERA_CONTROL, nullptr, nullptr);
  ASSERT_NE(dialog, nullptr);
  QWidget* widget = PlatformWidget(dialog);
  // Equal minimum and maximum sizes pin the widget, which leaves the user no way to resize it.
  EXPECT_EQ(widget->minimumSize(), widget->maximumSize());
  EXPECT_FALSE(widget->windowFlags() & Qt::WindowMaximizeButtonHint);
  const Rect client = {0, 0, 333, 222};
  SetWindowClientRect(dialog, &client);
  // The program's own resize still applies, and the minimum and maximum follow the new 333×222
  // size.
  EXPECT_EQ(widget->size(), QSize(333, 222));
  EXPECT_EQ(widget->minimumSize(), widget->maximumSize());
  DisposeWindow(dialog);
}

// A window manager may minimize any window, dialogs included (and with a modal
// one the whole program): a dialog comes back at once.
TEST_F(WindowsTest, ADialogMinimizedByTheWindowManagerComesBack) {
  MakeFrame();
  Window* dialog = OpenModelessDialog(DLG_CAMERA_CONTROL, nullptr, nullptr);
  ASSERT_NE(dialog, nullptr);
  RevealWindow(dialog);
  Pump();
  QWidget* widget = PlatformWidget(dialog);
  // This imitates a window manager minimizing the dialog behind the toolkit's back.
  widget->setWindowState(Qt::WindowMinimized);
  ASSERT_TRUE(widget->isMinimized());
  // The platform confirms the change later, which may minimize it once more.
  Pump(50);
  EXPECT_FALSE(widget->isMinimized());
  EXPECT_TRUE(widget->isVisible());
  DisposeWindow(dialog);
}

TEST_F(WindowsTest, FramelessWindowIsCentredWithoutDecorations) {
  Window* splash = OpenModelessDialog(DLG_ABOUT, nullptr, nullptr);
  ASSERT_NE(splash, nullptr);
  // The frameless flag is set before centring and revealing, so the centre is computed on the
  // undecorated geometry.
  SetWindowFrameless(splash);
  CenterWindow(splash);
  RevealWindow(splash);
  Pump();
  QWidget* widget = PlatformWidget(splash);
  EXPECT_TRUE(widget->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(widget->windowType(), Qt::SplashScreen);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // The centre may differ by 1 pixel, because halving an odd width or height rounds.
  EXPECT_LE(std::abs(widget->frameGeometry().center().x() - screen.center().x()), 1);
  EXPECT_LE(std::abs(widget->frameGeometry().center().y() - screen.center().y()), 1);
  DisposeWindow(splash);
}

TEST_F(WindowsTest, WindowMenuListsOpenDocumentsAndChoosingOneActivatesIt) {
  MakeFrame();
  Menu* windowMenu = GetMenuBarMenu(6);
  SetWindowListMenu(windowMenu);
  Window* one = MakeDocument("One");
  MakeDocument("Hidden", false);
  Window* two = MakeDocument("Two");
  SelectWindow(one);
  Pump();
  RefreshWindowListMenu();
  // GetMenuItemText numbers items from 1, so "&1 One" is item 7 and "&2 Two" item 8. The hidden
  // document is left out.
  ASSERT_EQ(CountMenuItems(windowMenu), 5 + 1 + 2) << "a separator, then the shown documents";
  char text[256];
  EXPECT_STREQ(GetMenuItemText(windowMenu, 7, text), "&1 One");
  EXPECT_STREQ(GetMenuItemText(windowMenu, 8, text), "&2 Two");
  Log().clear();
  // QMenu actions count from 0, so actions()[7] is item 8, "&2 Two", which explains the Two
  // expected in front.
  QtMenuOf(windowMenu)->actions()[7]->trigger();
  Pump();
  EXPECT_EQ(GetFrontWindow(), two);
  EXPECT_EQ(Count(EVT_MENU), 0) << "choosing a listed window is not a program command";
}

}  // namespace
}  // namespace quillet

namespace quillet {
namespace {

int32_t EndOnButton(int16_t event, Window*, int32_t item, int32_t code) {
  // Ends the modal dialog with the clicked item's number when item 1 or 2 is clicked; every event
  // returns 1.
  if (event == EVT_ITEM && code == ITEM_CLICKED && (item == 1 || item == 2)) EndModalDialog(item);
  return 1;
}

// A dialog belongs to the frame; blocking the frame must not take the dialog's
// own buttons away from the user.
TEST_F(WindowsTest, ModalDialogOverTheFrameStaysUsableWhileTheFrameIsBlocked) {
  Window* frame = MakeFrame();
  // The script lambda captures nothing, so it reaches the frame and reports its findings through
  // these statics.
  static Window* gFrame;
  static bool dialogEnabled, frameEnabled;
  gFrame = frame;
  EnableTestHarness(true);
  ScriptDialog([](Window* dialog) {
    dialogEnabled = PlatformWidget(dialog)->isEnabled();
    // This counts the frame as usable only if its widget is enabled and no application-modal
    // widget is active while the dialog runs.
    frameEnabled = PlatformWidget(gFrame)->isEnabled() && !QApplication::activeModalWidget();
    ClickItem(dialog, 1);
  });
  // The 1 returned is the item the script clicked, passed through EndOnButton to EndModalDialog.
  EXPECT_EQ(RunModalDialog(DLG_SCALE_IMAGE, nullptr, EndOnButton), 1);
  EXPECT_TRUE(dialogEnabled);
  EXPECT_FALSE(frameEnabled) << "the frame takes no input while the dialog runs";
  // After the dialog ends, the frame is enabled again and no modal widget remains.
  EXPECT_TRUE(PlatformWidget(frame)->isEnabled());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EnableTestHarness(false);
  // The harness is turned off and the scripts cleared, so later tests in the process don't run
  // this dialog script.
  ClearScripts();
}

}  // namespace
}  // namespace quillet

namespace quillet {
namespace {

QImage EmbeddedIconImage(WindowKind kind, int pixels) {
  const EmbeddedFile* file = FindEmbeddedIcon(kind, pixels);
  // Decodes the embedded PNG for the kind and size, giving a null QImage when FindEmbeddedIcon
  // finds none.
  return file ? QImage::fromData(file->bytes, static_cast<int>(file->size), "PNG") : QImage();
}

// Title bars show the program's own icons: the frame the program's, each document
// window its kind's.
TEST_F(WindowsTest, FrameAndDocumentWindowsCarryTheirKindsIcons) {
  Window* frame = MakeFrame();
  Window* image = CreateDocumentWindow(WK_IMAGE, "m42.fit", 0, 0, 200, 150, 1, WF_DOCUMENT, nullptr, nullptr);
  Window* histogram = CreateDocumentWindow(WK_HISTOGRAM, "m42.fit (histogram)", 0, 0, 200, 150, 1, WF_DOCUMENT,
                                           nullptr, nullptr);
  ASSERT_NE(image, nullptr);
  ASSERT_NE(histogram, nullptr);
  struct Case { Window* window; WindowKind kind; };
  constexpr QImage::Format kFormat = QImage::Format_ARGB32_Premultiplied;
  for (const Case& c : {Case{frame, WK_FRAME}, Case{image, WK_IMAGE}, Case{histogram, WK_HISTOGRAM}}) {
    QWidget* outer = PlatformWidget(c.window);
    // Climbs from the toolkit's widget to the one whose title bar shows the icon: the top-level
    // window for the frame, the QMdiSubWindow for a document.
    while (outer->parentWidget() && !outer->isWindow() && !qobject_cast<QMdiSubWindow*>(outer))
      outer = outer->parentWidget();
    // Both images are converted to one format so that == compares pixels, not storage layouts.
    const QImage shown = outer->windowIcon().pixmap(32, 32).toImage().convertToFormat(kFormat);
    const QImage embedded = EmbeddedIconImage(c.kind, 32).convertToFormat(kFormat);
    EXPECT_EQ(shown.size(), embedded.size()) << c.kind;
    EXPECT_TRUE(shown == embedded) << c.kind;
  }
}

}  // namespace
}  // namespace quillet
