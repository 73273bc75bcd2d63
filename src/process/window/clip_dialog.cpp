// Clip: the Clip Image Data dialog with its live preview, and the clip values it
// remembers for the run.
//
// While the dialog is open the image shows the target sample set and the step
// holds the source (the samples as they were): every preview is computed from
// the source, so Cancel can put it back exactly.
#include <cstdio>
#include <initializer_list>

#include "display/level_scale.h"
#include "display/window/image_window.h"
#include "process/filters.h"
#include "process/window/process_commands.h"
#include "process/window/process_step.h"
#include "process/window/typed_number.h"
#include "resources/dialog_templates.h"
#include "toolkit/dialogs.h"

namespace quillet {
namespace {

constexpr int16_t kOK = 1, kCancel = 2, kUpperSlider = 4, kUpperThreshold = 5, kUpperReplacement = 7,
                  kLowerSlider = 9, kLowerThreshold = 10, kLowerReplacement = 12, kLivePreview = 13;

struct ClipValues {
  float upperThreshold = 65535.0f, upperReplacement = 65535.0f;
  float lowerThreshold = 0.0f, lowerReplacement = 0.0f;
  bool preview = true;
};

ClipValues& RememberedClip() {
  static ClipValues values;
  return values;
}

// What the command holds while its dialog is open.
struct ClipSession {
  ProcessStep step;  // step.before is the source; the image holds the target
  double minimum, maximum;  // the statistics when the command started
  double upperThreshold, upperReplacement, lowerThreshold, lowerReplacement;  // working values
  bool preview;
  LevelScale scale;  // the sliders' spread over minimum..maximum (level_scale.h)
};

int16_t PositionOfValue(Window* dialog, int16_t slider, const ClipSession* clip, double value) {
  const int16_t low = GetControlMinimum(GetItemControl(dialog, slider));
  const int16_t high = GetControlMaximum(GetItemControl(dialog, slider));
  if (clip->maximum == clip->minimum) return value >= clip->maximum ? high : low;
  // A value beyond the image's range (the starting 65535 on a faint frame) puts
  // the slider at its end, as the slider itself would.
  return static_cast<int16_t>(low + LevelPosition(clip->scale, value));
}

double ValueOfPosition(Window* dialog, int16_t slider, const ClipSession* clip) {
  Control* control = GetItemControl(dialog, slider);
  return LevelValue(clip->scale, GetControlValue(control) - GetControlMinimum(control));
}

void ShowValue(Window* dialog, int16_t item, double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.02f", value);
  SetItemText(dialog, item, text);
}

void ShowTarget(ClipSession* clip, double upperThreshold, double upperReplacement, double lowerThreshold,
                double lowerReplacement) {
  ClipSamples(clip->step.before, GetImageFITS(clip->step.image), static_cast<float>(upperThreshold),
              static_cast<float>(upperReplacement), static_cast<float>(lowerThreshold),
              static_cast<float>(lowerReplacement));
  ShowStepProgress(&clip->step);
}

void Preview(ClipSession* clip) {
  ShowTarget(clip, clip->upperThreshold, clip->upperReplacement, clip->lowerThreshold, clip->lowerReplacement);
}

// The four fields read as numbers; a field without one keeps its working value.
void ReadFields(Window* dialog, ClipSession* clip) {
  char text[256];
  clip->upperThreshold = TypedNumberOr(GetItemText(dialog, kUpperThreshold, text), clip->upperThreshold);
  clip->upperReplacement = TypedNumberOr(GetItemText(dialog, kUpperReplacement, text), clip->upperReplacement);
  clip->lowerThreshold = TypedNumberOr(GetItemText(dialog, kLowerThreshold, text), clip->lowerThreshold);
  clip->lowerReplacement = TypedNumberOr(GetItemText(dialog, kLowerReplacement, text), clip->lowerReplacement);
}

void PlaceSliders(Window* dialog, ClipSession* clip) {
  SetItemValue(dialog, kUpperSlider, PositionOfValue(dialog, kUpperSlider, clip, clip->upperThreshold));
  SetItemValue(dialog, kLowerSlider, PositionOfValue(dialog, kLowerSlider, clip, clip->lowerThreshold));
}

void SliderMoved(Window* dialog, ClipSession* clip, bool upper) {
  const double value = ValueOfPosition(dialog, upper ? kUpperSlider : kLowerSlider, clip);
  (upper ? clip->upperThreshold : clip->lowerThreshold) = value;
  (upper ? clip->upperReplacement : clip->lowerReplacement) = value;
  ShowValue(dialog, upper ? kUpperThreshold : kLowerThreshold, value);
  ShowValue(dialog, upper ? kUpperReplacement : kLowerReplacement, value);
  if (clip->preview) Preview(clip);
}

int32_t ClipDialogCallback(int16_t event, Window* dialog, int32_t p1, int32_t p2) {
  auto* clip = static_cast<ClipSession*>(GetWindowData(dialog));
  ClipValues& remembered = RememberedClip();
  if (event == EVT_CREATE) {
    clip->upperThreshold = remembered.upperThreshold;
    clip->upperReplacement = remembered.upperReplacement;
    clip->lowerThreshold = remembered.lowerThreshold;
    clip->lowerReplacement = remembered.lowerReplacement;
    clip->preview = remembered.preview;
    ShowValue(dialog, kUpperThreshold, clip->upperThreshold);
    ShowValue(dialog, kUpperReplacement, clip->upperReplacement);
    ShowValue(dialog, kLowerThreshold, clip->lowerThreshold);
    ShowValue(dialog, kLowerReplacement, clip->lowerReplacement);
    // The sliders spend most of their travel where most samples lie, in steps
    // finer than a thousandth of the range.
    clip->scale = MakeLevelScale(clip->step.image, clip->minimum, clip->maximum);
    for (int16_t slider : {kUpperSlider, kLowerSlider}) {
      SetControlMinimum(GetItemControl(dialog, slider), 0);
      SetControlMaximum(GetItemControl(dialog, slider), kLevelSteps);
    }
    PlaceSliders(dialog, clip);
    SetItemValue(dialog, kLivePreview, clip->preview);
    return 1;
  }
  if (event != EVT_ITEM) return 1;
  switch (p1) {
    case kUpperSlider:
    case kLowerSlider: SliderMoved(dialog, clip, p1 == kUpperSlider); break;
    case kUpperThreshold:
    case kUpperReplacement:
    case kLowerThreshold:
    case kLowerReplacement:
      if (p2 != ITEM_EDITED) break;
      ReadFields(dialog, clip);
      PlaceSliders(dialog, clip);
      if (clip->preview) Preview(clip);
      break;
    case kLivePreview:
      clip->preview = !clip->preview;
      SetItemValue(dialog, kLivePreview, clip->preview);
      if (clip->preview)
        Preview(clip);
      else  // thresholds that change nothing: the samples as they were
        ShowTarget(clip, clip->maximum, clip->maximum, clip->minimum, clip->minimum);
      break;
    case kOK:
      remembered.preview = clip->preview;
      ReadFields(dialog, clip);
      remembered.upperThreshold = static_cast<float>(clip->upperThreshold);
      remembered.upperReplacement = static_cast<float>(clip->upperReplacement);
      remembered.lowerThreshold = static_cast<float>(clip->lowerThreshold);
      remembered.lowerReplacement = static_cast<float>(clip->lowerReplacement);
      ClipSamples(clip->step.before, GetImageFITS(clip->step.image), remembered.upperThreshold,
                  remembered.upperReplacement, remembered.lowerThreshold, remembered.lowerReplacement);
      EndModalDialog(kOK);
      break;
    case kCancel: EndModalDialog(kCancel); break;
    default: break;
  }
  return 1;
}

}  // namespace

void ClipImage(Window* window) {
  Image* image = GetImageWindowImage(window);
  if (!image) return;
  ClipSession clip{};
  clip.maximum = GetImageMaximum(image);
  clip.minimum = GetImageMinimum(image);
  // The target starts as a copy, so that whatever repaints the window before the
  // first preview shows the picture as it is.
  if (!BeginResizingStep(window, GetImageWidth(image), GetImageHeight(image), true, &clip.step)) return;
  if (RunModalDialog(DLG_CLIP_IMAGE, &clip, &ClipDialogCallback) == kOK)
    EndStep(&clip.step, "Clip", STEP_KEEP_SELECTION);
  else
    CancelStep(&clip.step);
}

void ResetClipValues() { RememberedClip() = ClipValues{}; }

}  // namespace quillet
