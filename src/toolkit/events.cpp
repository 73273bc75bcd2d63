// Qt's events turned into the toolkit's numbered events: the common window
// procedure shared by document windows and dialogs, the application-wide filter
// (mouse state, held-back input, accelerators, program activation), control
// notifications with the double-click filter, and menu commands.
//
// Every event reaches a callback through DispatchEvent.  While a mouse-tracking
// loop or an input probe pumps the platform, user input is held back in the
// state's deferred list, so no toolkit event is delivered for it until the loop
// is over; it then arrives in order, as it would have from a queue.
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>

#include "base/ticks.h"
#include "resources/menu_resources.h"
#include "toolkit/dialogs.h"
#include "toolkit/toolkit_internal.h"

namespace quillet {
namespace {

int ButtonBits(Qt::MouseButtons buttons) {
  return (buttons & Qt::LeftButton ? 1 : 0) | (buttons & Qt::RightButton ? 2 : 0) |
         (buttons & Qt::MiddleButton ? 4 : 0);
}

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
      return true;
    default:
      return false;
  }
}

// Client coordinates travel as signed 16-bit values.
int32_t Coordinate(double value) { return static_cast<int16_t>(static_cast<int>(std::floor(value))); }

// A maximize, minimize or restore the user asked for: the callback may refuse,
// and then the window goes back to the state it had.
void WindowStateChanged(Window* window, QWidget* outer, QWindowStateChangeEvent*) {
  // Qt may report one change more than once; the state last seen decides.
  constexpr Qt::WindowStates kShape = Qt::WindowMinimized | Qt::WindowMaximized;
  const Qt::WindowStates now = outer->windowState() & kShape;
  const Qt::WindowStates before =
      Qt::WindowStates::fromInt(outer->property("quilletShownState").toInt()) & kShape;
  outer->setProperty("quilletShownState", now.toInt());
  if (Toolkit().stateChangeByToolkit || before == now) return;
  // Dialogs have no minimize box, yet some window managers offer one on every
  // window and iconify the whole program with a modal dialog, leaving nothing
  // on screen to go on with: the dialog comes straight back.
  if ((now & Qt::WindowMinimized) && outer->isWindow() && IsDialogWindow(window)) {
    QPointer<QWidget> guard(outer);
    QTimer::singleShot(0, outer, [guard] {
      if (!guard) return;
      guard->showNormal();
      guard->activateWindow();
    });
    return;
  }
  int16_t event = now & Qt::WindowMinimized   ? EVT_MINIMIZE
                  : now & Qt::WindowMaximized ? EVT_MAXIMIZE
                                              : EVT_RESTORE;
  if (DispatchEvent(event, window, 0, 0) != 0) return;
  QPointer<QWidget> guard(outer);
  QTimer::singleShot(0, outer, [guard, before] {
    if (!guard) return;
    Toolkit().stateChangeByToolkit = true;
    guard->setWindowState(before);
    Toolkit().stateChangeByToolkit = false;
  });
}

// Close requests: the main window asks the application (EVT_QUIT), any other
// window its callback (EVT_CLOSE); 0 keeps it.
bool CloseRequested(Window* window, QEvent* event) {
  const bool main = window == Toolkit().mainWindow;
  int32_t result = main ? DispatchEvent(EVT_QUIT, nullptr, 0, 0) : DispatchEvent(EVT_CLOSE, window, 0, 0);
  if (result == 0) {
    event->ignore();
    return true;
  }
  event->accept();
  return false;
}

void Resized(Window* window, QWidget* widget) {
  PlaceSizeGrip(window);
  QWidget* outer = OuterWidget(window);
  const int32_t width = widget->width(), height = widget->height();
  if (outer->isMaximized()) {
    if (auto* grip = widget->findChild<QWidget*>("quilletSizeGrip", Qt::FindDirectChildrenOnly))
      grip->setEnabled(false);
    DispatchEvent(EVT_RESIZE, window, width, height);
  } else if (!outer->isMinimized()) {
    if (auto* grip = widget->findChild<QWidget*>("quilletSizeGrip", Qt::FindDirectChildrenOnly))
      grip->setEnabled(true);
    // The frame's visibility is the window's.  A document window's sub-window
    // hides itself for a moment while it is maximized or restored, and its
    // client hears of the new size as the sub-window shows again, just before
    // the client itself counts as visible; a window the program keeps hidden
    // has a hidden frame.
    if (outer->isVisible()) DispatchEvent(EVT_RESIZE, window, width, height);
  }
}

bool KeyEvent(Window* window, QWidget* widget, QKeyEvent* key) {
  // Keys with Alt held belong to the platform (menus, window commands).
  if ((key->modifiers() & Qt::AltModifier) || key->key() == Qt::Key_Alt) return false;
  const bool consume = dynamic_cast<CanvasWidget*>(widget) != nullptr;
  int32_t virtualKey = VirtualKeyOfQtKey(key->key());
  if (key->type() == QEvent::KeyRelease) {
    if (!key->isAutoRepeat() && virtualKey) DispatchEvent(EVT_KEYUP, window, virtualKey, 0);
    return consume;
  }
  QPointer<QWidget> guard(widget);
  if (virtualKey) DispatchEvent(EVT_KEYDOWN, window, virtualKey, 0);
  const QString text = key->text();
  if (guard && !text.isEmpty() && text.at(0).unicode() < 256 && IsLiveWindowRecord(window))
    DispatchEvent(EVT_KEYDOWN, window, 0, text.at(0).unicode());
  return consume;
}

bool MouseEvent(Window* window, QWidget* widget, QMouseEvent* mouse) {
  const int32_t x = Coordinate(mouse->position().x()), y = Coordinate(mouse->position().y());
  switch (mouse->type()) {
    case QEvent::MouseButtonPress:
      DispatchEvent(EVT_MOUSEDOWN, window, x, y);
      break;
    case QEvent::MouseButtonRelease:
      DispatchEvent(EVT_MOUSEUP, window, x, y);
      break;
    case QEvent::MouseButtonDblClick:
      DispatchEvent(EVT_DOUBLECLICK, window, x, y);
      break;
    default:
      // Moves go to the window holding the mouse, the active document window,
      // and, without a button held, any document window under the pointer (its
      // read-out follows the mouse while the focus stays, say, in the Camera
      // Control window); that window is not activated by it.
      if (QWidget::mouseGrabber() == widget || GetFrontWindow() == window ||
          (!(mouse->buttons() & (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton)) && DocumentSubWindow(window)))
        DispatchEvent(mouse->buttons() & (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton)
                          ? EVT_MOUSEDRAG
                          : EVT_MOUSEMOVE,
                      window, x, y);
      break;
  }
  return true;
}

// One event per axis turned; the window under the pointer takes the wheel, so
// it never scrolls whatever is behind the window.
bool WheelEvent(Window* window, QWheelEvent* wheel) {
  const Qt::KeyboardModifiers modifiers = wheel->modifiers();
  const int32_t keys = (modifiers & Qt::ShiftModifier ? WHEEL_SHIFT : 0) |
                       (modifiers & Qt::ControlModifier ? WHEEL_CONTROL : 0);
  const QPoint turn = wheel->angleDelta();
  QPointer<QWidget> guard(PlatformWidget(window));
  if (turn.y() != 0) DispatchEvent(EVT_MOUSEWHEEL, window, turn.y(), keys);
  if (turn.x() != 0 && guard && IsLiveWindowRecord(window))
    DispatchEvent(EVT_MOUSEWHEEL, window, turn.x(), keys | WHEEL_HORIZONTAL);
  return true;
}

void Activated(Window* window, QWidget* widget, bool active) {
  ToolkitState& s = Toolkit();
  if (!active) {
    DispatchEvent(EVT_DEACTIVATE, window, 0, 0);
    return;
  }
  if (!widget->focusWidget()) widget->setFocus();
  if (window == s.mainWindow) s.currentWindow = window;
  DispatchEvent(EVT_ACTIVATE, window, 0, 0);
}

class WindowEventRouter : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (!object->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(object);
    if (auto* sub = qobject_cast<QMdiSubWindow*>(widget)) {
      Window* window = WindowOfWidget(sub->widget());
      if (!window) return false;
      if (event->type() == QEvent::Close) return CloseRequested(window, event);
      if (event->type() == QEvent::WindowStateChange)
        WindowStateChanged(window, sub, static_cast<QWindowStateChangeEvent*>(event));
      return false;
    }
    Window* window = WindowOfWidget(widget);
    if (!window) return false;
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
        return MouseEvent(window, widget, static_cast<QMouseEvent*>(event));
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        return KeyEvent(window, widget, static_cast<QKeyEvent*>(event));
      case QEvent::Wheel:
        return WheelEvent(window, static_cast<QWheelEvent*>(event));
      case QEvent::Resize:
        Resized(window, widget);
        return false;
      case QEvent::WindowActivate:
      case QEvent::WindowDeactivate:
        if (widget->isWindow()) Activated(window, widget, event->type() == QEvent::WindowActivate);
        return false;
      case QEvent::Close:
        return widget->isWindow() ? CloseRequested(window, event) : false;
      case QEvent::WindowStateChange:
        if (widget->isWindow())
          WindowStateChanged(window, widget, static_cast<QWindowStateChangeEvent*>(event));
        return false;
      default:
        return false;
    }
  }
};

WindowEventRouter* Router() {
  static auto* router = new WindowEventRouter;
  return router;
}

// Whose keys the program's shortcuts (the frame's accelerators and its menu
// mnemonics) apply to: the frame with its documents, and, while no modal dialog
// runs, the program's modeless dialogs such as the Camera Control window.
bool TakesProgramShortcuts(QWidget* target) {
  ToolkitState& s = Toolkit();
  if (!s.frame) return false;
  QWidget* window = target->window();
  if (window == s.frame) return true;
  return !s.modalDialog && IsDialogWindow(WindowOfWidget(window));
}

// A control of a dialog keeps the keys it works with: every key without a
// modifier (Delete, Page Up in a list or slider), and the combinations it
// claims before shortcuts are looked at (Ctrl+C, Shift+Insert in an edit field).
bool ControlKeepsKey(QWidget* target, QKeyEvent* key) {
  if (target->window() == Toolkit().frame) return false;
  if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier))) return true;
  QKeyEvent claim(QEvent::ShortcutOverride, key->key(), key->modifiers(), key->text());
  claim.ignore();
  QApplication::sendEvent(target, &claim);
  return claim.isAccepted();
}

// The frame's accelerator table.  A key of a disabled command is used up and
// does nothing, as its menu item would.
bool TranslateAccelerator(QKeyEvent* key) {
  ToolkitState& s = Toolkit();
  if (!s.accelerators) return false;
  const Qt::KeyboardModifiers modifiers = key->modifiers();
  const bool control = modifiers & Qt::ControlModifier, shift = modifiers & Qt::ShiftModifier,
             alt = modifiers & Qt::AltModifier;
  const int32_t virtualKey = VirtualKeyOfQtKey(key->key());
  int character = key->text().isEmpty() ? -1 : key->text().at(0).unicode();
  if (control && !alt && key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z)
    character = key->key() - Qt::Key_A + 1;  // the control character typed
  for (int16_t i = 0; i < s.acceleratorCount; ++i) {
    const AcceleratorResource& entry = s.accelerators[i];
    bool match;
    if (entry.flags & ACCEL_VIRTKEY)
      match = virtualKey == entry.key && control == bool(entry.flags & ACCEL_CONTROL) &&
              shift == bool(entry.flags & ACCEL_SHIFT) && alt == bool(entry.flags & ACCEL_ALT);
    else
      match = character == entry.key;
    if (match) {
      if (IsMenuCommandEnabled(entry.command)) SendFrameCommand(entry.command);
      return true;
    }
  }
  return false;
}

// Alt+letter in a dialog that has no control of that mnemonic (those take it
// first) opens the menu bar's menu of that mnemonic, as it would in the frame.
bool OpenMenuOfMnemonic(QWidget* target, QKeyEvent* key) {
  if (target->window() == Toolkit().frame) return false;  // the menu bar sees its own
  if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier) return false;
  if (key->key() < Qt::Key_A || key->key() > Qt::Key_Z) return false;
  return OpenMenuBarMenuOfMnemonic(QChar(key->key()));
}

bool ProgramShortcut(QWidget* target, QKeyEvent* key) {
  if (!TakesProgramShortcuts(target) || ControlKeepsKey(target, key)) return false;
  return TranslateAccelerator(key) || OpenMenuOfMnemonic(target, key);
}

void ProgramActivationChanged(bool active) {
  // Each top-level toolkit window other than the frame hears of it, and each
  // passes it on to the application: one event per open dialog.
  int count = 0;
  for (Window* w = Toolkit().windowList; w; w = w->next) {
    QWidget* widget = static_cast<QWidget*>(w->handle);
    if (widget && widget->isWindow() && w != Toolkit().mainWindow) ++count;
  }
  for (int i = 0; i < count; ++i) DispatchEvent(active ? EVT_RESUME : EVT_SUSPEND, nullptr, 0, 0);
}

class ApplicationFilter : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override {
    ToolkitState& s = Toolkit();
    const QEvent::Type type = event->type();
    if (type == QEvent::ApplicationStateChange) {
      const bool active = static_cast<QApplicationStateChangeEvent*>(event)->applicationState() ==
                          Qt::ApplicationActive;
      if (active != wasActive_) {
        wasActive_ = active;
        ProgramActivationChanged(active);
      }
      return false;
    }
    if (!IsUserInput(type)) return false;
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::Wheel) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      s.mouseButtons = ButtonBits(mouse->buttons());
      s.mousePosition = mouse->globalPosition().toPoint();
      s.mouseSeen = true;
    }
    if (!object->isWidgetType()) return false;
    if (s.mouseTrackingDepth > 0 || s.probingInput) {
      // Consecutive moves to one widget collapse into the latest, as a queue would.
      if (type == QEvent::MouseMove && !s.deferredInput.empty() &&
          s.deferredInput.back().receiver == object &&
          s.deferredInput.back().event->type() == QEvent::MouseMove)
        s.deferredInput.pop_back();
      s.deferredInput.push_back({QPointer<QObject>(object), std::unique_ptr<QEvent>(event->clone())});
      return true;
    }
    if (type == QEvent::KeyPress) return ProgramShortcut(static_cast<QWidget*>(object), static_cast<QKeyEvent*>(event));
    return false;
  }

 private:
  bool wasActive_ = false;
};

}  // namespace

void InstallApplicationFilter() {
  static ApplicationFilter* filter = nullptr;
  if (filter) return;
  filter = new ApplicationFilter;
  qApp->installEventFilter(filter);
}

void RouteWindowEvents(Window* window, QWidget* widget) {
  widget->installEventFilter(Router());
  widget->setMouseTracking(true);
  if (QMdiSubWindow* sub = DocumentSubWindow(window)) sub->installEventFilter(Router());
}

bool AcceptButtonClick(QWidget* button, uint32_t time) {
  ToolkitState& s = Toolkit();
  const bool repeat = button == s.lastClickedButton &&
                      time - s.lastClickTime <= static_cast<uint32_t>(QApplication::doubleClickInterval());
  s.lastClickedButton = button;
  s.lastClickTime = time;
  return !repeat;
}

void SendItemNotification(QWidget* control, int32_t code) {
  ToolkitState& s = Toolkit();
  if (!control || control == s.controlBeingSet) return;
  if (code == ITEM_CLICKED && !AcceptButtonClick(control, GetTickCount())) return;
  Window* owner = OwnerWindowOf(control->parentWidget());
  DispatchEvent(EVT_ITEM, owner, control->property(kItemProperty).toInt(), code);
}

void SendFrameCommand(int32_t identifier) {
  const int16_t command = static_cast<int16_t>(identifier);
  if (command <= 100) return;
  DispatchEvent(EVT_MENU, nullptr, command / 100, command % 100);
}

void SendWindowCommand(int32_t identifier) {
  Window* current = GetCurrentWindow();
  int32_t result = DispatchEvent(EVT_MENU, current, identifier / 100, identifier % 100);
  if (current && result != 0) DispatchEvent(EVT_MENU, nullptr, identifier / 100, identifier % 100);
}

}  // namespace quillet
