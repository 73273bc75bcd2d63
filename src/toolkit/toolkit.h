// The toolkit's public face: numbered events delivered to callbacks, the Window
// record every toolkit window and dialog carries, window kinds and flags, and the
// operations on events, windows, menus, cursors and the mouse.
//
// Everything above the toolkit is written against this header and never sees the
// platform.  A window is always named by its `Window*`; the record stays valid
// from creation until the platform window is destroyed, after which the pointer
// must not be used (the toolkit refuses pointers it no longer knows, but cannot
// protect against a freed pointer that has been reused).  Menus and cursors are
// opaque handles obtained from the operations below.  No Qt type appears here.
#pragma once

#include <cstdint>

namespace quillet {

struct Window;

// (event, window or nullptr, first parameter, second parameter) → result.  A
// nonzero result means "not handled, let the default run"; a callback with
// nothing to say returns 1.
using EventCallback = int32_t (*)(int16_t event, Window* window, int32_t p1, int32_t p2);

// One per toolkit window, dialog and tab page, owned by the toolkit.  Records
// form one list, newest first.  Field order is fixed; other modules read it.
struct Window {
  Window* next;            // next record of the toolkit's list
  void* handle;            // the platform window (opaque); nullptr until it exists
  EventCallback callback;  // the window's own callback, or nullptr
  void* data;              // owner data; the toolkit never looks into it
  uint32_t flags;          // only WINDOW_ERASE_BACKGROUND is ever set
  int16_t kind;            // WindowKind, or the template number of a dialog
};

// Record flag: the platform clears the background before EVT_UPDATE.
constexpr uint32_t WINDOW_ERASE_BACKGROUND = 2;

// Window kinds.  A kind number also names the window class, its menu,
// accelerator table and icon.  Dialogs use their template number as kind.
using WindowKind = int16_t;
constexpr WindowKind WK_FRAME = 256;
constexpr WindowKind WK_IMAGE = 257;
constexpr WindowKind WK_HEADER = 258;
constexpr WindowKind WK_HISTOGRAM = 259;

// Event codes (compared as signed 16-bit values).  7, 9 and 26..29 are unused.
constexpr int16_t EVT_IDLE = 0;          // app: queue empty and no modal dialog
constexpr int16_t EVT_STARTUP = 1;       // app: once, before the first message
constexpr int16_t EVT_KEYDOWN = 2;       // (virtual key, 0) or (0, character)
constexpr int16_t EVT_KEYUP = 3;         // (virtual key, 0)
constexpr int16_t EVT_SUSPEND = 4;       // app: program deactivated
constexpr int16_t EVT_RESUME = 5;        // app: program activated
constexpr int16_t EVT_MENU = 6;          // (menu number, item position)
constexpr int16_t EVT_OPENDOC = 8;       // app: (address of a path text, 0)
constexpr int16_t EVT_QUIT = 10;         // app: result 0 refuses to quit
constexpr int16_t EVT_CREATE = 11;       // (template or kind for dialogs, owner data) / (0, 0)
constexpr int16_t EVT_RESIZE = 12;       // (client width, client height)
constexpr int16_t EVT_ACTIVATE = 13;
constexpr int16_t EVT_DEACTIVATE = 14;
constexpr int16_t EVT_UPDATE = 15;       // repaint the whole window
constexpr int16_t EVT_MOUSEDOWN = 16;    // (x, y) client coordinates, 16-bit signed
constexpr int16_t EVT_MOUSEUP = 17;
constexpr int16_t EVT_DOUBLECLICK = 18;
constexpr int16_t EVT_MOUSEMOVE = 19;    // no button held
constexpr int16_t EVT_MOUSEDRAG = 20;    // a button held
constexpr int16_t EVT_CLOSE = 21;        // result 0 keeps the window
constexpr int16_t EVT_MAXIMIZE = 22;     // result 0 cancels
constexpr int16_t EVT_MINIMIZE = 23;     // result 0 cancels
constexpr int16_t EVT_RESTORE = 24;      // result 0 cancels
constexpr int16_t EVT_MOUSEWHEEL = 25;   // (turn, WHEEL_ bits) to the window under the pointer
constexpr int16_t EVT_ITEM = 30;         // (item number, notification code)

// Notification codes carried in p2 of EVT_ITEM.
constexpr int32_t ITEM_CLICKED = 0;
constexpr int32_t ITEM_SELECTED = 1;
constexpr int32_t ITEM_DOUBLECLICKED = 5;
constexpr int32_t ITEM_EDITED = 768;
constexpr int32_t ITEM_TABCHANGED = -551;
constexpr int32_t SCROLL_THUMBDONE = 1;
constexpr int32_t SCROLL_PAGEBACK = 2;
constexpr int32_t SCROLL_PAGEFORWARD = 3;
constexpr int32_t SCROLL_LINEBACK = 4;
constexpr int32_t SCROLL_LINEFORWARD = 5;
constexpr int32_t SCROLL_THUMBTRACK = 6;

// EVT_MOUSEWHEEL: the turn is 120 for one notch of a common wheel (finer wheels
// and touchpads send parts of it), positive away from the user, or to the left
// with WHEEL_HORIZONTAL; the modifier keys held are reported beside it.
constexpr int32_t WHEEL_HORIZONTAL = 1;
constexpr int32_t WHEEL_SHIFT = 4;
constexpr int32_t WHEEL_CONTROL = 8;
constexpr int32_t WHEEL_NOTCH = 120;

// Document-window flags passed at creation.
constexpr uint32_t WF_CAPTION = 1;
constexpr uint32_t WF_SYSMENU = 2;
constexpr uint32_t WF_SIZABLE = 4;
constexpr uint32_t WF_MAXBOX = 8;
constexpr uint32_t WF_MINBOX = 16;
constexpr uint32_t WF_FLOATING = 32;  // a tool window on the frame, not in the document area
constexpr uint32_t WF_DOCUMENT = 31;  // what every document window of the program uses

// Left, top, right, bottom; right and bottom lie just outside.
struct Rect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

struct Menu;    // opaque menu handle
struct Cursor;  // opaque cursor handle

// ---- Events and main loop -------------------------------------------------

// Sets up the platform; `instance` is remembered for GetProgramInstance.  Call
// once before anything else.  Returns 1.
int InitToolkit(void* instance);
void* GetProgramInstance();

// Installs the application callback, sends EVT_STARTUP, then runs the main loop
// (EVT_IDLE whenever nothing is pending and no modal dialog runs) until the
// program quits; gives the exit code.
int32_t RunEventLoop(EventCallback applicationCallback);

// Ends the platform after the main loop has ended, so that the platform's font
// and display libraries let go of what they hold before the program exits.  No
// toolkit call may follow it.
void ShutdownToolkit();

// The one way an event reaches a callback: the window's own callback when the
// window has a live record attached to its platform window and a callback;
// otherwise the application callback (with the window passed on); otherwise 1.
int32_t DispatchEvent(int16_t event, Window* window, int32_t p1, int32_t p2);

// Asks the main window to close (EVT_QUIT, which may refuse), or, without one,
// ends the main loop with `exitCode`.
void RequestQuit(int32_t exitCode);

// True when user input or other platform work is waiting to be handled.
bool IsInputPending();

// Busy-waits, handling no events, until at least n ms have passed; gives the
// elapsed milliseconds.
uint32_t WaitMilliseconds(uint32_t milliseconds);

// The document window (or the main window) that was activated last, or nullptr.
Window* GetCurrentWindow();

// ---- Windows ----------------------------------------------------------------

// Registers the class of a window kind (background system colour index, as the
// platform numbers them: 5 window, 12 application workspace).  1 on success.
int RegisterWindowKind(WindowKind kind, int16_t extraBytes, int16_t backgroundColor);

// The frame: main window with the menu bar and accelerators of `kind` and the
// document area.  nullptr when a main window exists already.  Positions and
// sizes of 0 or less let the platform choose.
Window* CreateFrameWindow(WindowKind kind, const char* title, int16_t x, int16_t y,
                          int16_t width, int16_t height, int show);

// A document window (or, with WF_FLOATING, a tool window on the frame).  Sends
// EVT_CREATE before returning.  nullptr on failure, leaving nothing behind.
Window* CreateDocumentWindow(WindowKind kind, const char* title, int16_t x, int16_t y,
                             int16_t width, int16_t height, int visible, uint32_t flags,
                             void* data, EventCallback callback);
void DisposeWindow(Window* window);

Window* GetMainWindow();
// The document area as an opaque handle, nullptr before the frame exists.
void* GetDocumentArea();

WindowKind GetWindowKind(Window* window);          // 0 without a record
void SetWindowData(Window* window, void* data);
void* GetWindowData(Window* window);               // nullptr without a record
void SetEraseBackground(Window* window, int on);

Window* GetFrontWindow();
void SelectWindow(Window* window);
void RevealWindow(Window* window);
void ConcealWindow(Window* window);
void MaximizeWindow(Window* window);
void RestoreWindow(Window* window);
int IsWindowMaximized(Window* window);
int IsWindowMinimized(Window* window);
int IsWindowShown(Window* window);
void RequestClose(Window* window);

void TileDocumentWindows();
void CascadeDocumentWindows();
void ArrangeDocumentIcons();
// The menu at whose end the open document windows are listed.
void SetWindowListMenu(Menu* menu);

// At most 255 characters; `buffer` holds at least 256.
char* GetWindowTitle(Window* window, char* buffer);
void SetWindowTitle(Window* window, const char* text);

Rect* GetWindowClientRect(Window* window, Rect* rect);
// Document windows: in the document area's client coordinates; others: screen.
Rect* GetWindowFrameRect(Window* window, Rect* rect);
void SetWindowFrameRect(Window* window, const Rect* rect);
void SetWindowClientRect(Window* window, const Rect* rect);
void CenterWindow(Window* window);
// A top-level window shown bare, with no title bar or border, as a splash
// picture is.  For a window not yet shown.
void SetWindowFrameless(Window* window);
Rect* GetDocumentAreaRect(Rect* rect);
int GetScreenDepth();

void ClientToScreenPoint(Window* window, int16_t* x, int16_t* y);
void ClientToScreenRect(Window* window, Rect* rect);
void ScreenToClientRect(Window* window, Rect* rect);

int16_t GetScrollBarWidth();
int16_t GetScrollBarHeight();
// Layout of optional vertical and horizontal bars and the content beside them;
// any of the three may be nullptr.
void GetScrollAreas(Window* window, Rect* verticalBar, Rect* horizontalBar, Rect* content);

// Marks `rect` (nullptr: the whole client area) for repainting; EVT_UPDATE follows.
void InvalidateWindowRect(Window* window, const Rect* rect);
void UpdateWindowNow(Window* window);
void ScrollWindowContent(Window* window, int16_t dx, int16_t dy, const Rect* scrollRect,
                         const Rect* clipRect, int invalidate);
// The cursor of every window of this window's kind; nullptr gives the arrow.
void SetWindowClassCursor(Window* window, Cursor* cursor);

void CreateSizeGrip(Window* window, int visible);
void PlaceSizeGrip(Window* window);
void ShowSizeGrip(Window* window);

// ---- Menus, cursors and the mouse -------------------------------------------
// Positions are 1-based; a command identifier is menu number * 100 + position.

Menu* GetMenuBarMenu(int16_t position);
Menu* GetSubmenuAt(Menu* menu, int16_t position);
void EnableMenuBarMenu(int16_t position, int on);
void EnableMenuItemAt(Menu* menu, int16_t position, int on);
void CheckMenuItemAt(Menu* menu, int16_t position, int on);
void CheckOneMenuItem(Menu* menu, int16_t first, int16_t last, int16_t chosen);
int16_t CountMenuItems(Menu* menu);
// At most 255 characters; `buffer` holds at least 256.
char* GetMenuItemText(Menu* menu, int16_t position, char* buffer);
void InsertMenuItemAt(Menu* menu, int16_t menuNumber, int16_t position, const char* text);
void DeleteMenuItemAt(Menu* menu, int16_t position);
// Shows the menu at screen point (x, y); the chosen item arrives as one
// EVT_MENU.  Nonzero when the menu was shown.
int PopUpMenu(Menu* menu, int16_t x, int16_t y);

Cursor* GetCrossCursor();
Cursor* GetHandCursor();  // the Drag tool's open hand
void ShowArrowCursor();
void ShowWaitCursor();
// Client coordinates of `window`, or screen coordinates for nullptr.
void GetMousePosition(Window* window, int16_t* x, int16_t* y);
// Bit 1: left button, bit 2: right button.  Keeps platform input flowing so a
// tracking loop sees the release; no other toolkit events are delivered meanwhile.
int IsMouseButtonDown(int which);

// Virtual-key codes carried by EVT_KEYDOWN and EVT_KEYUP (letters and digits are
// their upper-case ASCII codes).
constexpr int32_t VK_BACK = 0x08;
constexpr int32_t VK_TAB = 0x09;
constexpr int32_t VK_RETURN = 0x0D;
constexpr int32_t VK_SHIFT = 0x10;
constexpr int32_t VK_CONTROL = 0x11;
constexpr int32_t VK_MENU = 0x12;
constexpr int32_t VK_ESCAPE = 0x1B;
constexpr int32_t VK_SPACE = 0x20;
constexpr int32_t VK_PRIOR = 0x21;
constexpr int32_t VK_NEXT = 0x22;
constexpr int32_t VK_END = 0x23;
constexpr int32_t VK_HOME = 0x24;
constexpr int32_t VK_LEFT = 0x25;
constexpr int32_t VK_UP = 0x26;
constexpr int32_t VK_RIGHT = 0x27;
constexpr int32_t VK_DOWN = 0x28;
constexpr int32_t VK_INSERT = 0x2D;
constexpr int32_t VK_DELETE = 0x2E;
constexpr int32_t VK_F1 = 0x70;  // F2..F12 follow

}  // namespace quillet
