// Small helpers on Linux paths and file streams shared by the program and the
// command-line companion: the file title users see in messages and titles,
// replacing the file name of a path, and opening a stream for a document.
#pragma once

#include <cstddef>
#include <cstdio>

namespace quillet {

// Longest file title kept, in characters (a title buffer holds one more for the terminator).
constexpr std::size_t kMaxFileTitle = 255;

// Copies the file title of `path` (the name after the last '/') into `title`,
// which holds `capacity` characters including the terminator; the title is cut
// to fit.  Gives `title`.
char* FileTitleOf(const char* path, char* title, std::size_t capacity = kMaxFileTitle + 1);

// Replaces what follows the last '/' of `path` (the whole text when it has none)
// by `name`, within `capacity` characters including the terminator.  False, with
// `path` unchanged, when the result would not fit.
bool ReplaceFileName(char* path, std::size_t capacity, const char* name);

// Opens a file stream with a C mode text ("rb", "wb", "w" ...).  The four-character
// type and creator codes describe a document on systems with typed files; Linux has
// none, so they only document intent at the call site.
std::FILE* OpenFileStream(const char* path, const char* mode, const char* type = nullptr,
                          const char* creator = nullptr);

}  // namespace quillet
