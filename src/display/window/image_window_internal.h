// What the image window's source files share and nothing else sees: the hooks
// table, the scroll-bar layout and the colour box's texts.  The window itself is
// split by concern: life cycle, switches and events (image_window.cpp), layout
// and coordinates (image_window_coordinates.cpp), the view with magnification,
// crop and scrolling (image_window_scrolling.cpp), and painting
// (image_window_painting.cpp).
#pragma once

#include <cstdint>

#include "display/window/image_window.h"

namespace quillet::image_window_detail {

// The Display > Color Frame submenu, whose item texts the colour box shows.
constexpr int16_t kDisplayColorFrameMenu = 136;
ImageWindowHooks& Hooks();
// Places the scroll bars where the layout puts them.
void LayoutScrollBars(Window* window);
// The colour box names the colour frame of an RGB image as the Display menu does.
const char* ColorFrameText(int16_t frame);

}  // namespace quillet::image_window_detail
