// The toolkit's Qt side, shared by the toolkit's own sources (never included
// outside src/toolkit, and by tests that drive Qt directly).
//
// Invariants:
// - There is one ToolkitState for the process (Toolkit()); it is the only
//   process-wide state of the toolkit.
// - A Window record is attached to exactly one widget (its `handle`), which
//   names the record back through a dynamic property.  When that widget is
//   destroyed the record is unlinked and freed (WM_DESTROY of the design) and the
//   current and main window are forgotten if they were it.
// - Toolkit events reach callbacks only through DispatchEvent; while a mouse
//   tracking loop pumps input (mouseTrackingDepth > 0) the translation layer
//   delivers none, but keeps what it needs (pending repaints) for later.
// - No EVT_IDLE is sent while `modalDialog` is set.  A modal loop sets it (and
//   keeps its own stack of the dialogs that were modal before), disables the
//   other top-level windows, and calls PumpEvents(true) until it ends.
#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "toolkit/toolkit.h"

class QEvent;
class QPainter;
class QMainWindow;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QCursor;

namespace quillet {

struct AcceleratorResource;

// User input held back while a tracking loop or an input probe pumps the
// platform; handed to its widget again by the next PumpEvents outside them.
struct DeferredInput {
  QPointer<QObject> receiver;
  std::unique_ptr<QEvent> event;
};

// A registered window kind: what the platform class of that number carries.
struct WindowClass {
  WindowKind kind;
  int16_t extraBytes;
  QColor background;
  bool hasCursor;   // else the arrow
  QCursor* cursor;  // not owned
};

struct ToolkitState {
  void* instance = nullptr;
  EventCallback applicationCallback = nullptr;  // nullptr until RunEventLoop
  Window* windowList = nullptr;                 // all records, newest first
  Window* mainWindow = nullptr;                 // the frame, or the first top-level window
  Window* currentWindow = nullptr;              // document window (or main window) activated last
  QMainWindow* frame = nullptr;                 // nullptr until CreateFrameWindow
  QMdiArea* documentArea = nullptr;             // the frame's MDI area
  QMenu* windowListMenu = nullptr;              // SetWindowListMenu
  QPointer<QMdiSubWindow> activeDocument;       // the sub-window that was activated last
  const AcceleratorResource* accelerators = nullptr;  // the frame's table
  int16_t acceleratorCount = 0;
  std::vector<WindowClass> windowClasses;
  Window* modalDialog = nullptr;                // innermost running modal dialog, or nullptr
  QWidget* controlBeingSet = nullptr;           // control whose text the toolkit is setting
  QPointer<QWidget> lastClickedButton;          // double-click filter; forgets a destroyed button
  uint32_t lastClickTime = 0;
  int mouseTrackingDepth = 0;                   // > 0 while IsMouseButtonDown pumps input
  std::vector<QPointer<QWidget>> waitingRepaints;  // repaints a tracking loop held back
  int callbackDepth = 0;                        // callbacks running (DispatchEvent nesting)
  bool probingInput = false;                    // IsInputPending is pumping
  std::vector<DeferredInput> deferredInput;
  int mouseButtons = 0;                         // bit 1 left, bit 2 right, bit 4 middle, as last seen
  bool mouseSeen = false;                       // mousePosition is valid
  QPoint mousePosition;                         // global, from the last mouse event
  int32_t* popupChoice = nullptr;               // where PopUpMenu collects the chosen command
  bool stateChangeByToolkit = false;            // maximize/minimize/restore not asked by the user
  bool quitting = false;                        // the main loop ends at its next turn
  int32_t exitCode = 0;
};
ToolkitState& Toolkit();
// Installs the application-wide filter: mouse state, deferred input,
// accelerators, program activation.  Called by InitToolkit.
void InstallApplicationFilter();

// ---- Records ----------------------------------------------------------------

// A zeroed record with kind, callback and owner data at the head of the list;
// nullptr when memory runs out.
Window* NewWindowRecord(WindowKind kind, EventCallback callback, void* data);
// Unlinks and frees a record that never got (or no longer has) a widget.
void FreeWindowRecord(Window* window);
// What the destruction of a record's platform window does: the record is
// unlinked and freed, the current window forgotten if it was this one, and the
// main loop told to end (code 0) if it was the main window.
void DestroyWindowRecord(Window* window);
// The class of a registered kind, or nullptr.
const WindowClass* FindWindowClass(WindowKind kind);
// Binds the record to its widget (the widget that receives its events and is
// drawn on); the record is freed when the widget is destroyed.
void AttachWindowRecord(Window* window, QWidget* widget);
// True when `window` is a record on the toolkit's list.  Never dereferences it.
bool IsLiveWindowRecord(const Window* window);

// The record's widget, or nullptr for an unknown record.
QWidget* PlatformWidget(Window* window);
// The record attached to exactly this widget, or nullptr.
Window* WindowOfWidget(QWidget* widget);
// The record of the widget or of its nearest ancestor that has one (the window
// or dialog that owns a control), or nullptr.
Window* OwnerWindowOf(QWidget* widget);
// The MDI sub-window around a document window, or nullptr for other windows.
QMdiSubWindow* DocumentSubWindow(Window* window);
// The widget that is moved, sized, shown and activated for the window: the MDI
// sub-window of a document window, otherwise the record's widget itself.
QWidget* OuterWidget(Window* window);

// Copies text (UTF-8) into a program buffer of `capacity` bytes, cut at a
// character boundary and always terminated.
void CopyTextToBuffer(const QString& text, char* buffer, std::size_t capacity);

// The text of a multi-line edit field as the program gives it, lines ending in
// CR LF, for Qt's edit, which would take CR and LF for two line ends.
inline QString MultilineEditText(QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

// ---- Event translation ------------------------------------------------------

// Routes the widget's Qt events through the toolkit's common window procedure
// (mouse, keys, resize, activation, close, show state) for `window`.  Document
// windows get this at creation; dialogs and tab pages call it on their widget.
void RouteWindowEvents(Window* window, QWidget* widget);

// A control notification (ITEM_ or SCROLL_ code) for the control's owner
// window: ignored for the control being set, subject to the double-click filter
// for ITEM_CLICKED, sent as EVT_ITEM (item number, code).  Controls carry their
// item number in the property kItemProperty.
void SendItemNotification(QWidget* control, int32_t code);
inline constexpr const char* kItemProperty = "quilletItem";
// True when a click on `button` at `time` (ms) should produce ITEM_CLICKED; the
// click becomes the previous click either way.
bool AcceptButtonClick(QWidget* button, uint32_t time);

// A command from the menu bar, an accelerator or a pop-up menu: EVT_MENU to the
// application with no window, unless the identifier (as int16) is 100 or less.
void SendFrameCommand(int32_t identifier);
// A command without a control that reached a toolkit window or dialog (Enter or
// Escape where the dialog lacks the button): EVT_MENU to the current window,
// then to the application when that answered nonzero.
void SendWindowCommand(int32_t identifier);

// Platform key code <-> virtual-key code of EVT_KEYDOWN / EVT_KEYUP; 0 if none.
int32_t VirtualKeyOfQtKey(int qtKey);
int QtKeyOfVirtualKey(int32_t virtualKey);

// ---- The loop -----------------------------------------------------------------

// One turn of platform event handling: everything pending is handled; with
// `wait`, first sleeps until input arrives or about 5 ms pass.  Gives true when
// anything was handled.  Modal loops call this until they end.  Windows closed
// meanwhile are deleted only when no callback is running, so a nested turn (a
// modal loop, a mouse-tracking poll) never deletes a window whose handler is
// still on the stack.
bool PumpEvents(bool wait);

// ---- Backing images -----------------------------------------------------------

// The client of a document window (and the canvas a dialog may use for its own
// drawing): a widget that keeps a backing image.  Drawing on the image at any
// time persists; the widget only shows it.  An invalidation marks a region, and
// the next paint sends EVT_UPDATE first (after erasing the region when the
// record's erase flag is set), then shows the image.
class CanvasWidget : public QWidget {
 public:
  explicit CanvasWidget(QWidget* parent = nullptr);
  QImage& backing();  // sized to the widget, what was drawn kept
  void invalidate(const QRegion& region);  // EVT_UPDATE at the next paint
  void present(const QRect& rect);         // show changed pixels, no EVT_UPDATE
  bool updatePending() const { return !pending_.isEmpty(); }
  void setBackgroundColor(QColor color) { background_ = color; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QImage backing_;
  QRegion pending_;
  QColor background_;
};

// The canvas of a window: its widget when that is a CanvasWidget, else a
// CanvasWidget that is a direct child of it; nullptr otherwise.
CanvasWidget* CanvasOf(Window* window);
// The backing image drawing goes to, or nullptr for a window without a canvas.
QImage* BackingImage(Window* window);
// Shows pixels drawn on the backing image (rect in client coordinates).
void PresentBackingImage(Window* window, const QRect& rect);
// Shows what the open drawing port has drawn on its window so far: a tracking
// loop draws (a rubber band) between turns of the loop, long before it closes
// the port.
void PresentOpenPort();
// Paints on the window's backing image with `paint`: through the drawing
// port's own painter when the port is open on that image (a second painter
// could not begin there and would draw nothing), else with a painter of its
// own.  The painter comes with no clipping and the copy mode.
void PaintOnBackingImage(Window* window, const std::function<void(QPainter&)>& paint);

// ---- Menus and cursors ----------------------------------------------------------

QMenu* QtMenuOf(Menu* menu);
Menu* MenuHandleOf(QMenu* menu);
const QCursor* QtCursorOf(Cursor* cursor);
// Builds the frame's menu bar of resource `number` and installs the accelerator
// table of the same number.  1 on success.
int LoadFrameMenuAndAccelerators(QMainWindow* frame, int16_t number);
// Rebuilds the list of document windows at the end of the window-list menu.
void RefreshWindowListMenu();
// False when the frame's menu bar shows the item of `identifier` disabled, or
// inside a disabled menu; an identifier no item carries counts as enabled.
bool IsMenuCommandEnabled(int32_t identifier);
// Opens the menu bar's enabled menu whose mnemonic is `letter` (any case); false
// when there is none.
bool OpenMenuBarMenuOfMnemonic(QChar letter);

}  // namespace quillet
