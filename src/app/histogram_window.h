// The histogram window: the distribution of plane 0's samples in the image
// window's rectangular selection, drawn as a bar chart with labelled axes,
// zoomed by dragging a rectangle, saved as text, metafile, JPEG or TIFF,
// copied to the clipboard and printed.
//
// Invariants:
// - An Image has at most one histogram window; it refers to its Image (it does
//   not own it) and is closed before the Image is destroyed.
// - The window's HistogramRecord (display/histogram.h) is rebuilt whenever the
//   samples or the selection change; until a rebuild succeeds the old one stays.
#pragma once

#include "display/histogram.h"
#include "image/image.h"
#include "toolkit/toolkit.h"

namespace quillet {

// Creates and shows the histogram window of the image window's Image; nullptr
// (nothing shown) on failure.
Window* OpenHistogramWindow(Window* imageWindow);
// Rebuilds the window's record from the current selection and repaints.
void ComputeWindowHistogram(Window* window);
// Display > Histogram... on an open window: the full view again, in front.
void ResetHistogramWindow(Window* window);
// Sets the record's plotRect for the window's client area.
void LayoutHistogram(Window* window);
// Draws the chart into the port that is open (window, metafile or printer page).
void DrawHistogram(const HistogramRecord* record);
// The rubber-band zoom from a mouse press at (x, y).
void ZoomHistogram(Window* window, int16_t x, int16_t y);
// File > Save As, Edit > Copy and one printed page.
void SaveHistogramAs(Window* window);
void CopyHistogram(Window* window);
int PrintHistogramPage(Window* window, const Rect* page);

// The record of a histogram window, or nullptr for any other window.
HistogramRecord* GetWindowHistogram(Window* window);

}  // namespace quillet
