// The text prompt, message boxes and string-table messages.
//
// Messages come from the string table, whose texts are the program's own
// format strings; arguments are only ever substituted into them, never used
// as formats.  Every message is cut at 255 characters.
#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "resources/dialog_templates.h"
#include "resources/string_table.h"
#include "toolkit/dialogs.h"
#include "toolkit/dialogs_qt.h"
#include "toolkit/test_harness_hooks.h"
#include "toolkit/toolkit_internal.h"

namespace quillet {

namespace {

constexpr std::size_t kMessageCapacity = 256;
// Room beside a caption for the title bar's icon and buttons, in pixels.
constexpr int kCaptionButtonsWidth = 120;

struct Prompt {
  const char* text;
  char* buffer;
};

int32_t AskTextCallback(int16_t event, Window* dialog, int32_t item, int32_t code) {
  auto* prompt = static_cast<Prompt*>(GetWindowData(dialog));
  if (event == EVT_CREATE) {
    char title[256] = "";
    if (Window* main = GetMainWindow()) GetWindowTitle(main, title);
    SetWindowTitle(dialog, title);
    SetItemText(dialog, 3, prompt->text);
    SetItemText(dialog, 4, prompt->buffer);
    FocusControl(GetItemControl(dialog, 4));
  } else if (event == EVT_ITEM && code == ITEM_CLICKED) {
    if (item == 1) {
      char typed[kMessageCapacity];
      GetItemText(dialog, 4, typed);
      std::memcpy(prompt->buffer, typed, std::strlen(typed) + 1);
      EndModalDialog(1);
    } else if (item == 2) {
      EndModalDialog(0);
    }
  }
  return 1;
}

// Cuts a formatted message that vsnprintf truncated back to a whole UTF-8 character.
void EndAtCharacter(char* text) {
  std::size_t n = std::strlen(text);
  std::size_t start = n;
  while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
  if (start == 0) return;
  unsigned char lead = static_cast<unsigned char>(text[start - 1]);
  std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (lead >= 0xC0 && n - (start - 1) < need) text[start - 1] = '\0';
}

}  // namespace

int AskText(const char* prompt, char* buffer) {
  if (buffer == nullptr) return 0;
  Prompt state{prompt != nullptr ? prompt : "", buffer};
  return RunModalDialog(DLG_ASKBOX, &state, AskTextCallback) == 1 ? 1 : 0;
}

int ShowAlert(int icon, int buttons, const char* text) {
  int scripted = 0;
  if (TakeScriptedAlert(icon, buttons, text, &scripted)) return scripted;

  QMessageBox::Icon kind = icon == 1 ? QMessageBox::Information
                           : icon == 2 ? QMessageBox::Warning
                           : icon == 3 ? QMessageBox::Critical
                                       : QMessageBox::NoIcon;
  QMessageBox::StandardButtons set = buttons == 2   ? QMessageBox::Ok | QMessageBox::Cancel
                                     : buttons == 3 ? QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel
                                                    : QMessageBox::StandardButtons(QMessageBox::Ok);
  char caption[64] = "";
  if (Window* main = GetMainWindow()) {
    char title[256];
    GetWindowTitle(main, title);
    CopyTextToBuffer(QString::fromUtf8(title), caption, sizeof caption);
  }
  QMessageBox box(kind, QString::fromUtf8(caption), QString::fromUtf8(text != nullptr ? text : ""), set,
                  QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  // A message box is only as wide as its text, and the window manager would cut
  // the caption to fit it: the box is made wide enough for the whole caption.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    const int width = QFontMetrics(QApplication::font("QWorkspaceTitleBar")).horizontalAdvance(box.windowTitle());
    grid->addItem(new QSpacerItem(width + kCaptionButtonsWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  box.exec();
  switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok:
    case QMessageBox::Yes: return 1;
    case QMessageBox::No: return 3;
    case QMessageBox::Cancel: return 2;
    default: return buttons == 2 || buttons == 3 ? 2 : 1;  // closed with Escape or the close box
  }
}

char* LoadStringResource(int number, char* buffer) {
  const char* text = FindStringResource(number);
  if (text == nullptr || buffer == nullptr) return nullptr;
  std::snprintf(buffer, kMessageCapacity, "%s", text);
  EndAtCharacter(buffer);
  return buffer;
}

int ShowStringAlert(int buttons, int number, ...) {
  char format[kMessageCapacity];
  if (LoadStringResource(number, format) == nullptr) return 0;
  char message[kMessageCapacity];
  va_list arguments;
  va_start(arguments, number);
  std::vsnprintf(message, sizeof message, format, arguments);
  va_end(arguments);
  EndAtCharacter(message);
  return ShowAlert(ALERT_INFORMATION, buttons, message);
}

}  // namespace quillet
