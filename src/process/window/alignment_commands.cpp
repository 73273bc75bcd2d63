// Align to and Mosaic with; see alignment_commands.h.
#include "process/window/alignment_commands.h"

#include <cstdio>

#include "analysis/alignment.h"
#include "display/window/image_window.h"
#include "process/mosaic.h"
#include "process/resample.h"
#include "process/window/geometry_commands.h"
#include "process/window/process_step.h"
#include "toolkit/dialogs.h"

namespace quillet {
namespace {

constexpr const char* kNoMatrix = "Can't create image alignment matrix!";
constexpr const char* kNoMemory = "Can't allocate memory to align image.";

// The map from `source` to `target`, or false after the fit's own warning and
// the command's error.
bool FindMap(const Image* source, const Image* target, AlignmentFit* fit, bool* automatic) {
  switch (RegisterImages(source, target, fit, automatic)) {
    case ALIGNMENT_FITTED: return true;
    case ALIGNMENT_NO_PAIRS: ShowAlert(ALERT_WARNING, ALERT_OK, "No common marked objects to align by!"); break;
    case ALIGNMENT_SINGULAR: ShowAlert(ALERT_WARNING, ALERT_OK, "Unable to calculate alignment matrices!"); break;
  }
  ShowAlert(ALERT_ERROR, ALERT_OK, kNoMatrix);
  return false;
}

}  // namespace

void ReportAutomaticMatch(int pairs, double rmsPixels) {
  char text[200];
  std::snprintf(text, sizeof text,
                "The images were aligned by %d stars matched automatically, with a residual of %.2f pixels rms.",
                pairs, rmsPixels);
  ShowAlert(ALERT_INFORMATION, ALERT_OK, text);
}

int AlignImage(Window* window, Window* reference) {
  Image* image = GetImageWindowImage(window);
  Image* referenceImage = GetImageWindowImage(reference);
  if (!image || !referenceImage || image == referenceImage) return 0;
  AlignmentFit fit;
  bool automatic;
  if (!FindMap(referenceImage, image, &fit, &automatic)) return 0;
  ProcessStep step;
  if (!BeginResizingStep(window, GetImageWidth(image), GetImageHeight(image), false, &step)) {
    ShowAlert(ALERT_ERROR, ALERT_OK, kNoMemory);
    return 0;
  }
  ApplyAlignment(step.before, GetImageFITS(step.image), fit.matrix);
  MoveStepObjects(&step, AlignmentPixelMap(fit.matrix));
  EndStep(&step, "Align", STEP_CLEAR_SELECTION);
  if (automatic) ReportAutomaticMatch(fit.pairs, fit.rmsPixels);
  return 1;
}

int MosaicImage(Window* window, Window* other) {
  Image* image = GetImageWindowImage(window);
  Image* otherImage = GetImageWindowImage(other);
  if (!image || !otherImage || image == otherImage) return 0;
  AlignmentFit toImage, toOther;
  bool automatic, automaticBack;
  if (!FindMap(otherImage, image, &toImage, &automatic)) return 0;
  const MosaicCanvas canvas = PlanMosaicCanvas(GetImageWidth(image), GetImageHeight(image),
                                               GetImageWidth(otherImage), GetImageHeight(otherImage),
                                               toImage.matrix);
  // A wild fit can ask for a canvas no image can have; it would wrap a 16-bit axis.
  if (!AcceptSize(canvas.columns, canvas.rows)) return 0;
  // The way back is fitted before the image takes its new, empty canvas: a
  // failure then leaves the image as it was, and automatic matching sees the
  // image's own stars.
  if (!FindMap(image, otherImage, &toOther, &automaticBack)) return 0;
  ProcessStep step;
  if (!BeginResizingStep(window, static_cast<int16_t>(canvas.columns), static_cast<int16_t>(canvas.rows), false,
                         &step)) {
    ShowAlert(ALERT_ERROR, ALERT_OK, kNoMemory);
    return 0;
  }
  MosaicSamples(step.before, GetImageFITS(otherImage), GetImageFITS(step.image), &canvas, toOther.matrix);
  MoveStepObjects(&step, TrimPixelMap(static_cast<int32_t>(canvas.left), static_cast<int32_t>(canvas.top)));
  EndStep(&step, "Mosaic", STEP_CLEAR_SELECTION | STEP_CROP_WINDOW);
  if (automatic) ReportAutomaticMatch(toImage.pairs, toImage.rmsPixels);
  return 1;
}

}  // namespace quillet
