// The program's string table: messages addressed by number (256 to 511).
//
// Plain data, usable without the user interface, so that the command-line
// companion reports file errors with the same texts as the program.
#pragma once

namespace quillet {

// String-table numbers the program refers to by name.
enum StringId : int {
  STR_NO_MEMORY = 300,
  STR_CANT_OPEN_FILE = 301,
  STR_CANT_READ_FILE = 302,
  STR_CANT_WRITE_FILE = 303,
};

// The text of string `id`, or nullptr when the table has no such string.
const char* FindStringResource(int id);

}  // namespace quillet
