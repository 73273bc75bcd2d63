// The Exposure page (template 203): mode, dark frame mode, readout mode,
// antiblooming, filter, the filter-colour check box, the exposure length on a
// five-decade trackbar and in an edit field, the status line and progress bar,
// and the Start/Stop button.  Every choice goes into the Camera at once; a length
// typed into the edit field counts only when Start is pressed.
#include <cmath>

#include "camera/camera.h"
#include "camera/exposure/exposure_list.h"
#include "camera/window/camera_control_pages.h"
#include "camera/window/exposure_page_items.h"
#include "camera/window/exposure_replacement.h"
#include "camera/window/exposure_sequence.h"
#include "toolkit/dialogs.h"

namespace quillet {

namespace {

// Creation enables the page from Start through the status line.
constexpr int16_t kLastEnabledItem = kExposureStatusItem;

constexpr const char* kModeNames[] = {"Focus", "Image", "Color Image", "Multiple Image..."};
constexpr int16_t kMultipleEntry = 4;
constexpr const char* kDarkFrameNames[] = {"Never", "Only", "Always", "Automatic"};

// One decade of the Length trackbar: positions first..first+9 give
// (position - offset) * step seconds; lengths below `below` map back to
// (length + lengthOffset) * scale + positionOffset.
struct LengthDecade {
  int16_t lastPosition;
  int16_t positionOffset;
  double step;
};
constexpr LengthDecade kDecades[] = {
    {10, 0, 0.01}, {20, 10, 0.1}, {30, 20, 1.0}, {40, 30, 10.0}, {50, 40, 100.0},
};

struct PositionRule {
  double below;
  double lengthOffset;
  double scale;
  double positionOffset;
};
constexpr PositionRule kPositionRules[] = {
    {0.01, 0.0, 0.0, 0.0},   {0.1, 0.0, 100.0, 0.0},  {1.0, 1.0, 10.0, 0.0},
    {10.0, 0.0, 1.0, 20.0},  {100.0, 0.0, 0.1, 30.0}, {1000.0, 0.0, 0.01, 40.0},
};
// Lengths come from the trackbar as floats: 0.7 s is stored as 0.69999999 and
// 0.01 s as 0.0099999998, which would land one position short (or in the decade
// below).  Raising the length by far less than any step before it is compared
// and truncated keeps the trackbar where the length came from.
constexpr double kLengthNudge = 1.0 + 1e-6;

int16_t ModeEntry(int16_t mode) {
  return mode >= EXPOSURE_MULTIPLE_FILES ? kMultipleEntry : mode;
}

void FillNames(Window* page, int16_t item, const char* const* names, int16_t count) {
  Control* combo = GetItemControl(page, item);
  for (int16_t n = 0; n < count; ++n) InsertComboItem(combo, static_cast<int16_t>(n + 1), names[n]);
}

void FillFilters(Window* page, Camera* camera) {
  Control* combo = GetItemControl(page, kExposureFilterItem);
  int16_t position = 0;
  if (!QueryCameraFilter(camera, &position)) {
    InsertComboItem(combo, 1, "None");
    SetItemValue(page, kExposureFilterItem, 1);
    EnableItem(page, kExposureFilterItem, 0);
    return;
  }
  char name[kCameraNameSize];
  int16_t colorCode = 0;
  for (int16_t n = 1; n < INT16_MAX && GetCameraFilterName(camera, n, &colorCode, name); ++n)
    InsertComboItem(combo, n, name);
  SetItemValue(page, kExposureFilterItem, position);
}

void ShowLength(Window* page, float seconds) {
  SetItemNumber(page, kExposureLengthItem, "%.2f", seconds);
  SetItemValue(page, kExposureLengthTrackbar, TrackbarPositionOfLength(seconds));
}

void StartOrStop(Window* page, Camera* camera) {
  if (camera->exposureState != EXPOSURE_IDLE || camera->currentExposureItem) {
    StopExposureSequence(camera);
    return;
  }
  // Text that isn't a number, or a length the camera can't time (nan, inf,
  // negative, beyond what the tick count measures), leaves the length as it was
  // and the field shows it again: such an exposure would never end.  Lengths
  // beyond the trackbar's last decade are fine: its last position stands for them.
  double typed = 0.0;
  const bool usable = ReadItemNumber(page, kExposureLengthItem, &typed) && std::isfinite(typed) && typed >= 0.0 &&
                      typed <= kLongestExposureSeconds;
  if (!usable) {
    typed = camera->exposureLength;
    SetItemNumber(page, kExposureLengthItem, "%.2f", typed);
  }
  const float length = static_cast<float>(typed);
  SetItemValue(page, kExposureLengthTrackbar, TrackbarPositionOfLength(length));
  SetCameraExposureLength(camera, length);
  StartNextExposure(camera);
}

void ChooseMode(Window* page, Camera* camera) {
  const int16_t entry = GetItemValue(page, kExposureModeItem);
  if (entry >= EXPOSURE_FOCUS && entry <= EXPOSURE_COLOR) {
    SetCameraExposureMode(camera, entry);
  } else if (entry == kMultipleEntry && RunMultipleExposureDialog(camera) != 1) {
    SetItemValue(page, kExposureModeItem, ModeEntry(camera->exposureMode));
  }
}

void ChooseFilter(Window* page, Camera* camera) {
  const int16_t position = GetItemValue(page, kExposureFilterItem);
  if (MoveFilter(camera, position))
    SetCameraSelectedFilter(camera, position);
  else
    ShowAlert(ALERT_WARNING, ALERT_OK, "Can't set desired filter!");
}

}  // namespace

float LengthOfTrackbarPosition(int16_t position) {
  for (const LengthDecade& decade : kDecades)
    if (position <= decade.lastPosition)
      return static_cast<float>((position - decade.positionOffset) * decade.step);
  return static_cast<float>((kLengthPositionMax - 40) * 100.0);
}

int16_t TrackbarPositionOfLength(float seconds) {
  const double length = seconds * kLengthNudge;
  for (const PositionRule& rule : kPositionRules)
    if (length < rule.below)
      return static_cast<int16_t>((length + rule.lengthOffset) * rule.scale + rule.positionOffset);
  return kLengthPositionMax;
}

void CreateExposurePage(Window* control, Window* page) {
  // A preference of the program, not of the camera: usable without one.
  SetItemValue(page, kExposureNewWindowItem, GetNewWindowForEachExposure() ? 1 : 0);
  Camera* camera = GetConnectedCamera();
  if (!camera) {
    EnableItems(page, kExposureStartItem, kLastEnabledItem, 0);
    SetItemText(page, kExposureStartItem, "Start");
    return;
  }
  SetWindowTitle(control, "Camera Exposure Control");
  EnableItems(page, kExposureStartItem, kLastEnabledItem, 1);
  FillNames(page, kExposureModeItem, kModeNames, 4);
  SetItemValue(page, kExposureModeItem, ModeEntry(camera->exposureMode));
  FillNames(page, kExposureDarkItem, kDarkFrameNames, 4);
  SetItemValue(page, kExposureDarkItem, camera->darkFrameMode);

  char name[kCameraNameSize];
  int16_t width = 0, height = 0;
  Control* readouts = GetItemControl(page, kExposureReadoutItem);
  for (int16_t n = 1; n < INT16_MAX && GetCameraReadoutMode(camera, n, &width, &height, name); ++n)
    InsertComboItem(readouts, n, name);
  // Drivers that keep the mode themselves are left in the last one listed.
  SetCameraReadoutMode(camera, GetCameraReadoutModeIndex(camera));
  SetItemValue(page, kExposureReadoutItem, GetCameraReadoutModeIndex(camera));
  Control* antiblooms = GetItemControl(page, kExposureAntibloomItem);
  for (int16_t n = 1; n < INT16_MAX && GetCameraAntibloomName(camera, n, name); ++n)
    InsertComboItem(antiblooms, n, name);
  SetItemValue(page, kExposureAntibloomItem, GetCameraAntibloomIndex(camera));
  FillFilters(page, camera);
  SetItemValue(page, kExposureFilterColorItem, GetFilterColorDisplay() ? 1 : 0);

  Control* trackbar = GetItemControl(page, kExposureLengthTrackbar);
  SetControlMinimum(trackbar, kLengthPositionMin);
  SetControlMaximum(trackbar, kLengthPositionMax);
  ShowLength(page, camera->exposureLength);
  Control* progress = GetItemControl(page, kExposureProgressItem);
  SetControlMinimum(progress, 0);
  SetControlMaximum(progress, 100);
  SetItemText(page, kExposureStartItem, camera->exposureState == EXPOSURE_IDLE ? "Start" : "Stop");
  RefreshExposureStatus(0);
  SetDefaultItem(page, kExposureStartItem);
}

void HandleExposureItem(Window* page, int16_t item, int32_t code) {
  if (item == kExposureNewWindowItem) {
    SetNewWindowForEachExposure(!GetNewWindowForEachExposure());
    SetItemValue(page, kExposureNewWindowItem, GetNewWindowForEachExposure() ? 1 : 0);
    return;
  }
  Camera* camera = GetConnectedCamera();
  if (!camera) return;
  switch (item) {
    case kExposureStartItem: StartOrStop(page, camera); break;
    case kExposureModeItem: ChooseMode(page, camera); break;
    case kExposureDarkItem: SetCameraDarkFrameMode(camera, GetItemValue(page, kExposureDarkItem)); break;
    case kExposureReadoutItem: SetCameraReadoutMode(camera, GetItemValue(page, kExposureReadoutItem)); break;
    case kExposureAntibloomItem: SetCameraAntibloomIndex(camera, GetItemValue(page, kExposureAntibloomItem)); break;
    case kExposureFilterItem: ChooseFilter(page, camera); break;
    case kExposureFilterColorItem:
      ToggleFilterColorDisplay();
      SetItemValue(page, kExposureFilterColorItem, GetFilterColorDisplay() ? 1 : 0);
      break;
    case kExposureLengthTrackbar: {
      const float length = LengthOfTrackbarPosition(GetItemValue(page, kExposureLengthTrackbar));
      SetItemNumber(page, kExposureLengthItem, "%.2f", length);
      SetCameraExposureLength(camera, length);
      break;
    }
    default:
      break;
  }
}

}  // namespace quillet
