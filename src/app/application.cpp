// The application callback: start-up (colour-depth check, splash, frame, menus),
// idle time, documents handed over by the platform, quit, and the About box.
//
// Invariants: start-up runs once; before it only EVT_OPENDOC does anything (its
// paths wait, in order, until the frame exists).  Every path handed over is
// kept whole: a path longer than any fixed buffer would otherwise open a
// different file or none.
#include "app/application.h"

#include <cstdio>
#include <vector>

#include "app/document_commands.h"
#include "app/unsaved_images.h"
#include "base/memory.h"
#include "camera/camera.h"
#include "camera/window/camera_control_window.h"
#include "camera/window/exposure_sequence.h"
#include "display/window/image_window.h"
#include "display/window/image_window_list.h"
#include "formats/tiff_stream.h"
#include "resources/string_table.h"
#include "toolkit/dialogs.h"
#include "toolkit/drawing.h"
#include "toolkit/idle_rate.h"
#include "toolkit/open_documents.h"

namespace quillet {
namespace {

constexpr int16_t kSplashTemplate = 256;
constexpr int16_t kSplashPictureItem = 2;
constexpr int16_t kSplashOkItem = 1;
constexpr int16_t kSplashCancelCommand = 2;  // the picture area never sends one
constexpr int16_t kSplashBitmap = 256;
constexpr const char* kAboutTitle = "About Quillet";
constexpr int kLowestColorDepth = 16;
// Least space around the About box's OK button, in pixels.
constexpr int32_t kButtonMargin = 6;
// The Window menu's place in the bar: the document area lists its windows there.
constexpr int16_t kWindowMenuPosition = 6;

struct ApplicationState {
  bool started = false;
  std::vector<char*> pendingPaths;  // owned copies, oldest first
  int16_t currentTool = TOOL_SELECT;
  bool panelPlaced = false;  // the Camera Control window placed after start-up
};

ApplicationState& App() {
  static ApplicationState state;
  return state;
}

void FreePendingPaths() {
  for (char* path : App().pendingPaths) FreeMemory(path);
  App().pendingPaths.clear();
}

// Dialog units follow the interface font, so the template's picture area can
// come out smaller than the picture; it grows to hold the whole picture, with
// the OK button kept below its right end.
void FitPictureArea(Window* dialog) {
  Bitmap* picture = LoadBitmapResource(kSplashBitmap);
  if (!picture) return;
  Rect area, size, ok;
  GetItemRect(dialog, kSplashPictureItem, &area);
  GetBitmapRect(picture, &size);
  GetItemRect(dialog, kSplashOkItem, &ok);
  const int32_t gap = ok.top - area.bottom > kButtonMargin ? ok.top - area.bottom : kButtonMargin;
  if (area.right - area.left < size.right) area.right = area.left + size.right;
  if (area.bottom - area.top < size.bottom) area.bottom = area.top + size.bottom;
  SetItemRect(dialog, kSplashPictureItem, &area);
  const int32_t width = ok.right - ok.left, height = ok.bottom - ok.top;
  ok = {area.right - width - gap, area.bottom + gap, area.right - gap, area.bottom + gap + height};
  SetItemRect(dialog, kSplashOkItem, &ok);
  const Rect client = {0, 0, area.right, ok.bottom + gap};
  SetWindowClientRect(dialog, &client);
}

// The splash and the About box: the picture centred in the picture area; OK
// (or Escape and the close box) ends the About box.
int32_t SplashCallback(int16_t event, Window* dialog, int32_t p1, int32_t p2) {
  switch (event) {
    case EVT_CREATE:
      FitPictureArea(dialog);
      break;
    case EVT_UPDATE: {
      Bitmap* picture = LoadBitmapResource(kSplashBitmap);
      if (!picture) break;
      Rect area, size;
      GetItemRect(dialog, kSplashPictureItem, &area);
      GetBitmapRect(picture, &size);
      CenterRectIn(&size, &area);
      BeginDrawing(dialog);
      DrawBitmap(picture, nullptr, &size);
      EndDrawing(dialog);
      break;
    }
    case EVT_ITEM:
      // OK, or the Cancel command of Escape, the close box and Alt+F4.
      if (p1 == kSplashOkItem || p1 == kSplashCancelCommand) EndModalDialog(1);
      break;
    default:
      break;
  }
  return 1;
}

// The About box shares the splash's template, which has no title of its own.
int32_t AboutCallback(int16_t event, Window* dialog, int32_t p1, int32_t p2) {
  if (event == EVT_CREATE) SetWindowTitle(dialog, kAboutTitle);
  return SplashCallback(event, dialog, p1, p2);
}

bool ColorDepthAccepted() {
  const int depth = GetScreenDepth();
  if (depth >= kLowestColorDepth) return true;
  char message[256];
  std::snprintf(message, sizeof message,
                "Quillet runs best in 16-bit color or higher.  Your monitor is currently "
                "displaying %hd-bit color.  Do you want to continue?",
                static_cast<short>(depth));
  return ShowAlert(ALERT_WARNING, ALERT_OK_CANCEL, message) == ALERT_ANSWER_OK;
}

// The Camera Control window: made at start-up and shown without taking the
// focus from the frame.
void StartCameraControl() {
  CameraControlHooks hooks{};
  hooks.writeDocument = &WriteDocument;
  hooks.saveDocument = &SaveDocument;
  hooks.updateMenus = &UpdateMenus;
  SetCameraControlHooks(&hooks);
  CreateCameraControlWindow();
  ShowCameraControlWindow();
}

void StartUp() {
  if (!ColorDepthAccepted()) {
    RequestQuit(0);
    return;
  }
  // The splash covers the start-up's own work and no more: nobody waits for a
  // picture, and a program asked to open files goes straight to them.
  Window* splash = App().pendingPaths.empty() && !DocumentsWaiting() ? OpenSplashWindow() : nullptr;
  char title[256];
  const char* text = FindStringResource(STR_PROGRAM_TITLE);
  std::snprintf(title, sizeof title, "%s", text ? text : "Quillet");
  Window* frame = CreateFrameWindow(WK_FRAME, title, 0, 0, 0, 0, 1);
  SetWindowListMenu(GetMenuBarMenu(kWindowMenuPosition));
  if (frame) {
    MaximizeWindow(frame);
    AcceptDroppedDocuments();
  }
  StartCameraControl();
  UpdateMenus();
  SilenceTIFFDiagnostics();
  if (splash) DisposeWindow(splash);
  App().started = true;
  std::vector<char*> waiting;
  waiting.swap(App().pendingPaths);
  for (char* path : waiting) {
    OpenDocument(path);
    FreeMemory(path);
  }
}

void ReceiveDocument(int32_t token) {
  const char* path = GetOpenDocumentPath(token);
  if (!path) return;
  if (App().started) {
    OpenDocument(path);
    return;
  }
  if (char* copy = CopyString(path)) App().pendingPaths.push_back(copy);
}

// The quit first asks about the images with unsaved changes, all in one
// question; Cancel, or a save that didn't happen, refuses the quit (0) with
// every window still open and the camera still connected.  Only a quit that goes
// on lets the camera go and disposes the image windows (their records hold the
// images, which the frame's closing would not free).
int32_t Quit() {
  if (!AskAboutUnsavedImages()) return 0;
  RememberCameraControlPlace();
  DisconnectCamera();
  while (Window* window = FirstImageWindow()) DisposeImageWindow(window);
  FreePendingPaths();
  return 1;
}

}  // namespace

int32_t ApplicationCallback(int16_t event, Window* window, int32_t p1, int32_t p2) {
  switch (event) {
    case EVT_STARTUP:
      StartUp();
      break;
    case EVT_IDLE: {
      // The frame is maximized by the window manager in its own time: the
      // panel takes its place against the frame's edge once that has happened.
      if (!App().panelPlaced) {
        App().panelPlaced = true;
        if (Window* panel = GetCameraControlWindow()) PlaceCameraControlWindow(panel);
      }
      if (Camera* camera = GetConnectedCamera()) CameraIdleTick(camera);
      // An exposure, a focus loop or a list polls the camera on every idle
      // event; nothing else is due more often than ten times a second.
      const Camera* camera = GetConnectedCamera();
      const bool polling = camera && (camera->exposureState != EXPOSURE_IDLE || camera->currentExposureItem);
      SetIdleInterval(polling ? kBusyIdleMilliseconds : kQuietIdleMilliseconds);
      break;
    }
    case EVT_MENU:
      DispatchMenuCommand(static_cast<int16_t>(p1), static_cast<int16_t>(p2));
      break;
    case EVT_OPENDOC:
      ReceiveDocument(p1);
      break;
    case EVT_QUIT:
      return Quit();
    case EVT_CLOSE:
      DisposeWindow(window);
      return 0;
    default:
      break;
  }
  return 1;
}

int16_t GetCurrentTool() { return App().currentTool; }

void SetCurrentTool(int16_t tool) {
  if (tool >= TOOL_SELECT && tool <= TOOL_MARK) App().currentTool = tool;
}

int32_t RunAboutBox() { return RunModalDialog(kSplashTemplate, nullptr, &AboutCallback); }

Window* OpenSplashWindow() {
  Window* splash = OpenModelessDialog(kSplashTemplate, nullptr, &SplashCallback);
  if (!splash) return nullptr;
  SetWindowFrameless(splash);
  Rect picture;
  GetItemRect(splash, kSplashPictureItem, &picture);
  const Rect client = {0, 0, picture.right - picture.left, picture.bottom - picture.top};
  SetWindowClientRect(splash, &client);
  CenterWindow(splash);
  RevealWindow(splash);
  InvalidateWindowRect(splash, nullptr);
  UpdateWindowNow(splash);
  return splash;
}

void ResetApplicationState() {
  FreePendingPaths();
  App().started = false;
  App().panelPlaced = false;
  App().currentTool = TOOL_SELECT;
  DisposeCameraControlWindow();
}

}  // namespace quillet
