// Pictures of the program's screen, for showing what the program looks like
// without a person at the screen (the demonstration run saves them as it goes).
#pragma once

namespace quillet {

// Saves the main window as a PNG file at `pngPath`, with every other visible
// top-level window (a tool window such as Camera Control, an open dialog) drawn
// over it where it stands, as a user would see them.  False when there is no
// main window or the file can't be written.
bool SaveScreenPicture(const char* pngPath);

}  // namespace quillet
