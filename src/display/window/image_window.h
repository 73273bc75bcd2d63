// The image window: one document window per open Image, showing its display
// bitmap at a power-of-two magnification around a centre pixel, with two scroll
// bars, the magnification, colour and coordinate-menu boxes and, when a
// coordinate mode is on, the readout strip.
//
// Invariants:
// - The ImageWindow record is the owner data of its window.  It owns the Image,
//   the DisplayBitmap (both held in its DisplayView) and the selection; disposing
//   of the record frees all three.
// - The centre row and column always lie within 0..rows and 0..columns and equal
//   the vertical and horizontal scroll bars' positions.
// - The magnification stays within -4..4 (6.25 % .. 1600 %).
// - Every image window is on the open-image list (image_window_list.h) from its
//   creation until it is closed.
// What belongs to other parts of the program (the close question, the menus, the
// mouse tools, object drawing, the readout) is reached through ImageWindowHooks.
#pragma once

#include <cstdint>

#include "analysis/readout_text.h"  // CoordinateMode
#include "display/display_view.h"
#include "image/image.h"
#include "image/image_object.h"
#include "toolkit/toolkit.h"

namespace quillet {

struct Camera;  // the camera whose exposures arrive in a window (camera/camera.h)

// Display flags of a window.
constexpr uint16_t SHOW_OBJECTS = 1;
constexpr uint16_t SHOW_CENTROIDS = 2;
constexpr uint16_t SHOW_NAMES = 8;

// Edit planes: which planes processing changes.
constexpr int16_t EDIT_ALL_PLANES = -1;

constexpr int16_t kMinMagnification = -4;
constexpr int16_t kMaxMagnification = 4;

// Control items of the image window.
constexpr int16_t kVerticalScrollItem = 1;
constexpr int16_t kHorizontalScrollItem = 2;

struct ImageWindow {
  int32_t modified;           // unsaved changes
  Window* nextWindow;         // next older window of the open-image list
  DisplayView view;           // the Image, its DisplayBitmap and the DisplaySettings
  ImageObject* selection;     // a rectangle, or nullptr; owned
  int16_t editPlane;          // -1 all planes, 0 red, 1 green, 2 blue
  Camera* exposure;           // the camera delivering into this window, or nullptr
  int16_t centreRow;          // image row at the centre of the image area
  int16_t centreColumn;       // image column at the centre of the image area
  int16_t coordinateMode;     // CoordinateMode
  uint16_t displayFlags;      // SHOW_OBJECTS | SHOW_CENTROIDS | SHOW_NAMES
  int32_t zoomTurn;           // Ctrl+wheel turn not yet a whole zoom step, under a notch
};

// What the image window asks of the rest of the program.  Entries left nullptr
// do nothing (the close entry then simply disposes of the window).
struct ImageWindowHooks {
  // The reaction to EVT_CLOSE (the document commands' close with its question).
  void (*close)(Window* window);
  // After the window became CurrentImageWindow: menus and Camera Control tabs.
  void (*activated)(Window* window);
  // After a window joined or left the open-image list: the image submenus.
  void (*listChanged)();
  // After the mouse wheel changed the window's magnification: its menu marks.
  void (*zoomed)(Window* window);
  // Mouse events in the window (the mouse tools and the readout).
  void (*mouseDown)(Window* window, int16_t x, int16_t y);
  void (*mouseMove)(Window* window, int16_t x, int16_t y);
  // Painting over the picture, with the port open and clipped to the image area.
  void (*drawObjects)(Window* window);
  // The readout strip, with the port open and no clipping.
  void (*drawReadout)(Window* window);
  // The Analysis page's pixel fields for the window point (the mouse tools'
  // drags report through this).
  void (*showPixel)(Window* window, int16_t x, int16_t y);
  // After the window's selection was made or removed: its statistics on the
  // Analysis page and the histogram window.
  void (*selectionChanged)(Window* window);
  // The Shift tool's move of the samples by (right, down) image pixels.
  void (*shiftImage)(Window* window, double right, double down);
};
// The hooks installed (all nullptr before any are).
const ImageWindowHooks* GetImageWindowHooks();
void SetImageWindowHooks(const ImageWindowHooks* hooks);  // copied; nullptr clears

// ---- Life cycle ---------------------------------------------------------------------

// Creates the hidden window for `image` with its bitmap, scroll bars and record,
// puts it at the head of the open-image list and reports the list change.  The
// window owns the Image from then on.  nullptr (the Image not taken) when anything
// can't be made; nothing made is left behind.
Window* CreateImageWindow(Image* image);
// Asks the Image's histogram and header windows to close, unlinks the window
// from the open-image list, disposes of it and frees its record with the
// Image, bitmap and selection; reports the list change.  No question is asked
// (the document commands ask first).
void DisposeImageWindow(Window* window);

// The record of an image window, or nullptr for any other window.
ImageWindow* GetImageWindowRecord(Window* window);
Image* GetImageWindowImage(Window* window);
DisplayView* GetImageWindowView(Window* window);

int GetImageWindowModified(Window* window);
void SetImageWindowModified(Window* window, int modified);

// ---- Layout ---------------------------------------------------------------------------

struct ImageWindowLayout {
  Rect imageArea;
  Rect verticalBar;
  Rect horizontalBar;
  Rect magnificationBox;
  Rect colorBox;
  Rect coordinateBox;
  Rect readoutStrip;  // empty (all 0) when the coordinate mode is None
};
// What the layout takes from the system: the scroll bars' breadth, and boxes
// wide enough for the longest text each of them shows in the font used.
struct ImageWindowMetrics {
  int16_t barWidth;               // a vertical scroll bar's width
  int16_t barHeight;              // a horizontal scroll bar's height
  int16_t magnificationBoxWidth;  // "1600%", "12.5%" ...
  int16_t colorBoxWidth;          // colour table names and "Red + Green + Blue" ...
};
const ImageWindowMetrics* GetImageWindowMetrics();
// The parts of a client area of `client` for a coordinate mode.
void ComputeImageWindowLayout(const Rect* client, const ImageWindowMetrics* metrics, int16_t coordinateMode,
                              ImageWindowLayout* layout);
// The current layout of the window.
void GetImageWindowLayout(Window* window, ImageWindowLayout* layout);
Rect* GetImageAreaRect(Window* window, Rect* rect);

// ---- Coordinates -----------------------------------------------------------------------
// Window points are client pixels; all integer divisions truncate toward zero.

void ImageToWindowPoint(Window* window, int32_t column, int32_t row, int32_t* x, int32_t* y);
void WindowToImagePixel(Window* window, int32_t x, int32_t y, int32_t* column, int32_t* row);
void RealImageToWindowPoint(Window* window, double column, double row, int32_t* x, int32_t* y);
void WindowToRealImagePoint(Window* window, int32_t x, int32_t y, double* column, double* row);
// Both corners converted with the integer conversions.
void ImageToWindowRect(Window* window, const Rect* image, Rect* window_rect);
void WindowToImageRect(Window* window, const Rect* window_rect, Rect* image);

// ---- View -----------------------------------------------------------------------------

// Sets the magnification (clipped to -4..4); refits the window and repaints.
// Nothing happens when it doesn't change.  Gives 1 when it changed.
int SetImageWindowMagnification(Window* window, int16_t magnification);
// Fits the window to the image (or maximizes it when the image doesn't fit),
// centres the view and repaints.
void CropImageWindow(Window* window);
// Window fit: the frame rectangle (in the document area) whose client shows the
// whole image at the current magnification, moved back inside the document area
// if it pokes out.  Gives 1 when the whole image fits.
int FitImageWindow(Window* window, Rect* frame);
// Moves the view so that its centre is (column, row), clipped to the image; the
// pixels on screen move with it and only the uncovered strips are painted.
void MoveImageWindowCentre(Window* window, int32_t column, int32_t row);
// One magnification step in (+1) or out (-1) with the image point under window
// point (x, y) brought to the centre.  1 when the magnification changed.
int ZoomImageWindowAt(Window* window, int32_t x, int32_t y, int16_t step);
// A scroll bar notification (item 1 vertical, 2 horizontal; a SCROLL_ code).
void ScrollImageWindow(Window* window, int16_t item, int32_t code);
// A mouse-wheel turn (EVT_MOUSEWHEEL): scrolls the picture, or with Ctrl held
// zooms it one step per notch.
void TurnImageWindowWheel(Window* window, int32_t turn, int32_t keys);
void SetImageWindowCentreRow(Window* window, int16_t row);
void SetImageWindowCentreColumn(Window* window, int16_t column);
void SetImageWindowCoordinateMode(Window* window, int16_t mode);
void SetImageWindowEditPlane(Window* window, int16_t plane);
void ToggleImageWindowDisplayFlag(Window* window, uint16_t flag);
// Frees the previous selection (erasing its outline) and stores `selection`
// (nullptr: none), drawing its outline.
void SetImageWindowSelection(Window* window, ImageObject* selection);
// The selection's outline drawn in the inverting mode: drawing it twice erases it.
void DrawSelectionOutline(Window* window);
// The outline of the inclusive pixel rectangle, inverting and clipped to the
// image area (the Select tool's rubber band); drawing it twice erases it.
void DrawPixelRectOutline(Window* window, const Rect* pixels);

// The three boxes along the window's edges that pop up menus.
enum ImageWindowBox : int16_t {
  BOX_NONE = 0,
  BOX_MAGNIFICATION = 1,
  BOX_COLOR = 2,
  BOX_COORDINATES = 3,
};
// The box under a window point, or BOX_NONE; its rectangle when `rect` is given.
int16_t HitImageWindowBox(Window* window, int32_t x, int32_t y, Rect* rect);
void DrawImageWindowBox(Window* window, int16_t box, int pressed);

// Edit > Copy: the picture as displayed (the display bitmap) on the clipboard.
int CopyImageWindowPicture(Window* window);

// Paints the whole window as EVT_UPDATE does.
void PaintImageWindow(Window* window);

// The texts the boxes show: "100%" etc., and the colour table or frame name.
const char* GetMagnificationText(int16_t magnification);

// The callback of every image window.
int32_t ImageWindowCallback(int16_t event, Window* window, int32_t p1, int32_t p2);

}  // namespace quillet
