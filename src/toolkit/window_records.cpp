// Window records: the toolkit's list of them and their binding to widgets.
//
// A record is bound to one widget, which names it back through a property, so
// either side finds the other.  The record is unlinked and freed when its widget
// is destroyed; a record pointer is trusted only while it is on the list.
#include <QMdiSubWindow>
#include <QVariant>
#include <algorithm>
#include <cstring>

#include "base/memory.h"
#include "toolkit/toolkit_internal.h"

namespace quillet {
namespace {

constexpr const char* kRecordProperty = "quilletWindow";

void Unlink(Window* window) {
  for (Window** link = &Toolkit().windowList; *link; link = &(*link)->next) {
    if (*link == window) {
      *link = window->next;
      return;
    }
  }
}

// The platform window went away: the record goes with it.  Losing the main
// window ends the program, as closing the frame does.
void WindowDestroyed(Window* window, QObject* widget) {
  if (!IsLiveWindowRecord(window) || window->handle != widget) return;
  DestroyWindowRecord(window);
}

}  // namespace

void DestroyWindowRecord(Window* window) {
  ToolkitState& s = Toolkit();
  if (!IsLiveWindowRecord(window)) return;
  if (s.currentWindow == window) s.currentWindow = nullptr;
  if (s.mainWindow == window) {
    s.mainWindow = nullptr;
    s.frame = nullptr;
    s.documentArea = nullptr;
    s.windowListMenu = nullptr;
    s.accelerators = nullptr;
    s.acceleratorCount = 0;
    s.quitting = true;
    s.exitCode = 0;
  }
  FreeWindowRecord(window);
}

Window* NewWindowRecord(WindowKind kind, EventCallback callback, void* data) {
  Window* window = AllocateRecord<Window>();
  if (!window) return nullptr;
  window->kind = kind;
  window->callback = callback;
  window->data = data;
  window->next = Toolkit().windowList;
  Toolkit().windowList = window;
  return window;
}

void FreeWindowRecord(Window* window) {
  if (!IsLiveWindowRecord(window)) return;
  if (auto* widget = static_cast<QWidget*>(window->handle)) widget->setProperty(kRecordProperty, QVariant());
  if (Toolkit().currentWindow == window) Toolkit().currentWindow = nullptr;
  Unlink(window);
  FreeMemory(window);
}

void AttachWindowRecord(Window* window, QWidget* widget) {
  window->handle = widget;
  widget->setProperty(kRecordProperty, QVariant::fromValue<void*>(window));
  QObject::connect(widget, &QObject::destroyed,
                   [window](QObject* gone) { WindowDestroyed(window, gone); });
}

bool IsLiveWindowRecord(const Window* window) {
  if (!window) return false;
  for (const Window* record = Toolkit().windowList; record; record = record->next)
    if (record == window) return true;
  return false;
}

QWidget* PlatformWidget(Window* window) {
  return IsLiveWindowRecord(window) ? static_cast<QWidget*>(window->handle) : nullptr;
}

Window* WindowOfWidget(QWidget* widget) {
  if (!widget) return nullptr;
  auto* window = static_cast<Window*>(widget->property(kRecordProperty).value<void*>());
  return IsLiveWindowRecord(window) && window->handle == widget ? window : nullptr;
}

Window* OwnerWindowOf(QWidget* widget) {
  for (; widget; widget = widget->parentWidget())
    if (Window* window = WindowOfWidget(widget)) return window;
  return nullptr;
}

QMdiSubWindow* DocumentSubWindow(Window* window) {
  QWidget* widget = PlatformWidget(window);
  return widget ? qobject_cast<QMdiSubWindow*>(widget->parentWidget()) : nullptr;
}

QWidget* OuterWidget(Window* window) {
  if (QMdiSubWindow* sub = DocumentSubWindow(window)) return sub;
  return PlatformWidget(window);
}

void CopyTextToBuffer(const QString& text, char* buffer, std::size_t capacity) {
  if (buffer == nullptr || capacity == 0) return;
  const QByteArray bytes = text.toUtf8();
  const auto whole = static_cast<std::size_t>(bytes.size());
  std::size_t length = std::min(whole, capacity - 1);
  // Never end inside a multi-byte character.
  if (length < whole)
    while (length > 0 && (static_cast<unsigned char>(bytes[static_cast<qsizetype>(length)]) & 0xC0) == 0x80) --length;
  std::memcpy(buffer, bytes.constData(), length);
  buffer[length] = '\0';
}

}  // namespace quillet
