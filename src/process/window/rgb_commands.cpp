// RGB Combine, Separate and Balance over image windows, with the Combine
// choices remembered for the run and Balance's preview through the display's
// colour weights.
#include <cstdio>

#include "display/display_settings.h"
#include "display/window/image_window.h"
#include "display/window/image_window_list.h"
#include "process/rgb.h"
#include "process/window/process_commands.h"
#include "process/window/process_step.h"
#include "process/window/typed_number.h"
#include "resources/dialog_templates.h"
#include "resources/string_table.h"
#include "toolkit/dialogs.h"

namespace quillet {
namespace {

constexpr int16_t kOK = 1, kCancel = 2;
constexpr int16_t kComponentLists[3] = {4, 6, 8};     // red, green, blue
constexpr int16_t kBalanceSliders[3] = {4, 7, 10};    // red, green, blue
constexpr int16_t kBalanceFields[3] = {5, 8, 11};
constexpr int16_t kSeparateTables[3] = {TABLE_RED, TABLE_GREEN, TABLE_BLUE};
constexpr const char* kSeparateSuffixes[3] = {"%s (Red)", "%s (Green)", "%s (Blue)"};

struct CombineChoices {
  Window* windows[3] = {nullptr, nullptr, nullptr};
};

CombineChoices& Choices() {
  static CombineChoices choices;
  return choices;
}

int32_t CombineDialogCallback(int16_t event, Window* dialog, int32_t p1, int32_t) {
  CombineChoices& choices = Choices();
  if (event == EVT_CREATE) {
    for (int c = 0; c < 3; ++c) FillImageCombo(GetItemControl(dialog, kComponentLists[c]), choices.windows[c]);
    return 1;
  }
  if (event != EVT_ITEM) return 1;
  if (p1 == kOK) {
    for (int c = 0; c < 3; ++c) choices.windows[c] = NthImageWindow(GetItemValue(dialog, kComponentLists[c]));
    EndModalDialog(kOK);
  } else if (p1 == kCancel) {
    EndModalDialog(kCancel);
  }
  return 1;
}

// The Balance dialog's working window; the weights themselves are the display's.
int32_t BalanceDialogCallback(int16_t event, Window* dialog, int32_t p1, int32_t p2) {
  Window* window = static_cast<Window*>(GetWindowData(dialog));
  if (event == EVT_CREATE) {
    const DisplayColorWeights weights = GetDisplayColorWeights();
    const double values[3] = {weights.red, weights.green, weights.blue};
    for (int c = 0; c < 3; ++c) {
      SetControlMinimum(GetItemControl(dialog, kBalanceSliders[c]), 0);
      SetControlMaximum(GetItemControl(dialog, kBalanceSliders[c]), 200);
      SetItemValue(dialog, kBalanceSliders[c], static_cast<int16_t>(values[c] * 100));
      char text[64];
      std::snprintf(text, sizeof text, "%.2f", values[c]);
      SetItemText(dialog, kBalanceFields[c], text);
    }
    return 1;
  }
  if (event != EVT_ITEM) return 1;
  for (int c = 0; c < 3; ++c) {
    if (p1 == kBalanceSliders[c]) {
      const double value = GetItemValue(dialog, kBalanceSliders[c]) * 0.01;
      char text[64];
      std::snprintf(text, sizeof text, "%.2f", value);
      SetItemText(dialog, kBalanceFields[c], text);
      DisplayColorWeights weights = GetDisplayColorWeights();
      (c == 0 ? weights.red : c == 1 ? weights.green : weights.blue) = value;
      SetDisplayColorWeights(weights.red, weights.green, weights.blue);
      ImageWindow* record = GetImageWindowRecord(window);
      RenderDisplayBitmap(&record->view);
      InvalidateWindowRect(window, nullptr);
      UpdateWindowNow(window);
      return 1;
    }
    if (p1 == kBalanceFields[c] && p2 == ITEM_EDITED) {
      char text[256];
      const double typed = TypedNumberOr(GetItemText(dialog, kBalanceFields[c], text), 0.0);
      SetItemValue(dialog, kBalanceSliders[c], static_cast<int16_t>(typed * 100));
      return 1;
    }
  }
  if (p1 == kOK) {
    double weights[3];
    for (int c = 0; c < 3; ++c) {
      char text[256];
      // A weight that holds no number would act as 0 and clear that plane.
      if (!ReadTypedNumber(GetItemText(dialog, kBalanceFields[c], text), &weights[c])) {
        RefuseTypedText(text);
        return 1;
      }
    }
    SetDisplayColorWeights(weights[0], weights[1], weights[2]);
    EndModalDialog(kOK);
  } else if (p1 == kCancel) {
    EndModalDialog(kCancel);
  }
  return 1;
}

}  // namespace

void CombineRGBCommand() {
  if (RunModalDialog(DLG_RGB_COMBINE, nullptr, &CombineDialogCallback) != kOK) return;
  Image* components[3];
  for (int c = 0; c < 3; ++c) {
    components[c] = GetImageWindowImage(Choices().windows[c]);
    if (!components[c]) return;
  }
  for (Image* component : components)
    if (GetImageType(component) != IMAGE_MONO) {
      ShowAlert(ALERT_INFORMATION, ALERT_OK, "Can't make RGB combination out of a non-monochrome image!");
      return;
    }
  const Image* red = components[0];
  for (Image* component : components)
    if (GetImageWidth(component) != GetImageWidth(red) || GetImageHeight(component) != GetImageHeight(red)) {
      ShowAlert(ALERT_INFORMATION, ALERT_OK, "Can't make RGB combination out of different-sized images!");
      return;
    }
  Image* image = CreateImage("New Image", IMAGE_RGB, 3, GetImageHeight(red), GetImageWidth(red));
  if (!image) {
    ShowStringAlert(ALERT_OK, STR_NO_MEMORY);
    return;
  }
  CombineRGBSamples(GetImageFITS(components[0]), GetImageFITS(components[1]), GetImageFITS(components[2]),
                    GetImageFITS(image));
  if (Window* window = ShowNewImage(image)) FinishNewWindow(window);
}

void SeparateRGB(Window* window) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record) return;
  Image* source = record->view.image;
  if (GetImageType(source) != IMAGE_RGB) {
    ShowAlert(ALERT_INFORMATION, ALERT_OK,
              "Quillet can't do RGB color separation because this is not an RGB color image.");
    return;
  }
  char title[kImageTitleCapacity];
  std::snprintf(title, sizeof title, "%s", GetImageTitle(source));
  const float minimum = GetDisplayMinimum(&record->view), maximum = GetDisplayMaximum(&record->view);
  for (int c = 0; c < 3; ++c) {
    char planeTitle[kImageTitleCapacity + 16];
    std::snprintf(planeTitle, sizeof planeTitle, kSeparateSuffixes[c], title);
    Image* image = CreateImage(planeTitle, IMAGE_MONO, 1, GetImageHeight(source), GetImageWidth(source));
    if (!image) {
      ShowStringAlert(ALERT_OK, STR_NO_MEMORY);
      return;
    }
    CopyPlaneSamples(GetImageFITS(source), c, GetImageFITS(image));
    Window* plane = ShowNewImage(image);
    if (!plane) return;
    DisplayView* view = GetImageWindowView(plane);
    SetColorTable(view, kSeparateTables[c]);
    SetDisplayScalingMode(view, SCALING_MANUAL);
    SetDisplayMinimum(view, minimum);
    SetDisplayMaximum(view, maximum);
    FinishNewWindow(plane);
  }
}

void BalanceRGB(Window* window) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record || GetImageType(record->view.image) != IMAGE_RGB) return;
  ResetDisplayColorWeights();
  const bool accepted = RunModalDialog(DLG_RGB_BALANCE, window, &BalanceDialogCallback) == kOK;
  const DisplayColorWeights chosen = GetDisplayColorWeights();
  ResetDisplayColorWeights();
  ProcessStep step;
  if (accepted && BeginInPlaceStep(window, &step)) {
    const double weights[3] = {chosen.red, chosen.green, chosen.blue};
    BalanceSamples(GetImageFITS(step.image), weights);
    EndStep(&step, "Balance", STEP_KEEP_SELECTION);
    return;
  }
  RenderDisplayBitmap(&record->view);
  InvalidateWindowRect(window, nullptr);
}

void ResetRGBCombineChoices() { Choices() = CombineChoices{}; }

}  // namespace quillet
