// The dialog for samples that no longer fit their FITS data type; see
// sample_type_dialog.h.
#include "app/sample_type_dialog.h"

#include <cstdio>

#include "display/window/image_window.h"
#include "display/window/image_window_list.h"
#include "image/fits_type_fit.h"
#include "resources/dialog_templates.h"
#include "resources/string_table.h"
#include "toolkit/dialogs.h"

namespace quillet {
namespace {

constexpr int16_t kOK = 1, kCancel = 2, kMessage = 3, kAsFloat = 4, kClamp = 5;

struct TypeChoice {
  const char* title;
  int32_t bitpix;
  int16_t chosen;  // kAsFloat or kClamp at OK
};

int32_t SampleTypeDialogCallback(int16_t event, Window* dialog, int32_t p1, int32_t) {
  auto* choice = static_cast<TypeChoice*>(GetWindowData(dialog));
  if (event == EVT_CREATE) {
    // The title is an argument of the program's own format, never a format itself.
    char text[512];
    std::snprintf(text, sizeof text,
                  "The samples of \"%s\" no longer fit the file's data type (BITPIX %d): saved in it, "
                  "some would change.",
                  choice->title, static_cast<int>(choice->bitpix));
    SetItemText(dialog, kMessage, text);
    CheckRadioItem(dialog, kAsFloat, kClamp, kAsFloat);
    return 1;
  }
  if (event != EVT_ITEM) return 1;
  switch (p1) {
    case kAsFloat:
    case kClamp: CheckRadioItem(dialog, kAsFloat, kClamp, static_cast<int16_t>(p1)); break;
    case kOK:
      choice->chosen = GetSelectedRadioItem(dialog, kAsFloat, kClamp);
      EndModalDialog(kOK);
      break;
    case kCancel: EndModalDialog(kCancel); break;
    default: break;
  }
  return 1;
}

}  // namespace

bool MakeSamplesFitForSaving(Image* image, const char* title) {
  FITSImage* fits = GetImageFITS(image);
  const FITSTypeFit fit = CheckFITSTypeFit(fits);
  if (fit.fits) {
    if (AddChosenBlank(fits, fit)) return true;
    ShowStringAlert(ALERT_OK, STR_NO_MEMORY);
    return false;
  }
  TypeChoice choice{title, fits->bitpix, kAsFloat};
  if (RunModalDialog(DLG_SAMPLES_DONT_FIT, &choice, &SampleTypeDialogCallback) != kOK) return false;
  if (choice.chosen == kClamp) {
    if (!ClampFITSToInteger(fits, fits->bitpix)) {
      ShowStringAlert(ALERT_OK, STR_NO_MEMORY);
      return false;
    }
    // The window shows what the file now holds.
    Window* window = GetImageWindow(image);
    const int modified = window ? GetImageWindowModified(window) : 0;
    ImageChanged(image);
    if (window) SetImageWindowModified(window, modified);
    return true;
  }
  if (ConvertFITSToFloat(fits, -32)) return true;
  ShowStringAlert(ALERT_OK, STR_NO_MEMORY);
  return false;
}

}  // namespace quillet
