// Run-time loading of the camera driver library (see sbig_library.h).
#include "camera/hardware/sbig_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace quillet {

namespace {

// Process-wide: the one driver library the program talks to.
struct LoadedLibrary {
  std::string chosenPath;  // SetSbigLibraryPath's choice, or empty
  std::string loadedPath;
  void* handle = nullptr;
  ParDrvCommandFunction entry = nullptr;
};

LoadedLibrary& Library() {
  static LoadedLibrary library;
  return library;
}

void Unload() {
  LoadedLibrary& library = Library();
  if (library.handle) dlclose(library.handle);
  library.handle = nullptr;
  library.entry = nullptr;
  library.loadedPath.clear();
}

}  // namespace

void SetSbigLibraryPath(const char* path) { Library().chosenPath = path ? path : ""; }

const char* GetSbigLibraryPath() {
  if (!Library().chosenPath.empty()) return Library().chosenPath.c_str();
  const char* variable = std::getenv(kSbigLibraryVariable);
  return variable && *variable ? variable : kDefaultSbigLibraryPath;
}

ParDrvCommandFunction LoadSbigLibrary(char* message, std::size_t capacity) {
  LoadedLibrary& library = Library();
  const std::string path = GetSbigLibraryPath();
  if (library.entry && library.loadedPath == path) return library.entry;
  Unload();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::snprintf(message, capacity,
                  "Can't load the camera driver library \"%s\" (%s). Set %s to the path of the "
                  "library that exports %s.",
                  path.c_str(), dlerror(), kSbigLibraryVariable, kParDrvCommandName);
    return nullptr;
  }
  auto entry = reinterpret_cast<ParDrvCommandFunction>(dlsym(handle, kParDrvCommandName));
  if (!entry) {
    std::snprintf(message, capacity, "The camera driver library \"%s\" does not export %s.", path.c_str(),
                  kParDrvCommandName);
    dlclose(handle);
    return nullptr;
  }
  library.handle = handle;
  library.entry = entry;
  library.loadedPath = path;
  return entry;
}

void* FindSbigLibrarySymbol(const char* name) {
  return Library().handle ? dlsym(Library().handle, name) : nullptr;
}

}  // namespace quillet
