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

#include "display/display_view.h"
#include "image/image.h"
#include "image/image_object.h"
#include "toolkit/toolkit.h"

namespace quillet {

struct Camera;  // the camera whose exposures arrive in a window (camera/camera.h)

// Mouse-coordinate modes, numbered as the Mouse coordinates submenu.
enum CoordinateMode : int16_t {
  COORDINATES_NONE = 1,
  COORDINATES_COLUMN_ROW = 2,
  COORDINATES_X_Y = 3,
  COORDINATES_RA_DEC = 4,
};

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
  // Mouse events in the window (the mouse tools and the readout).
  void (*mouseDown)(Window* window, int16_t x, int16_t y);
  void (*mouseMove)(Window* window, int16_t x, int16_t y);
  // Painting over the picture, with the port open and clipped to the image area.
  void (*drawObjects)(Window* window);
  // The readout strip, with the port open and no clipping.
  void (*drawReadout)(Window* window);
  // After the selection was replaced or removed (the histogram follows it).
  void (*selectionChanged)(Window* window);
};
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
// The parts of a client area of `client` with scroll bars `barWidth` wide and
// `barHeight` high, for a coordinate mode.
void ComputeImageWindowLayout(const Rect* client, int16_t barWidth, int16_t barHeight,
                              int16_t coordinateMode, ImageWindowLayout* layout);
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
// A scroll bar notification (item 1 vertical, 2 horizontal; a SCROLL_ code).
void ScrollImageWindow(Window* window, int16_t item, int32_t code);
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

// Paints the whole window as EVT_UPDATE does.
void PaintImageWindow(Window* window);

// The texts the boxes show: "100%" etc., and the colour table or frame name.
const char* GetMagnificationText(int16_t magnification);

// The callback of every image window.
int32_t ImageWindowCallback(int16_t event, Window* window, int32_t p1, int32_t p2);

}  // namespace quillet
