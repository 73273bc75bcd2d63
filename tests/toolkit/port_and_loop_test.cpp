// Drawing ports and nested loops meeting each other: a port open while its
// window is resized, bevel boxes and scrolling under an open port, repaints
// held back by a mouse-tracking loop, windows closed by a handler that then
// pumps, and the print Cancel box under a frame.
#include <QAbstractEventDispatcher>
#include <QPointer>

#include "events_support.h"
#include "toolkit/dialogs.h"
#include "toolkit/drawing.h"
#include "toolkit/printing.h"
#include "toolkit/test_harness.h"

namespace quillet {
namespace {

using namespace testing_support;

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;

using PortAndLoopTest = ToolkitTest;

TEST_F(PortAndLoopTest, APortStaysValidWhileItsWindowIsResized) {
  Window* window = MakeDocument("canvas", false, nullptr);
  ASSERT_NE(window, nullptr);
  BackingImage(window)->fill(Qt::white);
  BeginDrawing(window);
  CanvasOf(window)->resize(500, 400);
  BackingImage(window);  // asked for at the new size while the port paints
  SetDrawingColors(BlackColor, 0, 1);
  DrawRectangle(2, 2, 8, 8);
  EndDrawing(window);
  const QImage* image = BackingImage(window);
  EXPECT_EQ(image->size(), QSize(500, 400)) << "the image follows the size once the port has closed";
  EXPECT_EQ(image->pixel(4, 4), kBlack) << "what the port drew is kept";
  EXPECT_EQ(image->pixel(20, 20), kWhite);
}

TEST_F(PortAndLoopTest, BevelBoxesAndScrollingDrawThroughAnOpenPort) {
  Window* window = MakeDocument("canvas", false, nullptr);
  ASSERT_NE(window, nullptr);
  BackingImage(window)->fill(Qt::white);
  BeginDrawing(window);
  SetDrawingColors(BlackColor, 0, 1);
  DrawRectangle(0, 0, 3, 3);  // one black pixel at (1, 1)
  ScrollWindowContent(window, 10, 0, nullptr, nullptr, 0);
  const Rect box = {40, 40, 80, 60};
  DrawBevelBox(window, &box, nullptr, 0);
  EndDrawing(window);
  const QImage* image = BackingImage(window);
  EXPECT_EQ(image->pixel(11, 1), kBlack) << "scrolled";
  EXPECT_EQ(image->pixel(79, 59), kBlack) << "the raised box's outer bottom-right line";
  EXPECT_NE(image->pixel(60, 50), kWhite) << "the box's face";
}

TEST_F(PortAndLoopTest, ARepaintHeldBackByATrackingLoopFollowsWhenItEnds) {
  MakeFrame();
  Window* window = MakeDocument("tracked");
  ASSERT_NE(window, nullptr);
  SendMouse(window, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
  Pump();
  const int before = Count(EVT_UPDATE, window);
  InvalidateWindowRect(window, nullptr);
  EXPECT_EQ(IsMouseButtonDown(1), 1);
  EXPECT_EQ(IsMouseButtonDown(1), 1);
  EXPECT_EQ(Count(EVT_UPDATE, window), before) << "no events while the loop tracks the mouse";
  SendMouse(window, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(IsMouseButtonDown(1), 0);
  Pump();
  EXPECT_EQ(Count(EVT_UPDATE, window), before + 1) << "the held-back repaint arrives after the loop";
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

TEST_F(PortAndLoopTest, ATrackingLoopShowsWhatItsPortDrawsAndWaitsForInputBetweenPolls) {
  MakeFrame();
  Window* window = MakeDocument("band");
  ASSERT_NE(window, nullptr);
  SendMouse(window, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
  Pump();
  PaintCounter counter;
  CanvasOf(window)->installEventFilter(&counter);
  int blocked = 0;
  const QMetaObject::Connection watch = QObject::connect(
      QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [&blocked] { ++blocked; });
  BeginDrawing(window);
  SetDrawMode(DRAW_MODE_INVERT);
  DrawRectangle(10, 10, 60, 40);  // a rubber band, as a zoom or selection drag draws it
  EXPECT_EQ(IsMouseButtonDown(1), 1);
  EXPECT_GE(counter.paints, 1) << "the band shows while the button is held";
  EXPECT_GE(blocked, 1) << "the poll waited for input instead of spinning";
  EndDrawing(window);
  SendMouse(window, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::LeftButton, Qt::NoButton);
  CanvasOf(window)->removeEventFilter(&counter);
  QObject::disconnect(watch);
}

// A handler that closes its own window and then runs a nested turn of the loop,
// as a handler does that asks a question or polls the mouse.
bool gAliveAfterNestedTurn = false;
int32_t CloseThenPump(int16_t event, Window* window, int32_t, int32_t) {
  if (event != EVT_MOUSEDOWN) return 1;
  QPointer<QWidget> client = PlatformWidget(window);
  DisposeWindow(window);
  PumpEvents(false);
  gAliveAfterNestedTurn = !client.isNull();
  return 1;
}

TEST_F(PortAndLoopTest, AWindowClosedByItsHandlerIsDeletedOnlyAfterTheHandler) {
  MakeFrame();
  Window* window = MakeDocument("closing", true, &CloseThenPump);
  ASSERT_NE(window, nullptr);
  QPointer<QWidget> client = PlatformWidget(window);
  gAliveAfterNestedTurn = false;
  SendMouse(window, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
  EXPECT_TRUE(gAliveAfterNestedTurn) << "the handler's own window survives the nested turn";
  PumpEvents(false);
  EXPECT_TRUE(client.isNull()) << "and goes at the next outer turn";
}

TEST_F(PortAndLoopTest, ThePrintCancelBoxWorksWithAFrameAndEndsTheJob) {
  Window* frame = MakeFrame();
  ClearScripts();
  EnableTestHarness(true);
  const std::string pdf = std::string(QUILLET_BINARY_DIR) + "/cancel_with_frame.pdf";
  int16_t first = 1, last = 1, copies = 1;
  ScriptPrinter(true, 1, 1, 1, pdf.c_str());
  ASSERT_EQ(ChoosePrinter(&first, &last, &copies), 1);
  ASSERT_EQ(BeginPrinting("with a frame"), 1);
  Window* box = GetPrintCancelBox();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(PlatformWidget(box)->isEnabled()) << "the box the frame owns can be used";
  ASSERT_EQ(BeginPrintPage(), 1);
  ClickItem(box, 2);
  EXPECT_EQ(GetPrintCancelBox(), nullptr);
  EXPECT_EQ(EndPrintPage(), 0);
  EXPECT_EQ(EndPrinting(), 0);
  Pump();
  EXPECT_TRUE(PlatformWidget(frame)->isEnabled());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "nothing blocks the frame after the job";
  ClearScripts();
}

}  // namespace
}  // namespace quillet
