// Finds the vendor's camera driver library at run time and gives its
// `ParDrvCommand` entry point.
//
// The library is whichever shared library the user names: the path set in the
// program (SetSbigLibraryPath, used by the demonstration), else the environment
// variable QUILLET_SBIG_LIBRARY, else the documented default where the vendor's
// library is installed.  Nothing else is searched: not the working folder, not the
// program's folder.  The project's simulated library exports the same entry
// point and is chosen the same way.
//
// Invariants:
// - At most one library is loaded at a time; it stays loaded until another path
//   is asked for, so an open camera's entry point stays valid.
// - When loading fails, the message names the path looked for and how to choose another.
#pragma once

#include <cstddef>

#include "camera/drivers/sbig/sbig_records.h"

namespace quillet {

constexpr const char* kSbigLibraryVariable = "QUILLET_SBIG_LIBRARY";
constexpr const char* kDefaultSbigLibraryPath = "/usr/local/lib/libsbigpardrv.so";

// The program's own choice of library; null or "" goes back to the environment
// variable and the default.  The text is copied.
void SetSbigLibraryPath(const char* path);
// The path that LoadSbigLibrary will load.
const char* GetSbigLibraryPath();

// The entry point of the library at GetSbigLibraryPath(), loading it if needed;
// null when the library or its entry point is missing, with the reason written
// into `message` (at most `capacity` characters including the terminator).
ParDrvCommandFunction LoadSbigLibrary(char* message, std::size_t capacity);

// Another exported symbol of the loaded library, or null; the tests reach the
// simulated library's protocol record this way.
void* FindSbigLibrarySymbol(const char* name);

}  // namespace quillet
