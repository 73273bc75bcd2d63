// quillet-cli capture: exposures without the user interface, through the same
// camera drivers, exposure planning, download, metadata and file naming as the
// Camera Control window (camera/exposure_steps.h).
//
//   capture --camera NAME [--indi HOST:PORT --device DEV [--wheel DEV]] [--mode N]
//           [--length S] [--count N] [--dark] [--filter N|NAME] [--verbose]
//           [--temperature T [--settle S] [--tolerance C] [--wait-limit S] [--cooler-off-at-end]] OUT_PATTERN
//
// One exposure (the default) is written to OUT_PATTERN as given.  Several are the
// Multiple Exposure setup's separate files: OUT_PATTERN's file name is the name
// pattern (its integer placeholder such as "%d" replaced by the exposure number,
// never used as a format), in OUT_PATTERN's folder.
//
// Ctrl+C (SIGINT) aborts the exposure or readout under way; the files written so
// far stay, nothing is written for the interrupted frame, and the status is
// CLI_INTERRUPTED.
#include <strings.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "base/file_paths.h"
#include "base/ticks.h"
#include "camera/camera.h"
#include "camera/camera_tables.h"
#include "camera/camera_user_interface.h"
#include "camera/exposure/exposure_download.h"
#include "camera/exposure/exposure_file_name.h"
#include "camera/exposure/exposure_list.h"
#include "camera/exposure/exposure_steps.h"
#include "camera/exposure/temperature_wait.h"
#include "cli/cli_capture_options.h"
#include "cli/cli_commands.h"
#include "image/fits_file.h"
#include "image/image.h"
#include "resources/string_table.h"

namespace quillet {

namespace {

constexpr int kPollMilliseconds = 10;
constexpr int kTemperaturePollMilliseconds = 250;
constexpr uint32_t kProgressIntervalMs = 5000;
constexpr std::size_t kPathCapacity = 4096;
// The shutter messages name the alert's OK button; here the terminal stands in for it.
constexpr const char* kPressEnter = "(Press Enter for OK.)";

// Process-wide: set by the SIGINT handler, read by the capture loop and the
// download's turn for the user interface.
volatile std::sig_atomic_t gInterrupted = 0;

void OnInterrupt(int) { gInterrupted = 1; }

void InstallInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // No restart: a read waiting for Enter returns at once.  A second Ctrl+C ends
  // the program outright, should a driver never return.
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
}

// The camera core's user interface on a terminal: alerts on standard error, and
// the download's turn between rows ends the readout once Ctrl+C was pressed.
void PrintAlert(int16_t, const char* text) { std::fprintf(stderr, "%s\n", text); }

void StopReadoutWhenInterrupted() {
  if (!gInterrupted) return;
  if (Camera* camera = GetConnectedCamera()) EndCameraReadout(camera);
}

constexpr CameraUserInterface kTerminal = {PrintAlert, nullptr, StopReadoutWhenInterrupted, nullptr, nullptr, nullptr};

// A camera that can't darken itself: the user covers or uncovers it and presses
// Enter (end of input counts as Enter, for scripts).  False when interrupted.
bool AskForShutter(Camera* camera, const ExposureItem* item) {
  const int request = ShutterRequestFor(camera, item);
  if (!request) return true;
  std::fprintf(stderr, "%s\n%s\n", FindStringResource(request), kPressEnter);
  char line[256];
  // Enter, the end of input, or Ctrl+C (the handler does not restart the read).
  if (!std::fgets(line, sizeof line, stdin)) std::clearerr(stdin);
  return !gInterrupted;
}

// Waits out the exposure; false when interrupted first.
bool WaitForExposure(Camera* camera) {
  while (!ExposureTimeIsUp(camera)) {
    if (gInterrupted) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMilliseconds));
  }
  return !gInterrupted;
}

struct CaptureRun {
  Camera* camera = nullptr;
  Image* image = nullptr;
  const CaptureSettings* settings = nullptr;
  int saved = 0;
};

bool WriteImage(std::FILE* stream, const char* /*path*/, void* context) {
  return WriteFITSFile(stream, GetImageFITS(static_cast<Image*>(context)));
}

// Where exposure `number` goes: OUT_PATTERN itself for a single exposure, the
// Multiple Exposure setup's name otherwise.
bool OutputPath(const CaptureRun& run, char* path, std::size_t capacity) {
  if (run.settings->count == 1) {
    std::snprintf(path, capacity, "%s", run.settings->output);
    return std::strlen(run.settings->output) < capacity;
  }
  return MakeExposureFilePath(run.camera, run.camera->exposureCounter, path, capacity);
}

// A new image (and dark frame) of the size of the frame the camera has in hand.
bool FitImageToFrame(CaptureRun* run) {
  Camera* camera = run->camera;
  Image* image = CreateImage("New Exposure", IMAGE_MONO, 1, camera->height, camera->width);
  if (!image) return false;
  DestroyImage(run->image);
  run->image = image;
  return PrepareDarkFrame(camera, camera->width, camera->height);
}

// Takes the current item to a saved file; a CliStatus.
int TakeExposure(CaptureRun* run) {
  Camera* camera = run->camera;
  const ExposureItem* item = camera->currentExposureItem;
  if (!AskForShutter(camera, item)) return CLI_INTERRUPTED;
  if (item->filterPosition != 0) SetCameraFilter(camera, item->filterPosition, 1);
  bool timedByDriver = false;
  if (StartExposureItem(camera, item, &timedByDriver) != 1) {
    std::fprintf(stderr, "Can't start the exposure!\n");
    return CLI_CAMERA_FAILED;
  }
  if (!timedByDriver && !WaitForExposure(camera)) return CLI_INTERRUPTED;
  if (EndCameraExposure(camera) != 1) {
    std::fprintf(stderr, "Can't download image from camera!\n");
    return CLI_CAMERA_FAILED;
  }
  // A camera may deliver another size than its readout mode promised (a device
  // binning its own way): the frame is kept at its real size.
  if ((GetImageWidth(run->image) != camera->width || GetImageHeight(run->image) != camera->height) &&
      !FitImageToFrame(run)) {
    std::fprintf(stderr, "%s\n", FindStringResource(STR_NO_MEMORY));
    EndCameraReadout(camera);
    return CLI_CAMERA_FAILED;
  }
  const int16_t downloaded = DownloadExposure(camera, run->image, nullptr);
  if (gInterrupted) return CLI_INTERRUPTED;
  EndCameraReadout(camera);
  if (!downloaded) return CLI_CAMERA_FAILED;

  char path[kPathCapacity];
  if (!OutputPath(*run, path, sizeof path)) {
    PrintFileMessage(STR_CANT_WRITE_FILE, run->settings->output);
    return CLI_WRITE_FAILED;
  }
  const int written = WriteOutputFile(path, WriteImage, run->image);
  if (written != CLI_OK) return written;
  ++run->saved;
  std::printf("%d of %d: %s frame, %.2f s, saved %s\n", camera->exposureCounter,
              static_cast<int>(CountExposureItems(camera->exposureList)), item->lightFrame ? "light" : "dark",
              static_cast<double>(item->exposureLength), path);
  std::fflush(stdout);
  return CLI_OK;
}

// The position `choice` names: its number, or a position's name in any case; 0
// when the filter device has no such position.
int16_t FindFilterPosition(Camera* camera, const char* choice) {
  char name[kCameraNameSize];
  int16_t number = 0;
  const bool numbered = ParseWholeNumber(choice, 1, INT16_MAX, &number);
  for (int16_t position = 1; GetCameraFilterName(camera, position, nullptr, name); ++position)
    if ((numbered && position == number) || (!numbered && strcasecmp(name, choice) == 0)) return position;
  return 0;
}

// "1 Red, 2 Green, ...": what --filter can name.
std::string ListFilterPositions(Camera* camera) {
  char name[kCameraNameSize];
  std::string list;
  for (int16_t position = 1; GetCameraFilterName(camera, position, nullptr, name); ++position)
    list += (list.empty() ? "" : ", ") + std::to_string(position) + " " + name;
  return list;
}

// The Camera set up as the settings ask; a CliStatus.
int SetUpCamera(CaptureRun* run) {
  Camera* camera = run->camera;
  const CaptureSettings& settings = *run->settings;
  if (SetCameraReadoutMode(camera, settings.readoutMode) == 0) {
    std::fprintf(stderr, "The camera has no readout mode %d.\n", settings.readoutMode);
    return CLI_USAGE;
  }
  if (settings.filter) {
    int16_t position = 0;
    if (!QueryCameraFilter(camera, &position)) {
      std::fprintf(stderr, "The camera has no filter device.\n");
      return CLI_USAGE;
    }
    position = FindFilterPosition(camera, settings.filter);
    if (position == 0) {
      std::fprintf(stderr, "The filter device has no filter \"%s\"; it has %s.\n", settings.filter,
                   ListFilterPositions(camera).c_str());
      return CLI_USAGE;
    }
    SetCameraSelectedFilter(camera, position);
  }
  if (settings.hasTemperature &&
      (!CameraHasRegulation(camera) || SetCameraRegulation(camera, 1, settings.temperature) != 1)) {
    std::fprintf(stderr, "The camera can't regulate its temperature.\n");
    return CLI_CAMERA_FAILED;
  }
  SetCameraExposureLength(camera, settings.length);
  SetCameraDarkFrameMode(camera, settings.dark ? DARK_ONLY : DARK_NEVER);
  SetCameraExposureCount(camera, static_cast<int16_t>(settings.count));
  SetCameraExposureMode(camera, settings.count == 1 ? EXPOSURE_IMAGE : EXPOSURE_MULTIPLE_FILES);
  if (settings.count > 1) {
    // The pattern is the file name; the folder is the save path's.
    char title[kMaxFileTitle + 1];
    FileTitleOf(settings.output, title, sizeof title);
    SetCameraFileNamePattern(camera, title);
    if (std::strchr(settings.output, '/') && !SetCameraSavePath(camera, settings.output)) return CLI_WRITE_FAILED;
  }

  int16_t width = 0, height = 0;
  GetCameraReadoutMode(camera, settings.readoutMode, &width, &height, nullptr);
  run->image = CreateImage("New Exposure", IMAGE_MONO, 1, height, width);
  if (!run->image || !PrepareDarkFrame(camera, width, height) || !PlanExposureList(camera)) {
    std::fprintf(stderr, "%s\n", FindStringResource(STR_NO_MEMORY));
    return CLI_OUT_OF_MEMORY;
  }
  return CLI_OK;
}

// Waits until the sensor has settled at the setpoint, with a progress line now
// and then; a CliStatus.
int WaitForTemperature(CaptureRun* run) {
  const CaptureSettings& settings = *run->settings;
  TemperatureWait wait;
  wait.tolerance = settings.tolerance;
  wait.settleMs = static_cast<uint32_t>(settings.settleSeconds * 1000.0f);
  wait.limitMs = static_cast<uint32_t>(settings.waitLimitSeconds * 1000.0f);
  BeginTemperatureWait(&wait, GetTickCount());
  uint32_t lastProgress = GetTickCount() - kProgressIntervalMs;
  char text[256];
  for (;;) {
    if (gInterrupted) return CLI_INTERRUPTED;
    const uint32_t now = GetTickCount();
    switch (CheckTemperatureWait(run->camera, &wait, now)) {
      case TEMPERATURE_SETTLED:
        std::fprintf(stderr, "The sensor has settled at %.1f C (setpoint %.1f C).\n", static_cast<double>(wait.imager),
                     static_cast<double>(wait.setpoint));
        return CLI_OK;
      case TEMPERATURE_UNREADABLE:
        std::fprintf(stderr, "The camera's temperature can't be read.\n");
        return CLI_CAMERA_FAILED;
      case TEMPERATURE_TIMED_OUT:
        std::fprintf(stderr, "The sensor did not settle within %.1f C of %.1f C in %.0f s; it is at %.1f C.\n",
                     static_cast<double>(wait.tolerance), static_cast<double>(wait.setpoint),
                     static_cast<double>(settings.waitLimitSeconds), static_cast<double>(wait.imager));
        return CLI_CAMERA_FAILED;
      default:
        break;
    }
    if (now - lastProgress >= kProgressIntervalMs) {
      DescribeTemperatureWait(wait, now, text, sizeof text);
      std::fprintf(stderr, "%s\n", text);
      lastProgress = now;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kTemperaturePollMilliseconds));
  }
}

// Everything under way stops, the filter goes back, and the camera is let go;
// regulation stays as the user set it unless --cooler-off-at-end asks to switch
// it off (a cooled camera is often left cold between runs).
void FinishCapture(CaptureRun* run) {
  Camera* camera = run->camera;
  EndExposureSequence(camera);
  SetCameraFilter(camera, camera->selectedFilterPosition, 1);
  if (run->settings->coolerOffAtEnd && CameraHasRegulation(camera)) SetCameraRegulation(camera, 0, 0.0f);
  CloseCamera(camera);
  if (run->image) DestroyImage(run->image);
}

}  // namespace

int RunCaptureCommand(int argc, char** argv) {
  CaptureSettings settings;
  const CaptureCamera* choice = nullptr;
  if (!ParseCaptureOptions(argc, argv, &settings) || !(choice = FindCaptureCamera(settings.camera)))
    return PrintCommandUsage(*FindCliCommand("capture"));

  InstallInterruptHandler();
  SetCameraUserInterface(&kTerminal);
  CaptureRun run;
  run.settings = &settings;
  run.camera = OpenCaptureCamera(*choice, settings);
  if (!run.camera) {
    std::fprintf(stderr, "Can't open camera connection!\n");
    if (choice->explainFailure) choice->explainFailure(settings);
    SetCameraUserInterface(nullptr);
    return CLI_CAMERA_FAILED;
  }
  int status = SetUpCamera(&run);
  if (status == CLI_OK && settings.hasTemperature) status = WaitForTemperature(&run);
  while (status == CLI_OK && run.camera->currentExposureItem) {
    status = TakeExposure(&run);
    if (status == CLI_OK) AdvanceExposureList(run.camera);
  }
  if (status == CLI_INTERRUPTED) std::fprintf(stderr, "Interrupted: %d exposure(s) saved.\n", run.saved);
  FinishCapture(&run);
  SetCameraUserInterface(nullptr);
  return status;
}

}  // namespace quillet
