// Finding the program's own data files (the demonstration camera's picture)
// wherever the program was started from.
//
// A file is looked for, in this order:
//   1. in the working folder, so that a user's own copy always wins;
//   2. in the folder that holds the running program (an unpacked tree, or the
//      build folder's layout);
//   3. in the installed data folder, found from the program's folder through the
//      relative path kDataFolderFromProgram ("../share/quillet" for a standard
//      prefix), so that an installed tree still works after it is moved.
// The first candidate that exists as a regular file is the one used.
#pragma once

#include <cstddef>

namespace quillet {

// The installed data folder relative to the folder holding the installed program.
extern const char* const kDataFolderFromProgram;

// Copies into `path` (`capacity` characters with the terminator) where `name`
// was found, looking beside `programPath` (the running program's full path, or
// none) after the working folder.  False, with `path` empty when it holds
// anything, when no candidate exists or the found path would not fit.
bool FindDataFileFrom(const char* name, const char* programPath, char* path, std::size_t capacity);

// As above for the running program, whose path the system reports.
bool FindDataFile(const char* name, char* path, std::size_t capacity);

}  // namespace quillet
