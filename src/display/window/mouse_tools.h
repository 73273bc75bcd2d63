// The interactive layer of the image window: the readout strip, the boxes that
// pop up the Magnification, colour and Mouse coordinates menus, the mouse tools
// (Select, Drag, Zoom In, Zoom Out, Shift, Mark) and Select All / Select None.
//
// Invariants:
// - Tools numbered as the Edit menu's items (13 Select .. 18 Mark); Drag, Zoom In
//   and Zoom Out do nothing on a click.
// - A Select or Shift drag polls the mouse until no button is held and draws only
//   with the inverting pen, so the picture is never re-rendered during a drag and
//   what it drew is gone when it ends.
// - The Analysis page, the histogram and the shifting of samples are reached
//   through the image window's hooks (image_window.h).
#pragma once

#include <cstdint>

#include "toolkit/toolkit.h"

namespace quillet {

// Mouse tools: the Edit menu's item numbers.
constexpr int16_t TOOL_SELECT = 13;
constexpr int16_t TOOL_DRAG = 14;
constexpr int16_t TOOL_ZOOM_IN = 15;
constexpr int16_t TOOL_ZOOM_OUT = 16;
constexpr int16_t TOOL_SHIFT = 17;
constexpr int16_t TOOL_MARK = 18;

// EVT_MOUSEDOWN: a box's menu, or the tool on the image.
void HandleImageMouseDown(Window* window, int16_t x, int16_t y, int16_t tool);
// EVT_MOUSEMOVE: the Analysis page's pixel, the readout strip and the cursor
// (a hand over the picture for the Drag tool, else a cross-hair).
void HandleImageMouseMove(Window* window, int16_t x, int16_t y, int16_t tool);

// The readout strip for the window point (opens the port itself); nothing in
// coordinate mode None.
void UpdateReadoutStrip(Window* window, int16_t x, int16_t y);
// The strip for the mouse's position, on the port painting has open.
void DrawReadoutForMouse(Window* window);

// Edit > Select All and Select None.
void SelectAllPixels(Window* window);
void SelectNoPixels(Window* window);

}  // namespace quillet
