// Connects the image windows to the application: their close goes through the
// document commands' question, their activation updates the menus and the
// Display and Analysis pages, a change of the open-image list rebuilds the image
// submenus (and, once the last window has gone, empties the Camera Control
// window's Display and Analysis pages), mouse events run the current tool, and a
// change of samples measures the selection again.
#pragma once

namespace quillet {

void InstallImageWindowHooks();

}  // namespace quillet
