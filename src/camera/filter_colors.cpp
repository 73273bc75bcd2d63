// Filter positions by colour (see filter_colors.h).
#include "camera/filter_colors.h"

#include <strings.h>

#include <cstdio>

#include "camera/camera.h"
#include "camera/camera_tables.h"

namespace quillet {

namespace {

// No device lists more positions than this; the enumeration stops there.
constexpr int16_t kMostFilterPositions = 64;

struct ColorWord {
  int16_t code;
  const char* word;
};
constexpr ColorWord kColorWords[] = {
    {FILTER_DARK, "dark"}, {FILTER_RED, "red"}, {FILTER_GREEN, "green"}, {FILTER_BLUE, "blue"}};

// Names of a position that say only that it is clear.
constexpr const char* kClearNames[] = {"", "clear", "none"};

}  // namespace

int16_t FindFilterForColor(Camera* camera, int16_t colorCode) {
  if (camera->filterId == kNoFilterId) return colorCode;
  char name[kCameraNameSize];
  int16_t code = 0;
  for (int16_t position = 1; position <= kMostFilterPositions; ++position) {
    if (!GetCameraFilterName(camera, position, &code, name)) return 0;
    if (code == colorCode) return position;
  }
  return 0;
}

int16_t FilterColorAt(Camera* camera, int16_t position) {
  char name[kCameraNameSize];
  int16_t code = 0;
  if (camera->filterId != kNoFilterId && GetCameraFilterName(camera, position, &code, name)) return code;
  return position;
}

bool CanTakeColorImage(Camera* camera) {
  return FindFilterForColor(camera, FILTER_RED) && FindFilterForColor(camera, FILTER_GREEN) &&
         FindFilterForColor(camera, FILTER_BLUE);
}

void DescribeFilter(Camera* camera, int16_t position, char* word, std::size_t capacity) {
  char name[kCameraNameSize] = "";
  int16_t code = position;
  if (camera->filterId == kNoFilterId || !GetCameraFilterName(camera, position, &code, name)) {
    code = position;
    name[0] = '\0';
  }
  for (const ColorWord& color : kColorWords) {
    if (color.code == code) {
      std::snprintf(word, capacity, "%s", color.word);
      return;
    }
  }
  for (const char* clear : kClearNames) {
    if (strcasecmp(name, clear) == 0) {
      std::snprintf(word, capacity, "clear");
      return;
    }
  }
  std::snprintf(word, capacity, "%s", name);
}

}  // namespace quillet
