// The cursors the program uses and polling of the mouse.
//
// The mouse position and buttons are those of the last mouse event the toolkit
// saw (kept by the application filter), which is what a tracking loop needs:
// while a button is held the platform sends every move to the window under it.
#include <QCursor>
#include <QGuiApplication>

#include "toolkit/toolkit_internal.h"

namespace quillet {

const QCursor* QtCursorOf(Cursor* cursor) { return reinterpret_cast<const QCursor*>(cursor); }

Cursor* GetCrossCursor() {
  static QCursor* cross = new QCursor(Qt::CrossCursor);
  return reinterpret_cast<Cursor*>(cross);
}

Cursor* GetHandCursor() {
  static QCursor* hand = new QCursor(Qt::OpenHandCursor);
  return reinterpret_cast<Cursor*>(hand);
}

void ShowArrowCursor() {
  while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
}

void ShowWaitCursor() {
  if (!QGuiApplication::overrideCursor()) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void GetMousePosition(Window* window, int16_t* x, int16_t* y) {
  const ToolkitState& s = Toolkit();
  QPoint point = s.mouseSeen ? s.mousePosition : QCursor::pos();
  if (window) {
    if (QWidget* widget = PlatformWidget(window)) point = widget->mapFromGlobal(point);
  }
  *x = static_cast<int16_t>(point.x());
  *y = static_cast<int16_t>(point.y());
}

int IsMouseButtonDown(int which) {
  // Let the platform's input in, so that the release can arrive; the toolkit
  // holds back the events it would make until the tracking loop is over.  The
  // turn waits briefly for input, so a drag doesn't keep a core busy.
  ToolkitState& s = Toolkit();
  PresentOpenPort();
  ++s.mouseTrackingDepth;
  PumpEvents(true);
  --s.mouseTrackingDepth;
  const int down = ((which & 1) && (s.mouseButtons & 1)) || ((which & 2) && (s.mouseButtons & 2)) ? 1 : 0;
  if (!down && s.mouseTrackingDepth == 0) {
    // The loop ends with this answer: the repaints it held back are asked for again.
    std::vector<QPointer<QWidget>> waiting;
    waiting.swap(s.waitingRepaints);
    for (QPointer<QWidget>& widget : waiting)
      if (widget) widget->update();
  }
  return down;
}

}  // namespace quillet
