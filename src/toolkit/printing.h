// Printing: the print and page setup dialogs on one set of print settings
// kept for the run, and a print job whose pages are drawn through the drawing
// port with one logical unit per screen pixel, so that screen drawing code
// prints at its on-screen size.
//
// A job: ChoosePrinter; BeginPrinting; GetPrintPageRect; for each page
// BeginPrintPage, drawing, EndPrintPage (stop when it answers 0); EndPrinting.
// While a job runs the main window takes no input and the "Now printing..." box
// offers Cancel; after Cancel, EndPrintPage and EndPrinting answer 0 and the
// document is abandoned, not finished.
#pragma once

#include <cstdint>

#include "toolkit/toolkit.h"

namespace quillet {

// Runs the print dialog with the page range and copies given; on confirmation
// stores the user's range and copies back and answers nonzero.
int ChoosePrinter(int16_t* firstPage, int16_t* lastPage, int16_t* copies);
// The page setup dialog on the same settings; nonzero when confirmed.
int RunPageSetup();

int BeginPrinting(const char* documentName);
int BeginPrintPage();
int EndPrintPage();
Rect* GetPrintPageRect(Rect* rect);
int EndPrinting();

// The "Now printing..." box while a job runs, else nullptr (tests press its Cancel).
Window* GetPrintCancelBox();

}  // namespace quillet
