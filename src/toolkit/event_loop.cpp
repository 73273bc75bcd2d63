// The main loop, event dispatch and the toolkit's process-wide state.
//
// The loop hands every turn on which nothing was pending to the application as
// EVT_IDLE (unless a modal dialog runs), then sleeps a few milliseconds or until
// input arrives.  That keeps idle events coming at least every 10 ms, which the
// camera polling needs, without spinning a core while the program does nothing.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTimer>

#include "base/ticks.h"
#include "toolkit/toolkit_internal.h"

namespace quillet {
namespace {

// How long an idle turn sleeps when nothing arrives.
constexpr int kIdleWaitMilliseconds = 5;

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

bool PumpEvents(bool wait) {
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  bool handled = ReplayDeferredInput();
  if (wait && !handled) {
    // The single-shot timer bounds the sleep; any input wakes the dispatcher sooner.
    static QTimer* wake = [] {
      auto* timer = new QTimer;
      timer->setSingleShot(true);
      timer->setTimerType(Qt::PreciseTimer);
      return timer;
    }();
    wake->start(kIdleWaitMilliseconds);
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
    PumpEvents(true);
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
