// Data file lookup (see data_files.h).
#include "base/data_files.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace quillet {

#ifndef QUILLET_DATA_FROM_PROGRAM
#define QUILLET_DATA_FROM_PROGRAM "../share/quillet"
#endif
const char* const kDataFolderFromProgram = QUILLET_DATA_FROM_PROGRAM;

namespace {

bool IsRegularFile(const std::filesystem::path& candidate) {
  std::error_code error;
  return std::filesystem::is_regular_file(candidate, error);
}

bool CopyFound(const std::string& found, char* path, std::size_t capacity) {
  if (found.size() + 1 > capacity) return false;
  std::memcpy(path, found.c_str(), found.size() + 1);
  return true;
}

}  // namespace

bool FindDataFileFrom(const char* name, const char* programPath, char* path, std::size_t capacity) {
  if (capacity > 0) path[0] = '\0';
  if (IsRegularFile(name)) return CopyFound(name, path, capacity);
  if (!programPath || !*programPath) return false;
  const std::filesystem::path programFolder = std::filesystem::path(programPath).parent_path();
  for (const std::filesystem::path& candidate :
       {programFolder / name, programFolder / kDataFolderFromProgram / name}) {
    if (IsRegularFile(candidate)) return CopyFound(candidate.lexically_normal().string(), path, capacity);
  }
  return false;
}

bool FindDataFile(const char* name, char* path, std::size_t capacity) {
  // Linux names the running program's file here, whatever folder it was started from.
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return FindDataFileFrom(name, error ? nullptr : program.c_str(), path, capacity);
}

}  // namespace quillet
