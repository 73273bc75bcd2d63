// Writing a document without ever losing the file it replaces: the bytes go to
// a new file beside the target, which takes the target's name only once every
// byte has reached the disk.  If anything fails, the target is as it was and the
// new file is removed, so no partial file remains either.
//
// The target's own protection still holds: a file the user may not write is
// refused, as writing it in place would be.  A folder that takes no new files
// still lets its writable files be rewritten: the document is then written in
// place, and a failure there leaves the file as far as it was written.  That is
// the only case of writing in place besides devices and pipes (/dev/stdout),
// which are written as they are: a full disk, a quota or an I/O error fails the
// save and keeps the file.
#pragma once

#include <cstdio>

namespace quillet {

struct SafeSave {
  char* target;     // owned copy of the path the document ends up at (links resolved)
  char* temporary;  // owned path of the file being written beside it; nullptr
                    // when writing the target in place
  std::FILE* stream;
};

// Creates the temporary file beside `path` (or, in a folder that refuses new
// files, opens an existing `path` itself) and opens `save->stream` on it for
// writing.  False (nothing created or changed) when the target may not be
// written, the folder can't take a new file it needs, or memory runs out.
bool BeginSafeSave(const char* path, SafeSave* save);
// Closes the stream.  With `written` and every byte safely on disk, the
// temporary file replaces the target; otherwise it is removed.  True when the
// target now holds the new document.  Frees what BeginSafeSave allocated.
bool FinishSafeSave(SafeSave* save, bool written);

}  // namespace quillet
