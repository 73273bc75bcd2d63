// The File menu's commands on documents: New, Open, Close with the unsaved-
// changes question, Save, Save As, Page Setup and Print, and writing an Image to
// a file in its own FileFormat.
//
// A file's format is recognised from its content when it is opened, and chosen
// by the Save As filter (never by the name's extension) when it is written.
// Writing never loses the file it replaces (safe_save.h).
#pragma once

#include "toolkit/toolkit.h"

namespace quillet {

// File > New: a 320 x 240 monochrome "New Image", marked modified.
void NewDocument();
// File > Open: the open dialog, then OpenDocument.
void OpenDocumentCommand();
// Opens the file as a new Image in a new image window; the window, or nullptr
// (after telling the user why).
Window* OpenDocument(const char* path);
// File > Save for the current window (an image window, or a header window,
// which saves its Image).  1 when the document was written.
int SaveDocument(Window* current);
// File > Save As for the current window.
void SaveDocumentAsCommand(Window* current);
// Save As for an image window: the save dialog, then WriteDocument in the
// chosen format.  1 when the document was written.
int SaveDocumentAs(Window* window);
// Writes the window's Image to `path` in its fileFormat; on success the Image
// takes the path and title and the window is no longer modified.  1 on success.
int WriteDocument(Window* window, const char* path);
// The question before an image window's image goes: "Save changes ...?" when
// it has unsaved changes.  1 when it may go (nothing unsaved, saved, or No);
// 0 when it must stay (Cancel, or the save didn't happen).
int AskToSaveChanges(Window* window);
// The image window's close: the question about unsaved changes, then the
// window and its header and histogram windows go (unless the user cancels or
// the save didn't happen).
void CloseImageWindow(Window* window);
// A file message (string `message`, with the file's title in it) in an OK alert.
void AlertFile(int message, const char* path);
// File > Page Setup and File > Print.
void PageSetupCommand();
void PrintDocument(Window* current);

}  // namespace quillet
