// Answering the program's modal questions in tests.
//
// Tests queue scripted answers before they run the code that asks; each modal
// dialog, alert, text prompt, file dialog or print dialog that opens takes the
// answer at the front of the queue, which must be of its kind.  Once a test
// has called EnableTestHarness (or queued anything), nothing modal ever waits
// for a person: a question without a matching answer is counted
// (CountUnscriptedQuestions) and answered Cancel.
//
//   EnableTestHarness(true);
//   ScriptAlert(ALERT_ANSWER_NO);                 // "Save changes ...?" -> No
//   ScriptPrompt("12.5");                         // AskText gets "12.5" and OK
//   ScriptDialog([](Window* d) {                  // a dialog: act as the user
//     TypeItemText(d, 4, "3");
//     ClickItem(d, 1);                            // its callback ends it
//   });
//   ScriptSaveFile("/tmp/out.fit", 1);            // Save As: path and filter 1
//   ... run the command ...
//   EXPECT_EQ(CountPendingScripts(), 0);
//   EXPECT_STREQ(LastAlertText(), "...");
//
// A dialog script runs once the dialog is open and shown, inside its modal
// loop; it acts synchronously through the user actions (user_actions.h), whose events
// reach the dialog's callback at once.  Opening another modal dialog from it
// takes the next script in the queue.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/toolkit.h"
#include "toolkit/user_actions.h"  // what scripts do in dialogs

namespace quillet {

using DialogScript = std::function<void(Window* dialog)>;

void EnableTestHarness(bool on);
void ClearScripts();  // also clears what was recorded
int CountPendingScripts();
// Questions that found no matching answer and were answered Cancel.
int CountUnscriptedQuestions();

// The next modal dialog (RunModalDialog, including the text prompt).
void ScriptDialog(DialogScript script);
// The next text prompt: types `text` and presses OK; nullptr presses Cancel.
void ScriptPrompt(const char* text);
// The next message box answers 1 (OK or Yes), 2 (Cancel) or 3 (No).
void ScriptAlert(int answer);
// The next open or save file dialog chooses `path` (nullptr: Cancel) with that
// filter (0 keeps the dialog's); an open dialog that takes several files takes
// `path` as paths one a line.
void ScriptOpenFile(const char* path, int filterIndex = 0);
void ScriptSaveFile(const char* path, int filterIndex = 0);
// The next print dialog: confirmed or not, the pages and copies the user
// chose, and the PDF file the printer writes (nullptr: the dialog's printer).
void ScriptPrinter(bool confirm, int16_t firstPage, int16_t lastPage, int16_t copies, const char* pdfPath);
// The next page setup dialog.
void ScriptPageSetup(bool confirm);

// What the last scripted question showed.
const char* LastAlertText();
// The texts of every alert shown since the scripts were last cleared, in order.
std::vector<std::string> ShownAlertTexts();
int LastAlertIcon();
int LastAlertButtons();
const char* LastPromptText();
int16_t LastDialogTemplate();

}  // namespace quillet
