// Where the toolkit's modal questions consult the test harness.  Each hook
// answers false when no test drives the program, and the real question is asked.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "toolkit/toolkit.h"

namespace quillet {

// Runs the script queued for a modal dialog just opened (or cancels it when
// none matches).  Does nothing outside tests.
void RunScriptedDialog(Window* dialog);
bool TakeScriptedAlert(int icon, int buttons, const char* text, int* answer);
// `path` is nullptr for Cancel.
bool TakeScriptedFileDialog(bool save, const char** path, int* filterIndex);
struct ScriptedPrinter {
  bool confirm;
  int16_t firstPage, lastPage, copies;
  const char* pdfPath;
};
bool TakeScriptedPrinter(bool pageSetup, ScriptedPrinter* answer);
// The remembered settings while a test drives the program (kept in memory,
// emptied by ClearScripts); nullptr outside tests.
std::map<std::string, std::string>* HarnessSettings();

}  // namespace quillet
