// Options and cameras of quillet-cli capture (see cli_capture_options.h).
#include "cli/cli_capture_options.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "camera/camera_tables.h"
#include "camera/drivers/indi/indi_camera.h"
#include "camera/drivers/indi/indi_link.h"
#include "camera/drivers/indi/indi_settings.h"
#include "cli/cli_commands.h"

namespace quillet {

namespace {

constexpr int16_t kNoFilterRow = 1;
constexpr int16_t kCfw8Row = 3;
constexpr int16_t kPixCelColorRow = 5;
constexpr int16_t kFirstParallelPort = 10;
constexpr int16_t kIndiWheelRow = 6;

// The INDI camera's server and devices: the ones remembered by the Camera
// Control window, with what the options name instead.
bool PrepareIndi(const CaptureSettings& settings) {
  LoadIndiSettings(IndiSettingsPath());
  IndiSettings indi = GetIndiSettings();
  if (settings.indiServer && !ParseIndiServer(settings.indiServer, &indi)) {
    std::fprintf(stderr, "--indi wants HOST or HOST:PORT, with a port from 1 to 65535.\n");
    return false;
  }
  if (settings.indiDevice) indi.ccdDevice = settings.indiDevice;
  if (settings.indiWheel) indi.wheelDevice = settings.indiWheel;
  SetIndiSettings(indi);
  ShowIndiLibraryMessages(settings.verbose);
  return true;
}

std::string JoinedNames(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "\"" : ", \"") + name + "\"";
  return joined.empty() ? "none" : joined;
}

// A device name that is wrong (or a wheel where the CCD goes) is the usual
// cause: the server's devices are listed to choose from.
void ListIndiChoices(const CaptureSettings&) {
  const IndiSettings& indi = GetIndiSettings();
  IndiDeviceList devices;
  if (!ListIndiDevices(indi.host.c_str(), indi.port, &devices)) {
    std::fprintf(stderr, "The INDI server %s:%d can't be reached.\n", indi.host.c_str(), indi.port);
    return;
  }
  std::fprintf(stderr, "The INDI server %s:%d offers the CCDs %s and the filter wheels %s.\n", indi.host.c_str(),
               indi.port, JoinedNames(devices.ccds).c_str(), JoinedNames(devices.wheels).c_str());
}

// Every row of the camera table, by a name that is easy to type.  The vendor
// cameras load the driver library named by QUILLET_SBIG_LIBRARY (the simulated
// one works too).
constexpr CaptureCamera kCaptureCameras[] = {
    {"demo", "Demo Interface Only", kCfw8Row, kFirstParallelPort, nullptr, nullptr},
    {"st7", "SBIG ST-7 Imaging Camera", kCfw8Row, kFirstParallelPort, nullptr, nullptr},
    {"st7-tracking", "SBIG ST-7 Tracking Camera", kCfw8Row, kFirstParallelPort, nullptr, nullptr},
    {"st8", "SBIG ST-8 Imaging Camera", kCfw8Row, kFirstParallelPort, nullptr, nullptr},
    {"st8-tracking", "SBIG ST-8 Tracking Camera", kCfw8Row, kFirstParallelPort, nullptr, nullptr},
    {"st5c", "SBIG ST-5C", kCfw8Row, kFirstParallelPort, nullptr, nullptr},
    {"st237", "SBIG ST-237", kCfw8Row, kFirstParallelPort, nullptr, nullptr},
    {"pixcel255", "Celestron PixCel 255", kPixCelColorRow, kFirstParallelPort, nullptr, nullptr},
    {"pixcel237", "Celestron PixCel 237", kPixCelColorRow, kFirstParallelPort, nullptr, nullptr},
    {"cookbook", "Cookbook 245", kNoFilterRow, kFirstParallelPort, nullptr, nullptr},
    {"cookbook-sim", "Cookbook 245 (simulated)", kNoFilterRow, kFirstParallelPort, nullptr, nullptr},
    {"indi", "INDI Camera", kIndiWheelRow, 1, PrepareIndi, ListIndiChoices},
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
// A number or a name: which positions the device has is known once it is open.
bool SetFilter(CaptureSettings* s, const char* value) {
  s->filter = value;
  return value[0] != '\0';
}
bool SetVerbose(CaptureSettings* s, const char*) {
  s->verbose = true;
  return true;
}
bool SetTemperature(CaptureSettings* s, const char* value) {
  s->hasTemperature = true;
  return ParseFinite(value, &s->temperature);
}

bool SetSettle(CaptureSettings* s, const char* value) {
  return ParseFinite(value, &s->settleSeconds) && s->settleSeconds >= 0.0f && s->settleSeconds <= 86400.0f;
}
bool SetTolerance(CaptureSettings* s, const char* value) {
  return ParseFinite(value, &s->tolerance) && s->tolerance > 0.0f;
}
bool SetWaitLimit(CaptureSettings* s, const char* value) {
  return ParseFinite(value, &s->waitLimitSeconds) && s->waitLimitSeconds > 0.0f && s->waitLimitSeconds <= 86400.0f;
}
bool SetCoolerOffAtEnd(CaptureSettings* s, const char*) {
  s->coolerOffAtEnd = true;
  return true;
}

bool SetIndiServer(CaptureSettings* s, const char* value) {
  s->indiServer = value;
  return true;
}
bool SetIndiDevice(CaptureSettings* s, const char* value) {
  s->indiDevice = value;
  return value[0] != '\0';
}
bool SetIndiWheel(CaptureSettings* s, const char* value) {
  s->indiWheel = value;
  return value[0] != '\0';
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
    {"--temperature", true, SetTemperature}, {"--verbose", false, SetVerbose},
    {"--settle", true, SetSettle},           {"--tolerance", true, SetTolerance},
    {"--wait-limit", true, SetWaitLimit},    {"--cooler-off-at-end", false, SetCoolerOffAtEnd},
    {"--indi", true, SetIndiServer},      {"--device", true, SetIndiDevice},
    {"--wheel", true, SetIndiWheel},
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
