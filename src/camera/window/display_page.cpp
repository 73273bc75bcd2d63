// The Display page (template 204): the display settings of the current image
// window - automatic or manual scaling, the display minimum and maximum on
// sliders and in edit boxes, the colour table (monochrome) or colour frame (RGB)
// - and the Live redraw flag shared by every window.
//
// The sliders run over the image's own range, or over 0..255 when the whole
// image lies within 0..255, in kLevelSteps steps spread by where the samples lie
// (level_scale.h): the sky takes most of the travel.  Typed values are kept
// exactly as typed; the sliders only follow them.  Any slider or edit-box
// activity makes the scaling manual; only the Automatic button makes it
// automatic again.
#include <cfloat>
#include <cmath>
#include <initializer_list>

#include "camera/window/camera_control_pages.h"
#include "camera/window/camera_control_window.h"
#include "display/display_settings.h"
#include "display/display_view.h"
#include "display/level_scale.h"
#include "display/window/image_window.h"
#include "display/window/image_window_list.h"
#include "resources/dialog_templates.h"
#include "toolkit/dialogs.h"

namespace quillet {

namespace {

constexpr int16_t kRedrawItem = 3;
constexpr int16_t kAutomaticItem = 5;
constexpr int16_t kManualItem = 6;
constexpr int16_t kMinimumSlider = 8;
constexpr int16_t kMinimumItem = 9;
constexpr int16_t kMaximumSlider = 11;
constexpr int16_t kMaximumItem = 12;
constexpr int16_t kListLabel = 13;
constexpr int16_t kListItem = 14;
constexpr int16_t kLiveRedrawItem = 15;
constexpr float kByteTop = 255.0f;
// The keyboard's page and line steps: a tenth of the travel, and one step.
constexpr int16_t kPageStep = kLevelSteps / 10;

// Process-wide: Live redraw, on at start; the sliders' scale and the samples
// it was made from (made again whenever the page shows another image or the
// image's data changed).
bool gLiveRedraw = true;
LevelScale gScale;

const LevelScale& ScaleOf(const Image* image, bool remake) {
  if (remake || gScale.shares.empty()) {
    const double m = GetImageMinimum(image);
    const double top = GetImageMaximum(image);
    const bool bytes = m >= 0.0 && m <= kByteTop && top >= 0.0 && top <= kByteTop;
    gScale = MakeLevelScale(image, bytes ? 0.0 : m, bytes ? kByteTop : top);
  }
  return gScale;
}

void Repaint(Window* window, bool now) {
  InvalidateWindowRect(window, nullptr);
  if (now) UpdateWindowNow(window);
}

void ShowSettings(Window* page, Window* window) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record) {
    EnableItems(page, kRedrawItem, kListItem, 0);
    SetItemText(page, kMinimumItem, "");
    SetItemText(page, kMaximumItem, "");
    return;
  }
  DisplayView* view = &record->view;
  EnableItems(page, kRedrawItem, kListItem, 1);
  CheckRadioItem(page, kAutomaticItem, kManualItem,
                 GetDisplayScalingMode(view) == SCALING_MANUAL ? kManualItem : kAutomaticItem);
  // A typed level may lie far outside the image's range: the slider stops at its end.
  const LevelScale& scale = ScaleOf(view->image, true);
  const float minimum = GetDisplayMinimum(view);
  const float maximum = GetDisplayMaximum(view);
  SetItemValue(page, kMinimumSlider, LevelPosition(scale, minimum));
  SetItemValue(page, kMaximumSlider, LevelPosition(scale, maximum));
  SetItemNumber(page, kMinimumItem, "%.2f", minimum);
  SetItemNumber(page, kMaximumItem, "%.2f", maximum);

  Control* list = GetItemControl(page, kListItem);
  while (GetControlMaximum(list) > 0) DeleteComboItem(list, 1);
  if (GetImageType(view->image) == IMAGE_RGB) {
    SetItemText(page, kListLabel, "Color Frame:");
    for (int16_t frame = 1; frame <= kColorFrameCount; ++frame)
      InsertComboItem(list, frame, GetColorFrameName(frame));
    SetItemValue(page, kListItem, GetColorFrame(view));
  } else {
    SetItemText(page, kListLabel, "Color Table:");
    for (int16_t table = 1; table <= kColorTableCount; ++table)
      InsertComboItem(list, table, GetColorTableName(table));
    SetItemValue(page, kListItem, GetColorTable(view));
  }
}

void MakeManual(Window* page, DisplayView* view) {
  SetDisplayScalingMode(view, SCALING_MANUAL);
  CheckRadioItem(page, kAutomaticItem, kManualItem, kManualItem);
}

void MoveSlider(Window* page, Window* window, DisplayView* view, int16_t slider, int32_t code) {
  Control* control = GetItemControl(page, slider);
  const int16_t low = GetControlMinimum(control);
  const int16_t high = GetControlMaximum(control);
  int32_t position = GetControlValue(control);
  switch (code) {
    case SCROLL_PAGEBACK: position -= kPageStep; break;
    case SCROLL_PAGEFORWARD: position += kPageStep; break;
    case SCROLL_LINEBACK: position -= 1; break;
    case SCROLL_LINEFORWARD: position += 1; break;
    default: break;
  }
  if (position < low) position = low;
  if (position > high) position = high;
  SetControlValue(control, static_cast<int16_t>(position));
  const float value = static_cast<float>(LevelValue(ScaleOf(view->image, false), position - low));
  if (slider == kMinimumSlider) {
    SetDisplayMinimum(view, value);
    SetItemNumber(page, kMinimumItem, "%.2f", value);
  } else {
    SetDisplayMaximum(view, value);
    SetItemNumber(page, kMaximumItem, "%.2f", value);
  }
  if (gLiveRedraw || code != SCROLL_THUMBTRACK) {
    RenderDisplayBitmap(view);
    Repaint(window, true);
  }
  if (GetDisplayScalingMode(view) != SCALING_MANUAL) MakeManual(page, view);
}

bool ReadLevel(Window* page, int16_t item, double* value) {
  double typed = 0.0;
  if (!ReadItemNumber(page, item, &typed) || !std::isfinite(typed) || std::fabs(typed) > FLT_MAX) return false;
  *value = typed;
  return true;
}

void Redraw(Window* page, Window* window, DisplayView* view) {
  // Text that doesn't read as a number a float can hold leaves that end of the
  // range as it was.
  double value = 0.0;
  if (ReadLevel(page, kMinimumItem, &value)) SetDisplayMinimum(view, static_cast<float>(value));
  if (ReadLevel(page, kMaximumItem, &value)) SetDisplayMaximum(view, static_cast<float>(value));
  ShowSettings(page, window);
  RenderDisplayBitmap(view);
  Repaint(window, false);
}

void ChooseListEntry(Window* page, DisplayView* view) {
  const int16_t entry = GetItemValue(page, kListItem);
  if (GetImageType(view->image) == IMAGE_RGB)
    SetColorFrame(view, entry, true);
  else
    SetColorTable(view, entry);
  UpdateCameraControlMenus();
}

}  // namespace

bool GetLiveRedraw() { return gLiveRedraw; }

void RefreshDisplayPage(Window* window) {
  if (Window* page = GetShownCameraControlPage(DLG_DISPLAY_PAGE)) ShowSettings(page, window);
}

void CreateDisplayPage(Window* control, Window* page) {
  SetWindowTitle(control, "Image Display");
  for (int16_t slider : {kMinimumSlider, kMaximumSlider}) {
    SetControlMinimum(GetItemControl(page, slider), 0);
    SetControlMaximum(GetItemControl(page, slider), kLevelSteps);
  }
  SetItemValue(page, kLiveRedrawItem, gLiveRedraw ? 1 : 0);
  SetDefaultItem(page, kRedrawItem);
  ShowSettings(page, CurrentImageWindow());
}

void HandleDisplayItem(Window* page, int16_t item, int32_t code) {
  if (item == kLiveRedrawItem) {
    gLiveRedraw = !gLiveRedraw;
    SetItemValue(page, kLiveRedrawItem, gLiveRedraw ? 1 : 0);
    return;
  }
  Window* window = CurrentImageWindow();
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record) return;
  DisplayView* view = &record->view;
  switch (item) {
    case kRedrawItem: Redraw(page, window, view); break;
    case kAutomaticItem:
      SetDisplayScalingMode(view, SCALING_AUTOMATIC);
      UpdateDisplayScaling(view);
      ShowSettings(page, window);
      RenderDisplayBitmap(view);
      Repaint(window, false);
      break;
    case kManualItem: MakeManual(page, view); break;
    case kMinimumSlider:
    case kMaximumSlider: MoveSlider(page, window, view, item, code); break;
    case kMinimumItem:
    case kMaximumItem: MakeManual(page, view); break;
    case kListItem: ChooseListEntry(page, view); break;
    default: break;
  }
}

}  // namespace quillet
