// Painting the image window: the picture, the black around it, objects,
// selection outline, readout strip and the three boxes; see image_window.h.
//
// Painting only ever copies the part of the bitmap under the image area (widened
// by one pixel so that partly visible pixels at the edges are complete).
#include "display/window/image_window.h"

#include <initializer_list>

#include "display/window/image_window_internal.h"
#include "resources/menu_resources.h"
#include "toolkit/drawing.h"

namespace quillet {
namespace image_window_detail {

// The colour box names the colour frame of an RGB image as the Display menu does.
const char* ColorFrameText(int16_t frame) {
  const MenuResource* menu = FindMenuResource(kDisplayColorFrameMenu);
  if (menu && frame >= 1 && frame <= menu->itemCount) return menu->items[frame - 1].text;
  return "";
}

}  // namespace image_window_detail

using namespace image_window_detail;

namespace {

const char* const kMagnificationTexts[] = {"1600%", "800%", "400%", "200%", "100%",
                                           "50%",   "25%",  "12.5%", "6.25%"};

// Fills exactly the pixels of `rect` (the port's pen-less rectangle leaves out
// its outline, so the rectangle handed over is one pixel larger all round).
void FillRect(const Rect& rect) {
  if (rect.right <= rect.left || rect.bottom <= rect.top) return;
  Rect grown = {rect.left - 1, rect.top - 1, rect.right + 1, rect.bottom + 1};
  DrawRect(&grown);
}

DibPixels DibOf(const DisplayBitmap* bitmap) {
  return {bitmap->pixels, bitmap->width,  bitmap->height,
          bitmap->depth,  bitmap->stride, reinterpret_cast<const uint8_t*>(bitmap->palette)};
}

const char* ColorBoxText(const ImageWindow* record) {
  if (GetImageType(record->view.image) == IMAGE_RGB) return ColorFrameText(record->view.settings.colorFrame);
  const char* name = GetColorTableName(record->view.settings.colorTable);
  return name ? name : "";
}

// An inclusive pixel rectangle's outline on an open port: inverting, so a second
// call erases it.
void OutlinePixels(Window* window, const Rect& inclusive) {
  Rect pixels = {inclusive.left, inclusive.top, inclusive.right + 1, inclusive.bottom + 1};
  Rect outline;
  ImageToWindowRect(window, &pixels, &outline);
  const int16_t mode = GetDrawMode();
  SetDrawMode(DRAW_MODE_INVERT);
  SetDrawingColors(BlackColor, 1, 0);
  DrawRect(&outline);
  SetDrawMode(mode);
}

void OutlineSelection(Window* window, const ImageWindow* record) {
  if (!record->selection) return;
  int16_t left, top, right, bottom;
  GetObjectBounds(record->selection, &left, &top, &right, &bottom);
  OutlinePixels(window, {left, top, right, bottom});
}

void DrawBoxes(Window* window, const ImageWindow* record, const ImageWindowLayout& layout) {
  for (int16_t box : {BOX_MAGNIFICATION, BOX_COLOR, BOX_COORDINATES}) DrawImageWindowBox(window, box, 0);
  // The corner between the two scroll bars.
  Rect corner = {layout.verticalBar.left, layout.horizontalBar.top, layout.verticalBar.right,
                 layout.horizontalBar.bottom};
  DrawBevelBox(window, &corner, nullptr, 0);
}

}  // namespace

void DrawSelectionOutline(Window* window) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record || !record->selection) return;
  Rect area;
  GetImageAreaRect(window, &area);
  BeginDrawing(window);
  SetClipRect(&area);
  OutlineSelection(window, record);
  ClearClip();
  EndDrawing(window);
}

void DrawPixelRectOutline(Window* window, const Rect* pixels) {
  if (!GetImageWindowRecord(window)) return;
  Rect area;
  GetImageAreaRect(window, &area);
  BeginDrawing(window);
  SetClipRect(&area);
  OutlinePixels(window, *pixels);
  ClearClip();
  EndDrawing(window);
}

int16_t HitImageWindowBox(Window* window, int32_t x, int32_t y, Rect* rect) {
  ImageWindowLayout layout;
  GetImageWindowLayout(window, &layout);
  const struct {
    int16_t box;
    const Rect* rect;
  } boxes[] = {{BOX_MAGNIFICATION, &layout.magnificationBox},
               {BOX_COLOR, &layout.colorBox},
               {BOX_COORDINATES, &layout.coordinateBox}};
  for (const auto& b : boxes)
    if (PointInRect(x, y, b.rect)) {
      if (rect) *rect = *b.rect;
      return b.box;
    }
  return BOX_NONE;
}

void DrawImageWindowBox(Window* window, int16_t box, int pressed) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record) return;
  ImageWindowLayout layout;
  GetImageWindowLayout(window, &layout);
  switch (box) {
    case BOX_MAGNIFICATION:
      DrawBevelBox(window, &layout.magnificationBox, GetMagnificationText(record->view.settings.magnification),
                   pressed);
      break;
    case BOX_COLOR: DrawBevelBox(window, &layout.colorBox, ColorBoxText(record), pressed); break;
    case BOX_COORDINATES: DrawBevelBox(window, &layout.coordinateBox, "M", pressed); break;
    default: break;
  }
}

// ---- Painting ---------------------------------------------------------------------------

void PaintImageWindow(Window* window) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record || !record->view.image || !record->view.bitmap) return;
  ImageWindowLayout layout;
  GetImageWindowLayout(window, &layout);
  const Rect& area = layout.imageArea;
  BeginDrawing(window);
  SetClipRect(&area);
  // The pixels under the area, one more on every side, within the image.
  Rect pixels;
  WindowToImageRect(window, &area, &pixels);
  pixels = {pixels.left - 1, pixels.top - 1, pixels.right + 1, pixels.bottom + 1};
  const Rect whole = {0, 0, GetImageWidth(record->view.image), GetImageHeight(record->view.image)};
  IntersectRects(&pixels, &whole);
  Rect drawn = {area.left, area.top, area.left, area.top};
  if (pixels.right > pixels.left && pixels.bottom > pixels.top) {
    ImageToWindowRect(window, &pixels, &drawn);
    const DibPixels dib = DibOf(record->view.bitmap);
    DrawDIB(&dib, &pixels, &drawn);
  }
  // Black around the picture.
  SetDrawingColors(BlackColor, 0, 1);
  if (drawn.right <= drawn.left || drawn.bottom <= drawn.top) {
    FillRect(area);
  } else {
    FillRect({area.left, area.top, area.right, drawn.top});
    FillRect({area.left, drawn.bottom, area.right, area.bottom});
    const int32_t top = drawn.top > area.top ? drawn.top : area.top;
    const int32_t bottom = drawn.bottom < area.bottom ? drawn.bottom : area.bottom;
    FillRect({area.left, top, drawn.left, bottom});
    FillRect({drawn.right, top, area.right, bottom});
  }
  if ((record->displayFlags & SHOW_OBJECTS) && Hooks().drawObjects) {
    SetDrawingFont("MS Sans Serif", 14, 0);
    Hooks().drawObjects(window);
  }
  OutlineSelection(window, record);
  ClearClip();
  if (record->coordinateMode != COORDINATES_NONE && Hooks().drawReadout) Hooks().drawReadout(window);
  EndDrawing(window);
  DrawBoxes(window, record, layout);
}

int CopyImageWindowPicture(Window* window) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record || !record->view.bitmap) return 0;
  const DibPixels dib = DibOf(record->view.bitmap);
  return CopyDIBToClipboard(&dib);
}

const char* GetMagnificationText(int16_t magnification) {
  if (magnification < kMinMagnification || magnification > kMaxMagnification) return "";
  return kMagnificationTexts[kMaxMagnification - magnification];
}

}  // namespace quillet
