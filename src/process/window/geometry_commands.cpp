// The geometric Process commands; see geometry_commands.h.
#include "process/window/geometry_commands.h"

#include <cstdio>

#include "process/geometry.h"
#include "process/window/process_step.h"
#include "toolkit/dialogs.h"

namespace quillet {
namespace {

// Every caller in this file checks GetImageWindowRecord before it calls these two.
int16_t Width(Window* window) { return GetImageWidth(GetImageWindowImage(window)); }
int16_t Height(Window* window) { return GetImageHeight(GetImageWindowImage(window)); }

}  // namespace

// The counts are 64-bit so that a derived size (such as a width less its margins) can go below 1
// or past 16 bits without wrapping before IsImageSizeAllowed sees it. On refusal it shows an
// information alert and returns false before any step begins.
bool AcceptSize(int64_t columns, int64_t rows) {
  if (IsImageSizeAllowed(columns, rows)) return true;
  char text[200];
  std::snprintf(text, sizeof text,
                "Quillet can't make an image of %lld x %lld pixels: each side must be 1 to %d pixels.",
                static_cast<long long>(columns), static_cast<long long>(rows), kMaxAxisLength);
  ShowAlert(ALERT_INFORMATION, ALERT_OK, text);
  return false;
}

int FlipImage(Window* window, int16_t item) {
  // Only items 6 and 7 flip; item 6 passes true to FlipImageSamples.
  if (!GetImageWindowRecord(window) || (item != 6 && item != 7)) return 0;
  ProcessStep step;
  // With `copy` false the new sample set starts empty, and FlipImageSamples fills it from
  // step.before.
  if (!BeginResizingStep(window, Width(window), Height(window), false, &step)) return 0;
  // The PixelMap that the sample function returns is what MoveStepObjects moves the marked objects
  // by.
  MoveStepObjects(&step, FlipImageSamples(step.before, GetImageFITS(step.image), item == 6));
  EndStep(&step, "Flip", STEP_CLEAR_SELECTION | STEP_CROP_WINDOW);
  return 1;
}

int TrimImageMargins(Window* window, int32_t left, int32_t right, int32_t top, int32_t bottom) {
  if (!GetImageWindowRecord(window)) return 0;
  // Widening before subtracting: width 100 with margins 60 and 50 gives -10, which AcceptSize
  // refuses, and negative margins make the result larger.
  const int64_t columns = int64_t{Width(window)} - left - right;
  const int64_t rows = int64_t{Height(window)} - top - bottom;
  if (!AcceptSize(columns, rows)) return 0;
  ProcessStep step;
  // Once AcceptSize has passed, both counts fit the int16_t axis.
  if (!BeginResizingStep(window, static_cast<int16_t>(columns), static_cast<int16_t>(rows), false, &step)) return 0;
  // Only left and top are passed, as the offset; the new size already fixes the right and bottom
  // edges.
  MoveStepObjects(&step, TrimImageSamples(step.before, GetImageFITS(step.image), left, top));
  EndStep(&step, "Trim", STEP_CLEAR_SELECTION | STEP_CROP_WINDOW);
  return 1;
}

int ShiftImage(Window* window, double right, double down, int wrap) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record) return 0;
  ProcessStep step;
  // Unlike the other commands, `copy` is true here, so the new set starts with the present
  // samples, and only record->editPlane is handed to ShiftImageSamples.
  if (!BeginResizingStep(window, Width(window), Height(window), true, &step)) return 0;
  MoveStepObjects(&step, ShiftImageSamples(step.before, GetImageFITS(step.image), record->editPlane, right, down, wrap != 0));
  // The size is unchanged, so there is no STEP_CROP_WINDOW.
  EndStep(&step, "Shift", STEP_CLEAR_SELECTION);
  return 1;
}

int ScaleImageTo(Window* window, int32_t columns, int32_t rows, double horizontal, double vertical) {
  if (!GetImageWindowRecord(window) || !AcceptSize(columns, rows)) return 0;
  ProcessStep step;
  if (!BeginResizingStep(window, static_cast<int16_t>(columns), static_cast<int16_t>(rows), false, &step)) return 0;
  MoveStepObjects(&step, ScaleImageSamples(step.before, GetImageFITS(step.image), horizontal, vertical));
  EndStep(&step, "Scale", STEP_CLEAR_SELECTION | STEP_CROP_WINDOW);
  return 1;
}

int RotateImage(Window* window, double degrees) {
  if (!GetImageWindowRecord(window)) return 0;
  // The result size is planned before anything changes, so a rotation too large to hold is refused
  // without touching the image.
  const RotationPlan plan = PlanRotation(Width(window), Height(window), degrees);
  if (!AcceptSize(plan.columns, plan.rows)) return 0;
  ProcessStep step;
  if (!BeginResizingStep(window, static_cast<int16_t>(plan.columns), static_cast<int16_t>(plan.rows), false, &step))
    return 0;
  MoveStepObjects(&step, RotateImageSamples(step.before, GetImageFITS(step.image), &plan));
  EndStep(&step, "Rotate", STEP_CLEAR_SELECTION | STEP_CROP_WINDOW);
  return 1;
}

}  // namespace quillet
