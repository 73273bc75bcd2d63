// Path and stream helpers (see file_paths.h).
#include "base/file_paths.h"

#include <cstring>

namespace quillet {

char* FileTitleOf(const char* path, char* title, std::size_t capacity) {
  if (capacity == 0) return title;
  const char* slash = std::strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  std::size_t length = std::strlen(name);
  if (length >= capacity) length = capacity - 1;
  std::memcpy(title, name, length);
  title[length] = '\0';
  return title;
}

bool ReplaceFileName(char* path, std::size_t capacity, const char* name) {
  char* slash = std::strrchr(path, '/');
  std::size_t keep = slash ? static_cast<std::size_t>(slash - path) + 1 : 0;
  std::size_t length = std::strlen(name);
  if (keep + length + 1 > capacity) return false;
  std::memcpy(path + keep, name, length + 1);
  return true;
}

std::FILE* OpenFileStream(const char* path, const char* mode, const char* /*type*/, const char* /*creator*/) {
  return std::fopen(path, mode);
}

}  // namespace quillet
