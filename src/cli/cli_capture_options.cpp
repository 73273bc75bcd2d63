// Options and cameras of quillet-cli capture (see cli_capture_options.h).
#include "cli/cli_capture_options.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "camera/camera.h"
#include "camera/camera_tables.h"
#include "cli/cli_commands.h"

namespace quillet {

namespace {

constexpr int16_t kNoFilterRow = 1;
constexpr int16_t kCfw8Row = 3;
constexpr int16_t kPixCelColorRow = 5;
constexpr int16_t kFirstParallelPort = 10;

// Every row of the camera table, by a name that is easy to type.  The vendor
// cameras load the driver library named by QUILLET_SBIG_LIBRARY (the simulated
// one works too).
constexpr CaptureCamera kCaptureCameras[] = {
    {"demo", "Demo Interface Only", kCfw8Row, kFirstParallelPort, nullptr},
    {"st7", "SBIG ST-7 Imaging Camera", kCfw8Row, kFirstParallelPort, nullptr},
    {"st7-tracking", "SBIG ST-7 Tracking Camera", kCfw8Row, kFirstParallelPort, nullptr},
    {"st8", "SBIG ST-8 Imaging Camera", kCfw8Row, kFirstParallelPort, nullptr},
    {"st8-tracking", "SBIG ST-8 Tracking Camera", kCfw8Row, kFirstParallelPort, nullptr},
    {"st5c", "SBIG ST-5C", kCfw8Row, kFirstParallelPort, nullptr},
    {"st237", "SBIG ST-237", kCfw8Row, kFirstParallelPort, nullptr},
    {"pixcel255", "Celestron PixCel 255", kPixCelColorRow, kFirstParallelPort, nullptr},
    {"pixcel237", "Celestron PixCel 237", kPixCelColorRow, kFirstParallelPort, nullptr},
    {"cookbook", "Cookbook 245", kNoFilterRow, kFirstParallelPort, nullptr},
    {"cookbook-sim", "Cookbook 245 (simulated)", kNoFilterRow, kFirstParallelPort, nullptr},
};

bool ParseFinite(const char* text, float* value) { return ParseRealNumber(text, value) && std::isfinite(*value); }

bool SetCamera(CaptureSettings* s, const char* value) {
  s->camera = value;
  return true;
}
bool SetMode(CaptureSettings* s, const char* value) { return ParseWholeNumber(value, 1, INT16_MAX, &s->readoutMode); }
bool SetLength(CaptureSettings* s, const char* value) {
  return ParseFinite(value, &s->length) && s->length > 0.0f && s->length <= kLongestExposureSeconds;
}
bool SetCount(CaptureSettings* s, const char* value) { return ParseWholeNumber(value, 1, INT16_MAX, &s->count); }
bool SetDark(CaptureSettings* s, const char*) {
  s->dark = true;
  return true;
}
bool SetFilter(CaptureSettings* s, const char* value) { return ParseWholeNumber(value, FILTER_CLEAR, FILTER_BLUE, &s->filter); }
bool SetTemperature(CaptureSettings* s, const char* value) {
  s->hasTemperature = true;
  return ParseFinite(value, &s->temperature);
}

struct CaptureOption {
  const char* name;
  bool takesValue;
  bool (*apply)(CaptureSettings* settings, const char* value);
};

// Options of one camera family go at the end, with their fields in CaptureSettings.
constexpr CaptureOption kCaptureOptions[] = {
    {"--camera", true, SetCamera}, {"--mode", true, SetMode},     {"--length", true, SetLength},
    {"--count", true, SetCount},   {"--dark", false, SetDark},    {"--filter", true, SetFilter},
    {"--temperature", true, SetTemperature},
};

const CaptureOption* FindOption(const char* name) {
  for (const CaptureOption& option : kCaptureOptions)
    if (std::strcmp(option.name, name) == 0) return &option;
  return nullptr;
}

int16_t CameraTableRow(const char* typeName) {
  for (int16_t row = 1; row <= CountCameraTypes(); ++row)
    if (std::strcmp(GetCameraType(row)->name, typeName) == 0) return row;
  return 0;
}

}  // namespace

bool ParseCaptureOptions(int argc, char** argv, CaptureSettings* settings) {
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (argument[0] != '-' || argument[1] == '\0') {  // "-" alone is a file name
      if (settings->output) return false;
      settings->output = argument;
      continue;
    }
    const CaptureOption* option = FindOption(argument);
    if (!option || (option->takesValue && i + 1 >= argc)) return false;
    const char* value = option->takesValue ? argv[++i] : nullptr;
    if (!option->apply(settings, value)) return false;
  }
  return settings->camera && settings->output && settings->output[0];
}

const CaptureCamera* FindCaptureCamera(const char* name) {
  if (!name) return nullptr;
  for (const CaptureCamera& camera : kCaptureCameras)
    if ((strcasecmp(camera.alias, name) == 0 || strcasecmp(camera.typeName, name) == 0) &&
        CameraTableRow(camera.typeName))
      return &camera;
  return nullptr;
}

Camera* OpenCaptureCamera(const CaptureCamera& choice, const CaptureSettings& settings) {
  if (choice.prepare && !choice.prepare(settings)) return nullptr;
  const int16_t filterRow = settings.filter ? choice.filterRow : kNoFilterRow;
  return OpenCamera(CameraTableRow(choice.typeName), filterRow, choice.portNumber);
}

}  // namespace quillet
