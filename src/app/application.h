// The application: the one callback that receives application-wide events
// (start-up, idle time, documents handed over, quit, menu commands), the routing
// of every menu command, the menu states for the current window and the image
// submenus of the Process menu.
//
// Process-wide state (application.cpp): the started flag, the pending document
// path (a path handed over before start-up; a later one replaces an earlier one)
// and CurrentTool.  Nothing is kept between runs.
#pragma once

#include <cstdint>

#include "display/window/mouse_tools.h"  // the tools, TOOL_SELECT..TOOL_MARK
#include "toolkit/toolkit.h"

namespace quillet {

// Menu numbers of the menu bar and its submenus.
constexpr int16_t MENU_COLOR_TABLE = 128;
constexpr int16_t MENU_MAGNIFICATION = 129;
constexpr int16_t MENU_ADD = 130;
constexpr int16_t MENU_SUBTRACT = 131;
constexpr int16_t MENU_MULTIPLY = 132;
constexpr int16_t MENU_DIVIDE = 133;
constexpr int16_t MENU_ROTATE = 134;
constexpr int16_t MENU_CONVOLVE = 135;
constexpr int16_t MENU_DISPLAY_COLOR_FRAME = 136;
constexpr int16_t MENU_MOUSE_COORDINATES = 137;
constexpr int16_t MENU_EDIT_COLOR_FRAME = 138;
constexpr int16_t MENU_ALIGN = 139;
constexpr int16_t MENU_MOSAIC = 140;
constexpr int16_t MENU_DEBAYER = 141;
constexpr int16_t MENU_FILE = 257;
constexpr int16_t MENU_EDIT = 258;
constexpr int16_t MENU_DISPLAY = 259;
constexpr int16_t MENU_PROCESS = 260;
constexpr int16_t MENU_ANALYZE = 261;
constexpr int16_t MENU_WINDOW = 262;
constexpr int16_t MENU_HELP = 263;


// Returns 0 for EVT_CLOSE and for a refused EVT_QUIT, 1 for every other event.
int32_t ApplicationCallback(int16_t event, Window* window, int32_t p1, int32_t p2);

void DispatchMenuCommand(int16_t menu, int16_t item);
void UpdateMenus();
void RebuildImageMenus();

int16_t GetCurrentTool();
void SetCurrentTool(int16_t tool);  // ignored outside TOOL_SELECT..TOOL_MARK

// Help > About: the splash picture in a modal box titled "About Quillet" with OK;
// OK, Enter, Escape, the close box and Alt+F4 close it (result 1).
int32_t RunAboutBox();
// The splash shown at start-up: the picture alone, with no frame, centred on
// the screen.  A click in it ends it; ShowSplash disposes of it.
Window* OpenSplashWindow();

// Forgets everything the application keeps (started flag, pending path, tool),
// as at program start.  For tests that start the application more than once.
void ResetApplicationState();

}  // namespace quillet
