// Shared by the toolkit's event, window and menu tests: a fixture that starts
// every test from a clean toolkit, callbacks that record what they receive and
// answer what the test asks, and helpers that synthesize real Qt input.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <map>
#include <vector>

#include "toolkit/toolkit.h"
#include "toolkit/toolkit_internal.h"

namespace quillet::testing_support {

struct Delivered {
  int16_t event;
  Window* window;
  int32_t p1;
  int32_t p2;
  bool toApplication;
};

inline std::vector<Delivered>& Log() {
  static std::vector<Delivered> log;
  return log;
}

// Answers per event code; 1 (let the default run) when not set.
inline std::map<int16_t, int32_t>& Answers() {
  static std::map<int16_t, int32_t> answers;
  return answers;
}

inline int32_t Answer(int16_t event) {
  auto found = Answers().find(event);
  return found == Answers().end() ? 1 : found->second;
}

inline int32_t ApplicationRecorder(int16_t event, Window* window, int32_t p1, int32_t p2) {
  if (event != EVT_IDLE) Log().push_back({event, window, p1, p2, true});
  return Answer(event);
}

inline int32_t WindowRecorder(int16_t event, Window* window, int32_t p1, int32_t p2) {
  Log().push_back({event, window, p1, p2, false});
  return Answer(event);
}

inline int Count(int16_t event, Window* window = nullptr) {
  int count = 0;
  for (const Delivered& d : Log())
    if (d.event == event && (!window || d.window == window)) ++count;
  return count;
}

// The last delivery of `event` (a test asserts its count first).
inline const Delivered& Last(int16_t event) {
  for (auto d = Log().rbegin(); d != Log().rend(); ++d)
    if (d->event == event) return *d;
  static const Delivered none{-1, nullptr, 0, 0, false};
  return none;
}

inline void Pump(int turns = 10) {
  for (int i = 0; i < turns; ++i) PumpEvents(false);
}

// Removes every window a test left behind and resets the toolkit's state.
inline void CloseEverything() {
  std::vector<QPointer<QWidget>> windows;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (!widget->parentWidget()) windows.emplace_back(widget);
  for (QPointer<QWidget>& widget : windows) delete widget.data();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  InitToolkit(nullptr);
}

class ToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CloseEverything();
    Log().clear();
    Answers().clear();
    Toolkit().applicationCallback = ApplicationRecorder;
  }
  void TearDown() override { CloseEverything(); }

  // A shown, active frame, as the program has after start-up.
  Window* MakeFrame() {
    Window* frame = CreateFrameWindow(WK_FRAME, "Quillet", 0, 0, 900, 700, 1);
    QWidget* widget = PlatformWidget(frame);
    widget->activateWindow();
    Pump();
    return frame;
  }

  Window* MakeDocument(const char* title, bool visible = true, EventCallback callback = WindowRecorder) {
    Window* window = CreateDocumentWindow(WK_IMAGE, title, 0, 0, 300, 200, visible, WF_DOCUMENT, nullptr,
                                          callback);
    Pump();
    return window;
  }
};

// Sends a mouse event straight to a window's client widget, as the platform
// would deliver it.
inline void SendMouse(Window* window, QEvent::Type type, QPoint at, Qt::MouseButton button,
                      Qt::MouseButtons held) {
  QWidget* widget = PlatformWidget(window);
  QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

}  // namespace quillet::testing_support
