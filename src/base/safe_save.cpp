// The safe document write; see safe_save.h.
//
// The new file gets the permissions the target had (or those a plainly created
// file would get), so replacing a file doesn't change who may read it.  A path
// that names a symbolic link replaces the file the link points to, keeping the
// link.
#include "base/safe_save.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/memory.h"

namespace quillet {
namespace {

constexpr const char* kTemporarySuffix = ".quillet-XXXXXX";

// The permissions a new file would be created with under the present umask.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

void ReleaseSafeSave(SafeSave* save) {
  FreeMemory(save->target);
  FreeMemory(save->temporary);
  *save = SafeSave{};
}

// Writes to the target itself instead of a temporary file beside it.
bool BeginInPlaceSave(SafeSave* save) {
  FreeMemory(save->temporary);
  save->temporary = nullptr;
  save->stream = std::fopen(save->target, "wb");
  if (save->stream) return true;
  ReleaseSafeSave(save);
  return false;
}

}  // namespace

bool BeginSafeSave(const char* path, SafeSave* save) {
  *save = SafeSave{};
  if (!path || !*path) return false;
  char resolved[PATH_MAX];
  struct stat existing;
  const bool exists = stat(path, &existing) == 0;
  // Renaming over a file needs only the folder's permission; the file's own
  // (checked for this process's effective user, as opening it would be) must
  // not be overruled.
  if (exists && faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0) return false;
  save->target = CopyString(exists && realpath(path, resolved) ? resolved : path);
  if (!save->target) return false;
  // A device or a pipe is written as it is: there is no file to keep, and a
  // renamed file must never take its place.
  if (exists && !S_ISREG(existing.st_mode)) return BeginInPlaceSave(save);
  const std::size_t length = std::strlen(save->target) + std::strlen(kTemporarySuffix);
  save->temporary = static_cast<char*>(AllocateMemory(length + 1));
  if (!save->temporary) {
    ReleaseSafeSave(save);
    return false;
  }
  std::strcpy(save->temporary, save->target);
  std::strcat(save->temporary, kTemporarySuffix);
  const int descriptor = mkstemp(save->temporary);
  if (descriptor < 0) {
    const bool folderRefuses = errno == EACCES || errno == EPERM;
    if (exists && folderRefuses) return BeginInPlaceSave(save);
    ReleaseSafeSave(save);
    return false;
  }
  fchmod(descriptor, exists ? existing.st_mode & 07777 : NewFileMode());
  save->stream = fdopen(descriptor, "wb");
  if (!save->stream) {
    close(descriptor);
    unlink(save->temporary);
    ReleaseSafeSave(save);
    return false;
  }
  return true;
}

bool FinishSafeSave(SafeSave* save, bool written) {
  if (!save->stream) {
    ReleaseSafeSave(save);
    return false;
  }
  bool ok = written && std::fflush(save->stream) == 0 && !std::ferror(save->stream) &&
            fsync(fileno(save->stream)) == 0;
  ok = std::fclose(save->stream) == 0 && ok;
  save->stream = nullptr;
  if (save->temporary) {
    if (ok) ok = std::rename(save->temporary, save->target) == 0;
    if (!ok) unlink(save->temporary);
  }
  ReleaseSafeSave(save);
  return ok;
}

}  // namespace quillet
