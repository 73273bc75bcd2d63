// The demonstration run (see demo_mode.h).
//
// The steps act as a user would - clicking Connect, choosing the Exposure tab,
// typing the length and pressing Start - and wait on idle turns of the real main
// loop while the exposures run, so the run exercises the same path as the
// program in use.  The run is unattended (toolkit/unattended.h): a question the
// program asks (an error alert) is answered by cancelling and ends the run as a
// failure instead of waiting forever for a person who isn't there.
#include "camera/window/demo_mode.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/data_files.h"
#include "base/ticks.h"
#include "camera/camera.h"
#include "camera/camera_tables.h"
#include "camera/drivers/cookbook/cookbook_camera.h"
#include "camera/simulators/cookbook/cookbook_simulator.h"
#include "camera/drivers/demo/demo_camera.h"
#include "camera/drivers/sbig/sbig_camera.h"
#include "camera/hardware/sbig_library.h"
#include "camera/window/camera_control_pages.h"
#include "camera/window/camera_control_window.h"
#include "camera/window/exposure_page_items.h"
#include "camera/window/setup_page_items.h"
#include "display/window/image_window.h"
#include "display/window/image_window_list.h"
#include "resources/dialog_templates.h"
#include "toolkit/dialogs.h"
#include "toolkit/screen_picture.h"
#include "toolkit/unattended.h"
#include "toolkit/user_actions.h"

namespace quillet {

namespace {

constexpr int16_t kTabItem = 1;
constexpr int16_t kSetupTab = 1;
constexpr int16_t kExposureTab = 3;
constexpr int16_t kCombinedCount = 3;
constexpr int16_t kFirstLptPort = 10;  // the Setup page's port list: COM1..COM9, then LPT1..

enum DemoStep { STEP_CONNECT, STEP_SINGLE, STEP_MULTIPLE, STEP_COOKBOOK, STEP_VENDOR, STEP_QUIT, STEP_DONE };

struct DemoState {
  EventCallback application = nullptr;
  std::string folder;
  int step = STEP_CONNECT;
  bool waiting = false;  // an exposure sequence is running
  bool failed = false;
  Window* single = nullptr;  // the single exposure's window, kept for the comparison
  Image* singleImage = nullptr;
  double worstLateMs = 0.0;
  int exposuresTimed = 0;
  double totalLateMs = 0.0;
};

DemoState& Demo() {
  static DemoState state;
  return state;
}

void Fail(const char* what) {
  std::printf("FAILED: %s\n", what);
  std::fflush(stdout);
  Demo().failed = true;
  Demo().step = STEP_QUIT;
}

std::string InFolder(const char* name) { return Demo().folder + "/" + name; }

// The main window as a user sees it, the Camera Control window over it.
bool SavePicture(const char* name) { return SaveScreenPicture(InFolder(name).c_str()); }

// The Setup page's row of a camera, found by its driver and id so that reordering
// the table of camera types can't make the run pick another camera.
int16_t CameraRow(CameraDriver driver, int16_t cameraId) {
  for (int16_t row = 1; row <= CountCameraTypes(); ++row)
    if (GetCameraType(row)->driver == driver && GetCameraType(row)->cameraId == cameraId) return row;
  return 0;
}

constexpr int16_t kDemoCameraId = 0;
constexpr int16_t kSt7ImagingId = 5;
constexpr int16_t kCookbookId = 14;

Window* PageShown(int16_t tab) {
  Window* control = GetCameraControlWindow();
  if (!control) return nullptr;
  // Choosing the tab shown already sends nothing, so pass by another tab first.
  ChooseTab(control, kTabItem, tab == kSetupTab ? kExposureTab : kSetupTab);
  ChooseTab(control, kTabItem, tab);
  Window* page = nullptr;
  GetCameraControlPage(&page);
  return page;
}

bool StartExposures(const char* seconds) {
  Window* page = PageShown(kExposureTab);
  if (!page) return false;
  TypeItemText(page, kExposureLengthItem, seconds);
  ClickItem(page, kExposureStartItem);
  Demo().waiting = true;
  return true;
}

// An exposure whose time is up on this idle turn: how late the turn came.
void TimeExposure(Camera* camera) {
  if (camera->exposureState != EXPOSURE_EXPOSING) return;
  const double elapsedMs = static_cast<double>(GetTickCount() - camera->exposureStart);
  const double dueMs = camera->exposureLength * 1000.0;
  if (elapsedMs < dueMs) return;
  const double late = elapsedMs - dueMs;
  Demo().totalLateMs += late;
  Demo().exposuresTimed += 1;
  if (late > Demo().worstLateMs) Demo().worstLateMs = late;
  std::printf("  exposure %hd of %.1f s ended %.0f ms after its due time\n", camera->exposureCounter,
              camera->exposureLength, late);
}

bool SequenceRunning(const Camera* camera) {
  return camera->exposureState != EXPOSURE_IDLE || camera->currentExposureItem;
}

// Saves the exposure window's image as FITS in the folder; the window it was.
Window* SaveExposure(Camera* camera, const char* name) {
  Window* window = camera->exposureWindow;
  Image* image = GetImageWindowImage(window);
  if (!image) return nullptr;
  SetImageFileFormat(image, FMT_FITS);
  return WriteExposureDocument(window, InFolder(name).c_str()) ? window : nullptr;
}

bool SameTimesThree(const Image* single, const Image* combined) {
  if (GetImageWidth(single) != GetImageWidth(combined) || GetImageHeight(single) != GetImageHeight(combined))
    return false;
  for (int16_t row = 0; row < GetImageHeight(single); ++row)
    for (int16_t column = 0; column < GetImageWidth(single); ++column)
      if (GetImageSample(combined, 0, row, column) != 3.0f * GetImageSample(single, 0, row, column))
        return false;
  return true;
}

// Chooses the camera type its driver and id serve (and `port`, unless 0) on the Setup
// page and connects it; none, after a Fail, when that goes wrong.
Camera* ConnectCamera(CameraDriver driver, int16_t cameraId, int16_t port, const char* what) {
  Window* page = PageShown(kSetupTab);
  const int16_t row = CameraRow(driver, cameraId);
  if (!page || row == 0) {
    Fail(page ? (std::string(what) + " is not among the camera types").c_str() : "the Camera Control window is missing");
    return nullptr;
  }
  ChooseComboItem(page, kSetupCameraItem, row);
  if (port) ChooseComboItem(page, kSetupPortItem, port);
  ClickItem(page, kSetupConnectItem);
  Camera* camera = GetConnectedCamera();
  if (!camera) {
    Fail((std::string(what) + " did not connect").c_str());
    return nullptr;
  }
  std::printf("connected: %s, %hd x %hd pixels\n", what, camera->width, camera->height);
  return camera;
}

// One light exposure of `seconds` into an image window.
void StartSingleExposure(Camera* camera, const char* seconds, DemoStep step) {
  SetCameraExposureMode(camera, EXPOSURE_IMAGE);
  SetCameraDarkFrameMode(camera, DARK_NEVER);
  if (!StartExposures(seconds)) return Fail("the Exposure page is missing");
  Demo().step = step;
}

void Connect() {
  Camera* camera = ConnectCamera(DemoCameraDriver, kDemoCameraId, 0, "demonstration camera");
  if (!camera) return;
  if (!SavePicture("1-connected.png")) return Fail("could not save 1-connected.png");
  StartSingleExposure(camera, "1", STEP_SINGLE);
}

void FinishSingle(Camera* camera) {
  Window* window = SaveExposure(camera, "single.fit");
  if (!window) return Fail("could not save single.fit");
  if (!SavePicture("2-single.png")) return Fail("could not save 2-single.png");
  Image* image = GetImageWindowImage(window);
  std::printf("single exposure of 1 s: saved single.fit and 2-single.png (samples %.0f..%.0f)\n",
              GetImageMinimum(image), GetImageMaximum(image));
  Demo().singleImage = image;
  Demo().single = window;
  // The next Start must make a window of its own, so that the single one stays.
  ReleaseExposureWindow(camera);
  SetCameraExposureMode(camera, EXPOSURE_MULTIPLE_COMBINED);
  SetCameraExposureCount(camera, kCombinedCount);
  SetCameraDarkFrameMode(camera, DARK_NEVER);
  // The demonstration camera's frames don't depend on the length, so longer
  // exposures here still sum to three times the single one, and their ends show
  // how closely idle turns keep the time.
  if (!StartExposures("2")) return Fail("the Exposure page is missing");
  Demo().step = STEP_MULTIPLE;
}

void ConnectVendorCamera();

// The home-built camera's driver against its simulator, in its full-width mode:
// disconnect the demonstration camera, connect on LPT1 and take one exposure.
void ConnectSimulatedCookbook() {
  Window* page = PageShown(kSetupTab);
  if (!page) return Fail("the Camera Control window is missing");
  ClickItem(page, kSetupConnectItem);  // Disconnect
  if (GetConnectedCamera()) return Fail("the demonstration camera did not disconnect");
  Camera* camera = ConnectCamera(SimulatedCookbookCameraDriver, kCookbookId, kFirstLptPort, "simulated Cookbook 245 on LPT1");
  if (camera) StartSingleExposure(camera, "1", STEP_COOKBOOK);
}

void FinishCookbook(Camera* camera) {
  Window* window = SaveExposure(camera, "cookbook.fit");
  if (!window) return Fail("could not save cookbook.fit");
  if (!SavePicture("4-cookbook.png")) return Fail("could not save 4-cookbook.png");
  Image* image = GetImageWindowImage(window);
  const CookbookSimulator* simulator = GetConnectedCookbookSimulator();
  const std::size_t violations = simulator ? simulator->Violations().size() : 0;
  std::printf("simulated Cookbook 245, 1 s in mode 1: saved cookbook.fit and 4-cookbook.png "
              "(%d x %d, samples %.0f..%.0f); protocol violations the simulator saw: %zu\n",
              GetImageWidth(image), GetImageHeight(image), GetImageMinimum(image), GetImageMaximum(image),
              violations);
  if (violations) return Fail(simulator->Violations().front().c_str());
  ConnectVendorCamera();
}

void FinishMultiple(Camera* camera) {
  Window* window = SaveExposure(camera, "combined.fit");
  if (!window) return Fail("could not save combined.fit");
  if (!SavePicture("3-combined.png")) return Fail("could not save 3-combined.png");
  const bool tripled = SameTimesThree(Demo().singleImage, GetImageWindowImage(window));
  std::printf("combined multiple exposure of 3 x 2 s: saved combined.fit and 3-combined.png; "
              "equals 3 x single: %s\n", tripled ? "yes" : "no");
  if (!tripled) return Fail("the combined exposure is not three times the single one");
  std::printf("exposure timing: %d exposures ended on average %.1f ms, at worst %.0f ms after their due time\n",
              Demo().exposuresTimed, Demo().totalLateMs / (Demo().exposuresTimed ? Demo().exposuresTimed : 1),
              Demo().worstLateMs);
  ConnectSimulatedCookbook();
}

// The vendor camera runs on the simulated driver library the build made, unless
// the user has named a library.
void ConnectVendorCamera() {
  DisconnectCamera();
  if (!std::getenv(kSbigLibraryVariable)) SetSbigLibraryPath(QUILLET_SBIG_SIMULATOR_PATH);
  Camera* camera = ConnectCamera(SbigCameraDriver, kSt7ImagingId, kFirstLptPort, "ST-7 imaging camera");
  if (!camera) return;
  std::printf("the ST-7 runs through %s\n", GetSbigLibraryPath());
  StartSingleExposure(camera, "1", STEP_VENDOR);
}

void FinishVendor(Camera* camera) {
  Window* window = SaveExposure(camera, "st7.fit");
  if (!window) return Fail("could not save st7.fit");
  if (!SavePicture("4-st7.png")) return Fail("could not save 4-st7.png");
  Image* image = GetImageWindowImage(window);
  std::printf("ST-7 exposure of 1 s: saved st7.fit and 4-st7.png (%hd x %hd, samples %.0f..%.0f)\n",
              GetImageWidth(image), GetImageHeight(image), GetImageMinimum(image), GetImageMaximum(image));
  Demo().step = STEP_QUIT;
}

void RunStep() {
  if (CountUnansweredQuestions() > 0) {
    const std::string text = *LastQuestionText() ? LastQuestionText() : "a question";
    ForgetUnansweredQuestions();
    return Fail(("the program asked: " + text).c_str());
  }
  Camera* camera = GetConnectedCamera();
  switch (Demo().step) {
    case STEP_CONNECT: return Connect();
    case STEP_SINGLE:
    case STEP_MULTIPLE:
    case STEP_COOKBOOK:
    case STEP_VENDOR:
      if (!camera) return Fail("the camera went away");
      if (SequenceRunning(camera)) return TimeExposure(camera);
      switch (Demo().step) {
        case STEP_SINGLE: return FinishSingle(camera);
        case STEP_MULTIPLE: return FinishMultiple(camera);
        case STEP_COOKBOOK: return FinishCookbook(camera);
        default: return FinishVendor(camera);
      }
    case STEP_QUIT:
      Demo().step = STEP_DONE;
      std::printf("%s; files in %s\n", Demo().failed ? "demonstration failed" : "demonstration finished",
                  Demo().folder.c_str());
      std::fflush(stdout);
      // Nobody is there to answer "Save changes?" (the question would be
      // cancelled and the quit refused): what the run didn't save is let go.
      for (Window* window = FirstImageWindow(); window; window = NextImageWindow(window))
        SetImageWindowModified(window, 0);
      RequestQuit(Demo().failed ? 1 : 0);
      return;
    default:
      return;
  }
}

int32_t DemoCallback(int16_t event, Window* window, int32_t p1, int32_t p2) {
  // The step runs before the application's idle handling, so that an exposure
  // that is due is timed on the very turn that ends it.
  if (event == EVT_IDLE) RunStep();
  return Demo().application(event, window, p1, p2);
}

}  // namespace

void PrepareDemonstrationPlatform() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool display = (x11 && *x11) || (wayland && *wayland);
  if (!display && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

int RunDemonstration(const char* folder, EventCallback applicationCallback) {
  Demo().application = applicationCallback;
  Demo().folder = folder;
  char picture[4096];
  if (!FindDataFile(kDemoImageFileName, picture, sizeof picture)) {
    std::printf("FAILED: %s is neither in the working folder, beside the program nor in its data folder\n",
                kDemoImageFileName);
    return 1;
  }
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::printf("FAILED: can't make the folder %s\n", folder);
    return 1;
  }
  SetUnattended(true);
  std::printf("demonstration: the camera serves %s; pictures and files go to %s\n", picture, folder);
  std::fflush(stdout);
  RunEventLoop(&DemoCallback);
  ShutdownToolkit();
  if (Demo().step != STEP_DONE) {
    std::printf("FAILED: the program ended before the demonstration did\n");
    return 1;
  }
  return Demo().failed ? 1 : 0;
}

}  // namespace quillet
