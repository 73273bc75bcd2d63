// The Camera Control window itself: its tabs, the one page shown in the
// placeholder, hiding instead of closing, disconnecting, and the small helpers
// every page uses.  See camera_control_window.h.
#include "camera/window/camera_control_window.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "camera/camera.h"
#include "camera/drivers/indi/indi_settings.h"
#include "camera/window/camera_control_pages.h"
#include "camera/window/exposure_sequence.h"
#include "resources/dialog_templates.h"
#include "toolkit/dialogs.h"

namespace quillet {

namespace {

constexpr int16_t kTabItem = 1;
constexpr int16_t kPlaceholderItem = 2;
constexpr int16_t kFirstPageItem = 3;

struct TabRow {
  const char* name;
  int16_t page;
};
constexpr TabRow kTabs[] = {
    {"Setup", DLG_CAMERA_SETUP},     {"Temperature", DLG_CAMERA_TEMPERATURE},
    {"Exposure", DLG_CAMERA_EXPOSURE}, {"Display", DLG_DISPLAY_PAGE},
    {"Analysis", DLG_ANALYSIS_PAGE},
};

struct PageRow {
  int16_t page;
  void (*create)(Window* control, Window* page);
  void (*item)(Window* page, int16_t item, int32_t code);
};
constexpr PageRow kPages[] = {
    {DLG_CAMERA_SETUP, CreateSetupPage, HandleSetupItem},
    {DLG_CAMERA_TEMPERATURE, CreateTemperaturePage, HandleTemperatureItem},
    {DLG_CAMERA_EXPOSURE, CreateExposurePage, HandleExposureItem},
    {DLG_DISPLAY_PAGE, CreateDisplayPage, HandleDisplayItem},
    {DLG_ANALYSIS_PAGE, CreateAnalysisPage, HandleAnalysisItem},
};

// Process-wide: the one window, its page, the Setup choices and the hooks.
struct ControlState {
  Window* window = nullptr;
  Window* page = nullptr;
  int16_t pageTemplate = 0;
  SetupChoices choices = {1, 1, 1};
  CameraControlHooks hooks = {};
};

ControlState& State() {
  static ControlState state;
  return state;
}

const PageRow* FindPage(int16_t page) {
  for (const PageRow& row : kPages)
    if (row.page == page) return &row;
  return nullptr;
}

void ShowPage(Window* control, int16_t page) {
  // The page shown before goes with OpenTabPage; until the new one exists there is none.
  State().page = nullptr;
  State().pageTemplate = 0;
  OpenTabPage(control, kPlaceholderItem, page);
}

void CreateControl(Window* control) {
  State().window = control;
  Control* tabs = GetItemControl(control, kTabItem);
  int16_t position = 1;
  for (const TabRow& tab : kTabs) InsertTab(tabs, position++, tab.name);
  SetItemValue(control, kTabItem, 1);
  Rect area;
  GetTabDisplayRect(tabs, &area);
  SetItemRect(control, kPlaceholderItem, &area);
  ShowPage(control, kTabs[0].page);
}

void CreatePage(Window* page, int16_t pageTemplate) {
  State().page = page;
  State().pageTemplate = pageTemplate;
  if (const PageRow* row = FindPage(pageTemplate)) row->create(State().window, page);
}

int32_t CameraControlCallback(int16_t event, Window* window, int32_t p1, int32_t p2) {
  const WindowKind kind = GetWindowKind(window);
  switch (event) {
    case EVT_CREATE:
      if (p1 == DLG_CAMERA_CONTROL)
        CreateControl(window);
      else if (FindPage(static_cast<int16_t>(p1)))
        CreatePage(window, static_cast<int16_t>(p1));
      break;
    case EVT_ITEM:
      if (kind == DLG_CAMERA_CONTROL) {
        if (p1 == kTabItem) {
          const int16_t tab = GetItemValue(window, kTabItem);
          if (tab >= 1 && tab <= static_cast<int16_t>(std::size(kTabs)))
            ShowPage(window, kTabs[tab - 1].page);
        }
      } else if (p1 >= kFirstPageItem && window == State().page) {
        const PageRow* row = FindPage(kind);
        if (row && row->item) row->item(window, static_cast<int16_t>(p1), p2);
      }
      break;
    case EVT_ACTIVATE:
      UpdateCameraControlMenus();
      break;
    case EVT_CLOSE:
      if (kind != DLG_CAMERA_CONTROL) break;
      RememberCameraControlPlace();
      ConcealWindow(window);
      UpdateCameraControlMenus();
      return 0;
    default:
      break;
  }
  return 1;
}

}  // namespace

void SetCameraControlHooks(const CameraControlHooks* hooks) {
  State().hooks = hooks ? *hooks : CameraControlHooks{};
}

Window* CreateCameraControlWindow() {
  if (State().window) return State().window;
  InstallCameraUserInterface();
  // The INDI server and devices chosen in an earlier run (the defaults without).
  LoadIndiSettings(IndiSettingsPath());
  Window* window = OpenModelessDialog(DLG_CAMERA_CONTROL, nullptr, &CameraControlCallback);
  // A dialog that failed half-way leaves no window or page behind.
  State().window = window;
  if (!window) {
    State().page = nullptr;
    State().pageTemplate = 0;
  }
  return window;
}

void ShowCameraControlWindow() {
  if (!State().window) return;
  PlaceCameraControlWindow(State().window);
  RevealWindow(State().window);
}

Window* GetCameraControlWindow() { return State().window; }

int16_t GetCameraControlPage(Window** page) {
  if (page) *page = State().page;
  return State().pageTemplate;
}

Window* GetShownCameraControlPage(int16_t templateNumber) {
  return State().window && State().pageTemplate == templateNumber ? State().page : nullptr;
}

void DisposeCameraControlWindow() {
  Window* window = State().window;
  State().window = nullptr;
  State().page = nullptr;
  State().pageTemplate = 0;
  if (window) DisposeWindow(window);
}

SetupChoices* GetSetupChoices() { return &State().choices; }

int16_t DisconnectCamera() {
  Camera* camera = GetConnectedCamera();
  if (!camera) return 1;
  if (camera->exposureState != EXPOSURE_IDLE) StopExposureSequence(camera);
  int16_t result = 1;
  if (CameraHasRegulation(camera)) result = SetCameraRegulation(camera, 0, 0.0f);
  CloseCamera(camera);
  return result;
}

void UpdateCameraControlMenus() {
  if (State().hooks.updateMenus) State().hooks.updateMenus();
}

int WriteExposureDocument(Window* window, const char* path) {
  return State().hooks.writeDocument ? State().hooks.writeDocument(window, path) : 0;
}

int SaveExposureDocument(Window* window) {
  return State().hooks.saveDocument ? State().hooks.saveDocument(window) : 0;
}

void SetItemNumber(Window* page, int16_t item, const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  SetItemText(page, item, text);
}

bool ReadItemNumber(Window* page, int16_t item, double* value) {
  char text[256];
  GetItemText(page, item, text);
  char* end = nullptr;
  const double number = std::strtod(text, &end);
  if (end == text) return false;
  *value = number;
  return true;
}

void EnableItems(Window* page, int16_t first, int16_t last, int on) {
  for (int16_t item = first; item <= last; ++item) EnableItem(page, item, on);
}

}  // namespace quillet
