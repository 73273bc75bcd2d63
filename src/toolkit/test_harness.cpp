// The test harness's queue of scripted answers, and the hooks through which
// the toolkit's modal questions take them.
#include "toolkit/test_harness.h"

#include <QAbstractButton>
#include <QLabel>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "toolkit/controls_qt.h"
#include "toolkit/dialogs_qt.h"
#include "toolkit/test_harness_hooks.h"
#include "toolkit/toolkit_internal.h"

namespace quillet {

namespace {

// A queued answer fits only a question of the same kind; TakeFront compares this.
enum ScriptKind { SCRIPT_DIALOG, SCRIPT_ALERT, SCRIPT_OPEN_FILE, SCRIPT_SAVE_FILE, SCRIPT_PRINTER, SCRIPT_PAGE_SETUP };

// One queued answer. Which fields matter depends on the kind: the dialog function, answer as an
// alert's button or a file dialog's filter index, path as a file or PDF path, printer for print
// and page setup.
struct Script {
  ScriptKind kind = SCRIPT_DIALOG;
  DialogScript dialog;
  int answer = 0;
  bool hasPath = false;
  std::string path;
  ScriptedPrinter printer{};
};

// All harness state. Besides the queue it holds what the last questions showed, and, while
// enabled, the settings that replace the user's file.
struct Harness {
  bool enabled = false;
  std::deque<Script> queue;
  int unscripted = 0;
  std::string alertText;
  std::vector<std::string> alertTexts;  // every alert since the scripts were cleared
  int alertIcon = 0;
  int alertButtons = 0;
  std::string promptText;
  int16_t dialogTemplate = 0;
  // answeredPath and printerPath own the text whose c_str() pointers are handed out. A pointer
  // stays valid until the next answer of its kind or ClearScripts.
  std::string answeredPath;  // keeps the path handed out alive
  std::string printerPath;
  std::map<std::string, std::string> settings;
};

Harness& TheHarness() {
  static Harness harness;
  return harness;
}

// Queuing any script turns the harness on, so no later question waits for a person.
void Queue(Script script) {
  TheHarness().enabled = true;
  TheHarness().queue.push_back(std::move(script));
}

// The front script when it is of `kind`; otherwise the question is unscripted.
bool TakeFront(ScriptKind kind, Script* script) {
  Harness& h = TheHarness();
  // Only the front is checked. With the queue [alert, dialog] and a dialog opening, nothing is
  // taken: both scripts stay queued, the count goes to 1, and the dialog gets the unscripted
  // answer.
  if (!h.queue.empty() && h.queue.front().kind == kind) {
    *script = std::move(h.queue.front());
    h.queue.pop_front();
    return true;
  }
  ++h.unscripted;
  return false;
}

QWidget* Item(Window* dialog, int16_t item) { return FindItemWidget(PlatformWidget(dialog), item); }

}  // namespace

void EnableTestHarness(bool on) { TheHarness().enabled = on; }

void ClearScripts() {
  // Everything is reset (queue, records, in-memory settings) except the enabled flag, so a cleared
  // test stays harnessed.
  bool enabled = TheHarness().enabled;
  TheHarness() = Harness{};
  TheHarness().enabled = enabled;
}

std::map<std::string, std::string>* HarnessSettings() {
  // nullptr while disabled, which sends settings to the user's file.
  return TheHarness().enabled ? &TheHarness().settings : nullptr;
}

int CountPendingScripts() { return static_cast<int>(TheHarness().queue.size()); }
int CountUnscriptedQuestions() { return TheHarness().unscripted; }

void ScriptDialog(DialogScript script) {
  Script entry;
  entry.dialog = std::move(script);
  Queue(std::move(entry));
}

void ScriptPrompt(const char* text) {
  if (text == nullptr) {
    // In the prompt, item 2 is Cancel, item 4 the text field and item 1 OK.
    ScriptDialog([](Window* d) { ClickItem(d, 2); });
    return;
  }
  std::string typed = text;
  ScriptDialog([typed](Window* d) {
    TypeItemText(d, 4, typed.c_str());
    ClickItem(d, 1);
  });
}

void ScriptAlert(int answer) {
  Script script;
  script.kind = SCRIPT_ALERT;
  script.answer = answer;
  Queue(std::move(script));
}

// The answer field is reused for the filter index.
static void QueueFile(ScriptKind kind, const char* path, int filterIndex) {
  Script script;
  script.kind = kind;
  script.hasPath = path != nullptr;
  if (path != nullptr) script.path = path;
  script.answer = filterIndex;
  Queue(std::move(script));
}

void ScriptOpenFile(const char* path, int filterIndex) { QueueFile(SCRIPT_OPEN_FILE, path, filterIndex); }
void ScriptSaveFile(const char* path, int filterIndex) { QueueFile(SCRIPT_SAVE_FILE, path, filterIndex); }

void ScriptPrinter(bool confirm, int16_t firstPage, int16_t lastPage, int16_t copies, const char* pdfPath) {
  Script script;
  script.kind = SCRIPT_PRINTER;
  // pdfPath stays null here; the path lives in script.path and is pointed to only when taken, from
  // storage the harness owns.
  script.printer = ScriptedPrinter{confirm, firstPage, lastPage, copies, nullptr};
  script.hasPath = pdfPath != nullptr;
  if (pdfPath != nullptr) script.path = pdfPath;
  Queue(std::move(script));
}

void ScriptPageSetup(bool confirm) {
  Script script;
  script.kind = SCRIPT_PAGE_SETUP;
  script.printer.confirm = confirm;
  Queue(std::move(script));
}

const char* LastAlertText() { return TheHarness().alertText.c_str(); }
std::vector<std::string> ShownAlertTexts() { return TheHarness().alertTexts; }
int LastAlertIcon() { return TheHarness().alertIcon; }
int LastAlertButtons() { return TheHarness().alertButtons; }
const char* LastPromptText() { return TheHarness().promptText.c_str(); }
int16_t LastDialogTemplate() { return TheHarness().dialogTemplate; }

// ---- Hooks -------------------------------------------------------------------------

void RunScriptedDialog(Window* dialog) {
  Harness& h = TheHarness();
  if (!h.enabled) return;
  // The template is recorded before any script runs, scripted or not.
  h.dialogTemplate = dialog->kind;
  // For the text prompt, the label in item 3 is kept as the last prompt text, cut to 255
  // characters.
  if (dialog->kind == DLG_ASKBOX) {
    char prompt[256];
    if (auto* label = qobject_cast<QLabel*>(Item(dialog, 3))) {
      CopyTextToBuffer(label->text(), prompt, sizeof prompt);
      h.promptText = prompt;
    }
  }
  Script script;
  if (TakeFront(SCRIPT_DIALOG, &script)) {
    script.dialog(dialog);
    return;
  }
  // Unscripted: Cancel, as a user closing the box would.
  if (qobject_cast<QAbstractButton*>(Item(dialog, 2)) != nullptr)
    ClickItem(dialog, 2);
  else
    EndModalDialog(0);
}

bool TakeScriptedAlert(int icon, int buttons, const char* text, int* answer) {
  Harness& h = TheHarness();
  if (!h.enabled) return false;
  h.alertText = text != nullptr ? text : "";
  h.alertTexts.push_back(h.alertText);
  h.alertIcon = icon;
  h.alertButtons = buttons;
  Script script;
  // Unscripted, buttons 2 or 3 answer 2 and any other value answers 1, so an OK-only box (1) is
  // answered 1.
  if (TakeFront(SCRIPT_ALERT, &script))
    *answer = script.answer;
  else
    *answer = buttons == 2 || buttons == 3 ? 2 : 1;  // Cancel where offered
  return true;
}

bool TakeScriptedFileDialog(bool save, const char** path, int* filterIndex) {
  Harness& h = TheHarness();
  if (!h.enabled) return false;
  Script script;
  *path = nullptr;
  if (TakeFront(save ? SCRIPT_SAVE_FILE : SCRIPT_OPEN_FILE, &script) && script.hasPath) {
    h.answeredPath = script.path;
    *path = h.answeredPath.c_str();
    if (script.answer > 0) *filterIndex = script.answer;
  }
  return true;
}

bool TakeScriptedPrinter(bool pageSetup, ScriptedPrinter* answer) {
  Harness& h = TheHarness();
  if (!h.enabled) return false;
  Script script;
  *answer = ScriptedPrinter{false, 0, 0, 0, nullptr};
  if (TakeFront(pageSetup ? SCRIPT_PAGE_SETUP : SCRIPT_PRINTER, &script)) {
    *answer = script.printer;
    if (script.hasPath) {
      h.printerPath = script.path;
      answer->pdfPath = h.printerPath.c_str();
    }
  }
  return true;
}

}  // namespace quillet
