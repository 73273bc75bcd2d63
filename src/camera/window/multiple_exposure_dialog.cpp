// The Multiple Exposure Setup dialog (template 211): how many exposures, whether
// they are summed into one image or saved as separate files, the name and format
// of those files, and whether the run waits for a settled sensor temperature.  The dialog works on copies and hands them to the Camera
// only on OK, so Cancel leaves the Camera exactly as it was.
#include <cstdlib>
#include <cstring>

#include "base/file_paths.h"
#include "base/memory.h"
#include "camera/camera.h"
#include "camera/window/camera_control_pages.h"
#include "image/image.h"
#include "resources/dialog_templates.h"
#include "resources/string_table.h"
#include "toolkit/dialogs.h"
#include "toolkit/file_dialogs.h"

namespace quillet {

namespace {

constexpr int16_t kOkItem = 1;
constexpr int16_t kCancelItem = 2;
constexpr int16_t kCountItem = 4;
constexpr int16_t kCombineItem = 5;
constexpr int16_t kSeparateItem = 6;
constexpr int16_t kBrowseItem = 7;
constexpr int16_t kFileNameItem = 8;
constexpr int16_t kWaitForTemperatureItem = 9;
constexpr const char* kCountRefused =
    "The number of exposures must be a whole number from 1 to 32767.";

struct MultipleSetup {
  Camera* camera;
  char pattern[kCameraNameSize];
  char* path;  // owned
  int16_t format;
};

// The exposure count typed in item 4, or 0 when it isn't a count of 1 or more.
int16_t TypedCount(Window* dialog) {
  char text[256];
  GetItemText(dialog, kCountItem, text);
  char* end = nullptr;
  const long count = std::strtol(text, &end, 10);
  while (end && (*end == ' ' || *end == '\t')) ++end;
  if (end == text || !end || *end != '\0' || count < 1 || count > INT16_MAX) return 0;
  return static_cast<int16_t>(count);
}

void Browse(Window* dialog, MultipleSetup* setup) {
  char title[256], filters[256], name[256];
  std::strncpy(name, setup->pattern, sizeof name - 1);
  name[sizeof name - 1] = '\0';
  int16_t filter = SaveFilterOfFormat(setup->format);
  char* path = SaveFileDialog(LoadStringResource(STR_SAVE_AS_TITLE, title),
                              LoadStringResource(STR_SAVE_AS_FILTERS, filters), name, &filter);
  if (!path) return;
  FreeMemory(setup->path);
  setup->path = path;
  FileTitleOf(path, setup->pattern, sizeof setup->pattern);
  SetItemText(dialog, kFileNameItem, setup->pattern);
  setup->format = FormatOfSaveFilter(filter, setup->format);
}

bool Accept(Window* dialog, MultipleSetup* setup) {
  const int16_t count = TypedCount(dialog);
  if (count < 1) {
    // An empty plan would start nothing and report it as a memory failure.
    ShowAlert(ALERT_WARNING, ALERT_OK, kCountRefused);
    return false;
  }
  Camera* camera = setup->camera;
  SetCameraExposureMode(camera, GetSelectedRadioItem(dialog, kCombineItem, kSeparateItem) == kCombineItem
                                    ? EXPOSURE_MULTIPLE_COMBINED
                                    : EXPOSURE_MULTIPLE_FILES);
  SetCameraExposureCount(camera, count);
  camera->waitForTemperature = GetItemValue(dialog, kWaitForTemperatureItem) ? 1 : 0;
  SetCameraSaveFormat(camera, setup->format);
  SetCameraFileNamePattern(camera, setup->pattern);
  if (!SetCameraSavePath(camera, setup->path)) ShowAlert(ALERT_WARNING, ALERT_OK, FindStringResource(STR_NO_MEMORY));
  return true;
}

void CreateDialog(Window* dialog, MultipleSetup* setup) {
  const Camera* camera = setup->camera;
  SetItemNumber(dialog, kCountItem, "%.0f", camera->exposureCount);
  CheckRadioItem(dialog, kCombineItem, kSeparateItem,
                 camera->exposureMode == EXPOSURE_MULTIPLE_COMBINED ? kCombineItem : kSeparateItem);
  SetItemText(dialog, kFileNameItem, setup->pattern);
  // Waiting needs a sensor that regulates.
  SetItemValue(dialog, kWaitForTemperatureItem, camera->waitForTemperature == 1 ? 1 : 0);
  EnableItem(dialog, kWaitForTemperatureItem, CameraHasRegulation(const_cast<Camera*>(camera)));
}

int32_t MultipleExposureCallback(int16_t event, Window* dialog, int32_t p1, int32_t p2) {
  auto* setup = static_cast<MultipleSetup*>(GetWindowData(dialog));
  if (!setup) return 1;
  if (event == EVT_CREATE) {
    CreateDialog(dialog, setup);
  } else if (event == EVT_ITEM) {
    switch (p1) {
      case kCombineItem:
      case kSeparateItem: CheckRadioItem(dialog, kCombineItem, kSeparateItem, static_cast<int16_t>(p1)); break;
      case kBrowseItem: Browse(dialog, setup); break;
      case kWaitForTemperatureItem:
        SetItemValue(dialog, kWaitForTemperatureItem, GetItemValue(dialog, kWaitForTemperatureItem) ? 0 : 1);
        break;
      case kOkItem:
        if (Accept(dialog, setup)) EndModalDialog(1);
        break;
      case kCancelItem: EndModalDialog(2); break;
      default: break;
    }
  }
  return 1;
}

}  // namespace

int32_t RunMultipleExposureDialog(Camera* camera) {
  MultipleSetup* setup = AllocateRecord<MultipleSetup>();
  if (!setup) {
    ShowAlert(ALERT_WARNING, ALERT_OK, FindStringResource(STR_NO_MEMORY));
    return 2;
  }
  setup->camera = camera;
  std::strncpy(setup->pattern, GetCameraFileNamePattern(camera), sizeof setup->pattern - 1);
  setup->format = GetCameraSaveFormat(camera);
  // Without a Browse the path stays none, so that the files go into the working
  // folder under the pattern rather than replacing the folder's last component.
  // A path is copied whole: OK hands the copy back, and a cut one would name
  // another folder.
  if (const char* path = GetCameraSavePath(camera)) {
    const std::size_t size = std::strlen(path) + 1;
    setup->path = static_cast<char*>(AllocateMemory(size));
    if (!setup->path) {
      FreeMemory(setup);
      ShowAlert(ALERT_WARNING, ALERT_OK, FindStringResource(STR_NO_MEMORY));
      return 2;
    }
    std::memcpy(setup->path, path, size);
  }
  const int32_t result = RunModalDialog(DLG_MULTIPLE_EXPOSURE, setup, &MultipleExposureCallback);
  FreeMemory(setup->path);
  FreeMemory(setup);
  return result == 1 ? 1 : 2;
}

}  // namespace quillet
