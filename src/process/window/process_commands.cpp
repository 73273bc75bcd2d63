// The Process menu's entry point, arithmetic, Convolve and Invert; see
// process_commands.h.
#include "process/window/process_commands.h"

#include "display/window/image_window.h"
#include "display/window/image_window_list.h"
#include "process/filters.h"
#include "process/window/geometry_commands.h"
#include "process/window/process_step.h"
#include "process/window/typed_number.h"
#include "toolkit/dialogs.h"

namespace quillet {
namespace {

// The menus that come here, by number.
constexpr int16_t kAddMenu = 130, kDivideMenu = 133, kRotateMenu = 134, kConvolveMenu = 135, kDebayerMenu = 141,
                  kProcessMenu = 260;
// Process menu items.
constexpr int16_t kFlipHorizontally = 6, kFlipVertically = 7, kTrim = 8, kShift = 9, kScale = 10, kInvert = 13,
                  kClip = 14, kCombine = 19, kSeparate = 20, kBalance = 21, kAlignAndStack = 23, kCalibrate = 25;
// Rotate submenu items; the first three turn by 90, 180 and 270 degrees.
constexpr int16_t kRotateOther = 4;
// The arithmetic submenus list the open images from this item on.
constexpr int16_t kFirstListedImage = 3;

constexpr const char* kStepNames[] = {"", "Add", "Subtract", "Multiply", "Divide"};

void ArithmeticCommand(ArithmeticOperation operation, Window* window, int16_t item) {
  if (item >= kFirstListedImage) {
    if (Window* second = NthImageWindow(static_cast<int16_t>(item - 2)))
      ImageArithmetic(operation, window, second, 0.0f);
    return;
  }
  char text[256] = "";
  if (!AskText("Constant:", text)) return;
  double constant;
  // A constant that holds no number would act as 0 and clear or zero the image;
  // one beyond the float range would do the same as 0 or infinity.
  if (!ReadTypedNumber(text, &constant) || !IsUsableConstant(constant)) {
    RefuseTypedText(text);
    return;
  }
  ImageArithmetic(operation, window, nullptr, static_cast<float>(constant));
}

void ProcessItem(Window* window, int16_t item) {
  switch (item) {
    case kFlipHorizontally:
    case kFlipVertically: FlipImage(window, item); break;
    case kTrim: TrimImageCommand(window); break;
    case kShift: ShiftImageCommand(window); break;
    case kScale: ScaleImageCommand(window); break;
    case kInvert: InvertImage(window); break;
    case kClip: ClipImage(window); break;
    case kSeparate: SeparateRGB(window); break;
    case kBalance: BalanceRGB(window); break;
    case kCalibrate: CalibrateCommand(window); break;
    default: break;
  }
}

}  // namespace

void ProcessCommand(int16_t menu, int16_t item) {
  // RGB Combine and Align and Stack work on whatever images are open, not on the one in front.
  if (menu == kProcessMenu && item == kCombine) {
    CombineRGBCommand();
    return;
  }
  if (menu == kProcessMenu && item == kAlignAndStack) {
    AlignAndStackCommand();
    return;
  }
  Window* window = CurrentImageWindow();
  if (!GetImageWindowRecord(window)) return;
  switch (menu) {
    case kRotateMenu:
      if (item >= 1 && item <= 3) RotateImage(window, 90.0 * item);
      if (item == kRotateOther) RotateOtherCommand(window);
      break;
    case kConvolveMenu: ConvolveImage(window, item); break;
    case kDebayerMenu: DebayerImage(window, item); break;
    case kProcessMenu: ProcessItem(window, item); break;
    default:
      // Add, Subtract, Multiply by and Divide by give operations 1 to 4 in menu order.
      if (menu >= kAddMenu && menu <= kDivideMenu)
        ArithmeticCommand(static_cast<ArithmeticOperation>(menu - kAddMenu + 1), window, item);
      break;
  }
}

int ImageArithmetic(ArithmeticOperation operation, Window* window, Window* second, float constant) {
  Image* secondImage = second ? GetImageWindowImage(second) : nullptr;
  if (second && !secondImage) return 0;
  ProcessStep step;
  if (!BeginInPlaceStep(window, &step)) return 0;
  if (secondImage)
    ArithmeticWithImage(GetImageFITS(step.image), operation, GetImageFITS(secondImage));
  else
    ArithmeticWithConstant(GetImageFITS(step.image), operation, constant);
  EndStep(&step, kStepNames[operation], STEP_KEEP_SELECTION);
  return 1;
}

int ConvolveImage(Window* window, int16_t number) {
  Kernel kernel;
  if (!GetImageWindowRecord(window) || !GetConvolutionKernel(number, &kernel)) return 0;
  Image* image = GetImageWindowImage(window);
  ProcessStep step;
  if (!BeginResizingStep(window, GetImageWidth(image), GetImageHeight(image), false, &step)) return 0;
  ConvolveSamples(step.before, GetImageFITS(step.image), &kernel);
  EndStep(&step, GetConvolutionKernelTitle(number), STEP_KEEP_SELECTION);
  return 1;
}

int InvertImage(Window* window) {
  ProcessStep step;
  if (!BeginInPlaceStep(window, &step)) return 0;
  InvertSamples(GetImageFITS(step.image));
  EndStep(&step, "Invert", STEP_KEEP_SELECTION);
  return 1;
}

void ResetProcessDialogValues() {
  ResetGeometryDialogValues();
  ResetClipValues();
  ResetRGBCombineChoices();
  ResetStackDialogValues();
  ResetCalibrateChoices();
}

}  // namespace quillet
