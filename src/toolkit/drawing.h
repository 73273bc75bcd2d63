// Rectangles and the one drawing port: a window's backing image, a printer
// page or a metafile being recorded, drawn on with a small state of colour,
// pen width, fill, font, raster mode and clipping.
//
// One port is open at a time; callers close the port they opened.  A port
// starts with a black pen one pixel wide, a solid white brush, the system font
// and the copy mode.  Coordinates are the port's logical units (pixels of a
// window; screen pixels on a printer page; the recorded rectangle's own units
// in a metafile).  Positions and sizes are signed 16-bit.
#pragma once

#include <cstdint>

#include "toolkit/toolkit.h"

namespace quillet {

// ---- Rectangles ---------------------------------------------------------------------

void SetRect16(Rect* rect, int16_t left, int16_t top, int16_t right, int16_t bottom);
// rect becomes the overlap (an empty result is not detected).
void IntersectRects(Rect* rect, const Rect* other);
// Moves every side inward by dx, dy (negative values enlarge).
void InsetRectBy(Rect* rect, int16_t dx, int16_t dy);
// Keeps rect's size and centres it in `outer` (integer division).
void CenterRectIn(Rect* rect, const Rect* outer);
// left <= x < right and top <= y < bottom.
bool PointInRect(int32_t x, int32_t y, const Rect* rect);

// ---- Colours and modes -------------------------------------------------------------------

// A colour as red, green and blue bytes: 0x00BBGGRR.
using Color = uint32_t;
constexpr Color MakeColor(int red, int green, int blue) {
  return static_cast<Color>((red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16);
}
constexpr Color BlackColor = MakeColor(0, 0, 0);
constexpr Color WhiteColor = MakeColor(255, 255, 255);

// Raster modes: paint the colour, or invert what is below (drawing the same
// shape twice in this mode restores the pixels exactly).
constexpr int16_t DRAW_MODE_INVERT = 6;
constexpr int16_t DRAW_MODE_COPY = 13;

// ---- The port --------------------------------------------------------------------------------

struct DrawingPort;  // opaque

void BeginDrawing(Window* window);
void EndDrawing(Window* window);
DrawingPort* GetDrawingPort();  // nullptr when no port is open

// Colour of pen, brush and text; pen width (0: no pen); fill on or off.
void SetDrawingColors(Color color, int16_t penWidth, int fill);
void GetDrawingColors(Color* color, int16_t* penWidth, int* fill);  // any may be nullptr
void SetDrawingColor(Color color);
void SetPenWidth(int16_t width);
void SetFill(int on);
int16_t GetDrawMode();
void SetDrawMode(int16_t mode);
// Face (cut to 31 characters), height in pixels (positive: of a text line,
// negative: of the characters), style bits FONT_BOLD, FONT_ITALIC, FONT_UNDERLINE, FONT_STRIKEOUT of dialogs.h.
void SetDrawingFont(const char* face, int16_t height, int16_t style);
void SetClipRect(const Rect* rect);
void ClearClip();

// ---- Shapes, text and pictures -------------------------------------------------------------------

// Outlined with the pen inside the rectangle and filled with the brush; with
// no pen, only the pixels inside where the outline would be are filled.
void DrawRect(const Rect* rect);
void DrawRectangle(int16_t left, int16_t top, int16_t right, int16_t bottom);
void DrawEllipse(int16_t left, int16_t top, int16_t right, int16_t bottom);
// Includes both end points; a line from a point to itself draws nothing.
void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
// Top-left of the text at (x, y), transparent background; length 0: to the end.
void DrawTextAt(const char* text, int16_t length, int16_t x, int16_t y);
void MeasureText(const char* text, int16_t length, int16_t* width, int16_t* height);

struct Bitmap;  // a picture from the resources; lives as long as the program
Bitmap* LoadBitmapResource(int16_t number);  // nullptr when there is none
Rect* GetBitmapRect(Bitmap* bitmap, Rect* rect);  // (0, 0, width, height)
// Source nullptr: the whole bitmap; destination nullptr: the source's size at
// its position.  Stretched when the sizes differ.
void DrawBitmap(Bitmap* bitmap, const Rect* source, const Rect* destination);

// A device-independent bitmap's pixels: 1, 4, 8 or 32 bits per pixel, rows
// padded to 4 bytes and stored bottom-up; for depths up to 8 a colour table of
// 2^depth entries of blue, green, red, reserved bytes; 32-bit pixels hold
// red << 16 | green << 8 | blue.
struct DibPixels {
  const uint8_t* pixels;
  int32_t width;
  int32_t height;
  int16_t depth;
  int32_t stride;
  const uint8_t* palette;  // 4 bytes per entry, nullptr for 32 bits
};
// Like DrawBitmap; the source rectangle counts rows from the top of the
// picture.  Stretching takes the nearest pixel.
void DrawDIB(const DibPixels* dib, const Rect* source, const Rect* destination);

// Puts the whole picture on the clipboard as an image (image/png and the
// platform's other image types), for pasting into other programs.  1 on success.
int CopyDIBToClipboard(const DibPixels* dib);

// A raised or pressed 3-D box with centred text, drawn on the window directly.
void DrawBevelBox(Window* window, const Rect* rect, const char* text, int pressed);
// The width of the narrowest bevel box that shows `text` whole, with room
// between the text and the bevel.
int16_t MeasureBevelBoxWidth(const char* text);

}  // namespace quillet
