// The frame: the main window with the menu bar, the accelerators and the
// document area (an MDI area), and the operations on the document area as a
// whole (activation tracking, the window-list menu, tiling, cascading, icons).
//
// Only one main window exists at a time.  Closing the frame asks the application
// (EVT_QUIT); its destruction ends the main loop with exit code 0.
#include <QApplication>
#include <QCloseEvent>
#include <QLayout>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScreen>
#include <QStyle>
#include <cmath>

#include "toolkit/toolkit_internal.h"
#include "toolkit/window_placement.h"
#include "toolkit/window_icons.h"

namespace quillet {
namespace {

constexpr const char* kWindowListProperty = "quilletWindowList";

class FrameWindow : public QMainWindow {
 protected:
  void closeEvent(QCloseEvent* event) override {
    if (DispatchEvent(EVT_QUIT, nullptr, 0, 0) == 0)
      event->ignore();
    else
      event->accept();
  }
};

Window* RecordOfSubWindow(QMdiSubWindow* sub) { return sub ? WindowOfWidget(sub->widget()) : nullptr; }

// The document window being deactivated hears of it first, then the one being
// activated, which takes the focus and becomes the current window.
void DocumentActivated(QMdiSubWindow* sub) {
  ToolkitState& s = Toolkit();
  if (s.activeDocument == sub) return;
  if (Window* previous = RecordOfSubWindow(s.activeDocument)) DispatchEvent(EVT_DEACTIVATE, previous, 0, 0);
  s.activeDocument = sub;
  if (Window* window = RecordOfSubWindow(sub)) {
    sub->widget()->setFocus();
    s.currentWindow = window;
    DispatchEvent(EVT_ACTIVATE, window, 0, 0);
  }
  RefreshWindowListMenu();
}

QList<QMdiSubWindow*> ShownDocuments() {
  QList<QMdiSubWindow*> shown;
  if (QMdiArea* area = Toolkit().documentArea)
    for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::CreationOrder))
      if (sub->isVisible() && RecordOfSubWindow(sub)) shown.append(sub);
  return shown;
}

}  // namespace

Window* CreateFrameWindow(WindowKind kind, const char* title, int16_t x, int16_t y, int16_t width,
                          int16_t height, int show) {
  ToolkitState& s = Toolkit();
  if (s.mainWindow) return nullptr;
  if (!RegisterWindowKind(kind, 0, 12)) return nullptr;
  Window* record = NewWindowRecord(kind, nullptr, nullptr);
  if (!record) return nullptr;
  auto* frame = new FrameWindow;
  frame->setAttribute(Qt::WA_DeleteOnClose);
  frame->setWindowTitle(QString::fromLatin1(title ? title : ""));
  // The frame's icon is the program's: dialogs and the task bar take it too.
  QApplication::setWindowIcon(WindowKindIcon(kind));
  frame->setWindowIcon(QApplication::windowIcon());
  auto* area = new QMdiArea(frame);
  area->setBackground(QColor(128, 128, 128));  // the application workspace colour
  frame->setCentralWidget(area);
  QObject::connect(area, &QMdiArea::subWindowActivated, DocumentActivated);
  s.frame = frame;
  s.documentArea = area;
  s.mainWindow = record;
  AttachWindowRecord(record, frame);
  LoadFrameMenuAndAccelerators(frame, kind);

  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  frame->resize(width > 0 ? width : screen.width() * 3 / 4, height > 0 ? height : screen.height() * 3 / 4);
  if (x > 0 || y > 0) frame->move(x > 0 ? x : frame->x(), y > 0 ? y : frame->y());
  if (show) {
    frame->show();
    frame->repaint();
  }
  return record;
}

Window* GetMainWindow() { return Toolkit().mainWindow; }

void* GetDocumentArea() { return Toolkit().documentArea; }

Window* GetFrontWindow() {
  ToolkitState& s = Toolkit();
  QWidget* active = QApplication::activeWindow();
  if (!active) return nullptr;
  if (s.frame && active == s.frame)
    return s.documentArea ? RecordOfSubWindow(s.documentArea->currentSubWindow()) : nullptr;
  if (Window* window = WindowOfWidget(active)) return window;
  return nullptr;
}

void SetWindowListMenu(Menu* menu) {
  ToolkitState& s = Toolkit();
  QMenu* list = QtMenuOf(menu);
  if (!s.documentArea || !list) return;
  if (s.windowListMenu != list)
    QObject::connect(list, &QMenu::aboutToShow, list, RefreshWindowListMenu);
  s.windowListMenu = list;
  RefreshWindowListMenu();
}

void RefreshWindowListMenu() {
  ToolkitState& s = Toolkit();
  QMenu* menu = s.windowListMenu;
  if (!menu || !s.documentArea) return;
  for (QAction* action : menu->actions()) {
    if (action->property(kWindowListProperty).toBool()) {
      menu->removeAction(action);
      delete action;
    }
  }
  const QList<QMdiSubWindow*> shown = ShownDocuments();
  if (shown.isEmpty()) return;
  menu->addSeparator()->setProperty(kWindowListProperty, true);
  QMdiSubWindow* current = s.documentArea->currentSubWindow();
  for (qsizetype i = 0; i < shown.size(); ++i) {
    QMdiSubWindow* sub = shown[i];
    QString title = sub->windowTitle();
    title.replace('&', "&&");
    QAction* action = menu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(title));
    action->setProperty(kWindowListProperty, true);
    action->setCheckable(true);
    action->setChecked(sub == current);
    QPointer<QMdiSubWindow> target(sub);
    QObject::connect(action, &QAction::triggered, [target] {
      if (target) SelectWindow(RecordOfSubWindow(target));
    });
  }
}

void TileDocumentWindows() {
  QMdiArea* area = Toolkit().documentArea;
  if (!area) return;
  QList<QMdiSubWindow*> tiled;
  for (QMdiSubWindow* sub : ShownDocuments())
    if (!sub->isMinimized()) tiled.append(sub);
  if (tiled.isEmpty()) return;
  Toolkit().stateChangeByToolkit = true;
  for (QMdiSubWindow* sub : tiled)
    if (sub->isMaximized()) sub->showNormal();
  Toolkit().stateChangeByToolkit = false;
  // Vertical tiling: side-by-side columns; with many windows the later columns
  // take one window more.
  const int count = static_cast<int>(tiled.size());
  const int columns = count <= 3 ? count : static_cast<int>(std::ceil(std::sqrt(double(count))));
  const QRect bounds = area->viewport()->rect();
  int index = 0;
  for (int column = 0; column < columns; ++column) {
    const int rows = count / columns + (column >= columns - count % columns ? 1 : 0);
    const int left = bounds.width() * column / columns;
    const int right = bounds.width() * (column + 1) / columns;
    for (int row = 0; row < rows; ++row) {
      const int top = bounds.height() * row / rows;
      const int bottom = bounds.height() * (row + 1) / rows;
      tiled[index++]->setGeometry(left, top, right - left, bottom - top);
    }
  }
}

void CascadeDocumentWindows() {
  QMdiArea* area = Toolkit().documentArea;
  if (!area) return;
  // Back to front, so that the window in front stays in front, each one a
  // title bar lower and further right than the one before.  Every window keeps
  // its size, cut only where it would reach past the document area.
  QList<QMdiSubWindow*> cascaded;
  for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::StackingOrder))
    if (sub->isVisible() && !sub->isMinimized() && RecordOfSubWindow(sub)) cascaded.append(sub);
  if (cascaded.isEmpty()) return;
  Toolkit().stateChangeByToolkit = true;
  for (QMdiSubWindow* sub : cascaded)
    if (sub->isMaximized()) sub->showNormal();
  Toolkit().stateChangeByToolkit = false;
  const QStyle* style = cascaded.front()->style();
  const int step = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, cascaded.front()) +
                   style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, cascaded.front());
  const QRect bounds = area->viewport()->rect();
  int offset = 0;
  for (QMdiSubWindow* sub : cascaded) {
    // Start over at the corner rather than push a window out of the area.
    const QSize least = sub->minimumSize().expandedTo(QSize(step * 4, step * 2));
    if (offset + least.width() > bounds.width() || offset + least.height() > bounds.height()) offset = 0;
    const QSize size = sub->size().boundedTo(QSize(bounds.width() - offset, bounds.height() - offset));
    sub->setGeometry(QRect(QPoint(offset, offset), size));
    sub->raise();
    offset += step;
  }
}

void ArrangeDocumentIcons() {
  QMdiArea* area = Toolkit().documentArea;
  if (!area) return;
  const QRect bounds = area->viewport()->rect();
  int left = 0;
  for (QMdiSubWindow* sub : ShownDocuments()) {
    if (!sub->isMinimized()) continue;
    sub->move(left, bounds.bottom() + 1 - sub->height());
    left += sub->width();
  }
}

Rect* GetDocumentAreaRect(Rect* rect) {
  QRect area = Toolkit().documentArea ? Toolkit().documentArea->viewport()->rect()
                                      : QGuiApplication::primaryScreen()->availableGeometry();
  *rect = {area.left(), area.top(), area.right() + 1, area.bottom() + 1};
  return rect;
}

Rect* GetDocumentAreaScreenRect(Rect* rect) {
  QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  if (Toolkit().documentArea) {
    // A frame just made or maximized has not laid out its menu bar and area yet.
    if (Toolkit().frame && Toolkit().frame->layout()) Toolkit().frame->layout()->activate();
    QWidget* viewport = Toolkit().documentArea->viewport();
    area = QRect(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
  }
  *rect = {area.left(), area.top(), area.right() + 1, area.bottom() + 1};
  return rect;
}

}  // namespace quillet
