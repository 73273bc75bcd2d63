// The quit's one question about every image with unsaved changes: a list of
// them with Save All, Save Selected, Discard All and Cancel, in place of one
// question per image.
#pragma once

namespace quillet {

// Asks about the image windows with unsaved changes and saves the ones the user
// chose (Save As for an image without a file).  1 when the quit may go on
// (nothing unsaved, all chosen saved, or discarded); 0 when the user cancelled
// or a save didn't happen, and every window is still open.
int AskAboutUnsavedImages();

}  // namespace quillet
