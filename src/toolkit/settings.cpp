// The remembered choices; see settings.h.
#include "toolkit/settings.h"

#include <QSettings>
#include <QString>
#include <map>
#include <string>

#include "toolkit/test_harness_hooks.h"
#include "toolkit/toolkit_internal.h"

namespace quillet {

namespace {

// The one QSettings object for the whole run, made on first use as an INI file in the user's
// scope, so every read and write shares it.
QSettings& UserSettings() {
  static QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Quillet", "quillet");
  return settings;
}

}  // namespace

bool ReadSettingText(const char* key, char* buffer, std::size_t capacity) {
  if (!key || !buffer || capacity == 0) return false;
  // While the harness is enabled, only its in-memory map is consulted: a key missing there gives
  // false even if the user's file has it.
  if (std::map<std::string, std::string>* memory = HarnessSettings()) {
    const auto found = memory->find(key);
    if (found == memory->end()) return false;
    CopyTextToBuffer(QString::fromStdString(found->second), buffer, capacity);
    return true;
  }
  const QVariant value = UserSettings().value(QString::fromUtf8(key));
  // A key that was never written gives an invalid QVariant, so the buffer is left as it was.
  if (!value.isValid()) return false;
  CopyTextToBuffer(value.toString(), buffer, capacity);
  return true;
}

void WriteSettingText(const char* key, const char* value) {
  if (!key || !value) return;
  if (std::map<std::string, std::string>* memory = HarnessSettings()) {
    (*memory)[key] = value;
    return;
  }
  UserSettings().setValue(QString::fromUtf8(key), QString::fromUtf8(value));
  // Synced after every write so the value reaches the file at once.
  UserSettings().sync();
}

int ReadSettingNumber(const char* key, int fallback) {
  char text[32];
  if (!ReadSettingText(key, text, sizeof text)) return fallback;
  bool ok = false;
  // Text that is not a whole number, such as "12a", gives the fallback; the text was already cut
  // to 31 characters by the 32-byte buffer.
  const int value = QString::fromUtf8(text).toInt(&ok);
  return ok ? value : fallback;
}

void WriteSettingNumber(const char* key, int value) { WriteSettingText(key, std::to_string(value).c_str()); }

}  // namespace quillet
