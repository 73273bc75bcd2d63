// Choices the program remembers from one run to the next: short texts and
// numbers under fixed keys, kept in the user's configuration folder
// (~/.config/Quillet/quillet.conf).
//
// Invariants: a key never read before gives the caller's fallback; once a test
// drives the program (test_harness.h), settings live in memory only and start
// empty again with ClearScripts, so no test depends on another's or on the
// user's file.
#pragma once

#include <cstddef>

namespace quillet {

// The text stored under `key` into `buffer` (cut to capacity - 1 characters);
// false, with the buffer untouched, when nothing is stored.
bool ReadSettingText(const char* key, char* buffer, std::size_t capacity);
void WriteSettingText(const char* key, const char* value);
// A whole number stored under `key`, or `fallback`.
int ReadSettingNumber(const char* key, int fallback);
void WriteSettingNumber(const char* key, int value);

}  // namespace quillet
