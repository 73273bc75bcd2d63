// The main loop, event dispatch and the toolkit's process-wide state.
//
// The loop hands every turn on which nothing was pending to the application as
// EVT_IDLE (unless a modal dialog runs), then sleeps for the idle interval the
// application set (idle_rate.h) or until input or a timer arrives.  While a
// camera polls that keeps idle events coming at least every 10 ms; while
// nothing polls the loop wakes at most ten times a second.  Loops nested in
// the main loop (modal dialogs, mouse tracking) always wait the short time.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTimer>

#include "base/ticks.h"
#include "toolkit/idle_rate.h"
#include "toolkit/toolkit_internal.h"

namespace quillet {
namespace {

// The main loop's pace, and how often it has woken.
int32_t gIdleInterval = kBusyIdleMilliseconds;
uint64_t gWakeUps = 0;

// Hands held-back input to its widgets, oldest first.
bool ReplayDeferredInput() {
  ToolkitState& s = Toolkit();
  if (s.deferredInput.empty() || s.mouseTrackingDepth > 0 || s.probingInput) return false;
  std::vector<DeferredInput> pending;
  pending.swap(s.deferredInput);
  for (DeferredInput& input : pending)
    if (input.receiver) QCoreApplication::sendEvent(input.receiver, input.event.get());
  return true;
}

}  // namespace

ToolkitState& Toolkit() {
  static ToolkitState state;
  return state;
}

int InitToolkit(void* instance) {
  static int argc = 1;
  static char name[] = "quillet";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  ToolkitState& s = Toolkit();
  s = ToolkitState{};
  s.instance = instance;
  InstallApplicationFilter();
  return 1;
}

void* GetProgramInstance() { return Toolkit().instance; }

int32_t DispatchEvent(int16_t event, Window* window, int32_t p1, int32_t p2) {
  EventCallback callback = nullptr;
  if (window && IsLiveWindowRecord(window) && window->handle &&
      WindowOfWidget(static_cast<QWidget*>(window->handle)) == window && window->callback)
    callback = window->callback;
  else
    callback = Toolkit().applicationCallback;
  if (!callback) return 1;
  ++Toolkit().callbackDepth;
  const int32_t result = callback(event, window, p1, p2);
  --Toolkit().callbackDepth;
  return result;
}

void SetIdleInterval(int32_t milliseconds) { gIdleInterval = milliseconds > 0 ? milliseconds : kBusyIdleMilliseconds; }
int32_t GetIdleInterval() { return gIdleInterval; }
uint64_t CountMainLoopWakeUps() { return gWakeUps; }

namespace {

// PumpEvents, sleeping at most `waitMilliseconds` (0: not at all) for input.
bool PumpEventsWaiting(int32_t waitMilliseconds) {
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  bool handled = ReplayDeferredInput();
  if (waitMilliseconds > 0 && !handled) {
    // The single-shot timer bounds the sleep; any input wakes the dispatcher sooner.
    static QTimer* wake = [] {
      auto* timer = new QTimer;
      timer->setSingleShot(true);
      timer->setTimerType(Qt::PreciseTimer);
      return timer;
    }();
    wake->start(waitMilliseconds);
    handled = dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    wake->stop();
  } else {
    handled = dispatcher->processEvents(QEventLoop::AllEvents) || handled;
  }
  // Windows closed by the platform go away through deferred deletion, which
  // only a running QEventLoop would otherwise perform; never under a running
  // callback, which may still be using the window.
  if (Toolkit().callbackDepth == 0) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return handled;
}

}  // namespace

bool PumpEvents(bool wait) { return PumpEventsWaiting(wait ? kBusyIdleMilliseconds : 0); }

int32_t RunEventLoop(EventCallback applicationCallback) {
  ToolkitState& s = Toolkit();
  s.applicationCallback = applicationCallback;
  s.quitting = false;
  s.exitCode = 0;
  DispatchEvent(EVT_STARTUP, nullptr, 0, 0);
  while (!s.quitting) {
    if (PumpEvents(false)) continue;
    if (!s.modalDialog) DispatchEvent(EVT_IDLE, nullptr, 0, 0);
    if (s.quitting) break;
    PumpEventsWaiting(gIdleInterval);
    ++gWakeUps;
  }
  s.quitting = false;
  return s.exitCode;
}

void ShutdownToolkit() { delete QApplication::instance(); }

void RequestQuit(int32_t exitCode) {
  ToolkitState& s = Toolkit();
  if (QWidget* main = OuterWidget(s.mainWindow)) {
    main->close();
    return;
  }
  s.quitting = true;
  s.exitCode = exitCode;
}

bool IsInputPending() {
  ToolkitState& s = Toolkit();
  if (!s.deferredInput.empty()) return true;
  // Let the platform deliver what is queued; the application filter holds user
  // input back while probing, so the caller sees it later in order.
  s.probingInput = true;
  QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents);
  s.probingInput = false;
  return !s.deferredInput.empty();
}

uint32_t WaitMilliseconds(uint32_t milliseconds) { return WaitTicks(milliseconds); }

Window* GetCurrentWindow() { return Toolkit().currentWindow; }

}  // namespace quillet
