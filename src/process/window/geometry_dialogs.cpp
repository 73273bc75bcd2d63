// The Trim, Shift and Scale dialogs and the Rotate Other prompt, and the values
// they remember for the run; the commands themselves are in geometry_commands.cpp.
//
// Sizes and margins are read and kept as 32-bit counts so that nothing a user
// types wraps into a 16-bit axis; the commands refuse sizes the program can't hold.
#include <cstdio>
#include <cstdlib>

#include "display/window/image_window.h"
#include "process/geometry.h"
#include "process/window/geometry_commands.h"
#include "process/window/process_commands.h"
#include "process/window/typed_number.h"
#include "resources/dialog_templates.h"
#include "toolkit/dialogs.h"

namespace quillet {
namespace {

// These match the values RunModalDialog returns, and the commands below compare them with it.
constexpr int16_t kOK = 1, kCancel = 2;

// The Trim dialog's last confirmed values; toSelection chooses the selection's bounds over the
// typed margins.
struct TrimValues {
  bool toSelection = false;
  int32_t left = 0, right = 0, top = 0, bottom = 0;
};
struct ShiftValues {
  double right = 0.0, down = 0.0;
  int wrap = 0;
};
// actualSize records whether the To Size radio was chosen at OK, and it decides which values
// ScaleImageCommand passes on.
struct ScaleValues {
  double horizontal = 1.0, vertical = 1.0;
  bool proportional = true;
  bool actualSize = true;
};
// One record for the whole run; angle is used only by RotateOtherCommand.
struct RememberedValues {
  TrimValues trim;
  ShiftValues shift;
  ScaleValues scale;
  double angle = 0.0;
};

// A function-local static is built on first use and kept for the run; ResetGeometryDialogValues
// overwrites it with the defaults.
RememberedValues& Remembered() {
  static RememberedValues values;
  return values;
}

void SetItemInteger(Window* dialog, int16_t item, int32_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%d", value);
  SetItemText(dialog, item, text);
}

void SetItemReal(Window* dialog, int16_t item, const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  SetItemText(dialog, item, text);
}

// Text with no leading number reads as 0, and anything after the number is ignored.
int32_t ItemInteger(Window* dialog, int16_t item) {
  char text[256];
  return static_cast<int32_t>(std::strtol(GetItemText(dialog, item, text), nullptr, 10));
}

// TypedNumberOr is given 0.0 as the value to use when the text holds no number.
double ItemReal(Window* dialog, int16_t item) {
  char text[256];
  return TypedNumberOr(GetItemText(dialog, item, text), 0.0);
}

// ---- Trim ----------------------------------------------------------------------

constexpr int16_t kTrimToSelection = 3, kTrimMargins = 4, kTrimLeft = 6, kTrimRight = 8, kTrimTop = 10,
                  kTrimBottom = 12;

// On create the fields show the remembered values; only OK writes them back, so Cancel leaves the
// remembered values as they were.
int32_t TrimDialogCallback(int16_t event, Window* dialog, int32_t p1, int32_t p2) {
  TrimValues& trim = Remembered().trim;
  if (event == EVT_CREATE) {
    SetItemInteger(dialog, kTrimLeft, trim.left);
    SetItemInteger(dialog, kTrimRight, trim.right);
    SetItemInteger(dialog, kTrimTop, trim.top);
    SetItemInteger(dialog, kTrimBottom, trim.bottom);
    CheckRadioItem(dialog, kTrimToSelection, kTrimMargins, trim.toSelection ? kTrimToSelection : kTrimMargins);
    return 1;
  }
  // Other events are answered with 1 and otherwise ignored.
  if (event != EVT_ITEM) return 1;
  const int16_t item = static_cast<int16_t>(p1);
  switch (item) {
    case kTrimToSelection:
    case kTrimMargins: CheckRadioItem(dialog, kTrimToSelection, kTrimMargins, item); break;
    case kTrimLeft:
    case kTrimRight:
    case kTrimTop:
    case kTrimBottom:
      // Typing into any margin field switches the radio to Margins, but only when the notice is
      // ITEM_EDITED.
      if (p2 == ITEM_EDITED) CheckRadioItem(dialog, kTrimToSelection, kTrimMargins, kTrimMargins);
      break;
    case kOK:
      // All four margins are stored even when toSelection is chosen, so they come back the next
      // time.
      trim.toSelection = GetSelectedRadioItem(dialog, kTrimToSelection, kTrimMargins) == kTrimToSelection;
      trim.left = ItemInteger(dialog, kTrimLeft);
      trim.right = ItemInteger(dialog, kTrimRight);
      trim.top = ItemInteger(dialog, kTrimTop);
      trim.bottom = ItemInteger(dialog, kTrimBottom);
      EndModalDialog(kOK);
      break;
    case kCancel: EndModalDialog(kCancel); break;
    default: break;
  }
  return 1;
}

// ---- Shift ---------------------------------------------------------------------

constexpr int16_t kShiftRight = 4, kShiftDown = 7, kShiftWrap = 10;

int32_t ShiftDialogCallback(int16_t event, Window* dialog, int32_t p1, int32_t) {
  ShiftValues& shift = Remembered().shift;
  if (event == EVT_CREATE) {
    SetItemReal(dialog, kShiftRight, "%.2f", shift.right);
    SetItemReal(dialog, kShiftDown, "%.2f", shift.down);
    // The checkbox state is set from the stored int as an int16_t item value.
    SetItemValue(dialog, kShiftWrap, static_cast<int16_t>(shift.wrap));
    return 1;
  }
  if (event != EVT_ITEM) return 1;
  switch (p1) {
    // The checkbox is toggled by hand: a click flips its value between 0 and 1.
    case kShiftWrap: SetItemValue(dialog, kShiftWrap, GetItemValue(dialog, kShiftWrap) == 0 ? 1 : 0); break;
    case kOK:
      shift.right = ItemReal(dialog, kShiftRight);
      shift.down = ItemReal(dialog, kShiftDown);
      shift.wrap = GetItemValue(dialog, kShiftWrap);
      EndModalDialog(kOK);
      break;
    case kCancel: EndModalDialog(kCancel); break;
    default: break;
  }
  return 1;
}

// ---- Scale ---------------------------------------------------------------------

constexpr int16_t kScaleByFactors = 3, kScaleToSize = 4, kScaleHorizontal = 6, kScaleVertical = 8,
                  kScaleWidth = 10, kScaleHeight = 12, kScaleProportional = 13;

// The dialog's working values: the image's size it starts from and the size
// chosen at OK.
struct ScaleDialog {
  // baseColumns and baseRows hold the image's size when the dialog opens and never change.
  // horizontal and vertical follow the factors as they are edited, while columns and rows are only
  // filled at OK.
  int32_t baseColumns, baseRows;
  int32_t columns, rows;
  double horizontal, vertical;
  bool proportional;
};

void ChooseScaleMode(Window* dialog, int16_t radio) { CheckRadioItem(dialog, kScaleByFactors, kScaleToSize, radio); }

// Typing a factor selects By Factors and recomputes the size on the same axis. For a 400 x 300
// image with 0.5 typed as the horizontal factor, the width becomes ScaledLength(400, 0.5). With
// proportional on, the vertical factor field takes the same text and the height becomes
// ScaledLength(300, 0.5).
void ScaleFactorEdited(Window* dialog, ScaleDialog* scale, bool horizontal) {
  ChooseScaleMode(dialog, kScaleByFactors);
  const int16_t field = horizontal ? kScaleHorizontal : kScaleVertical;
  const int16_t other = horizontal ? kScaleVertical : kScaleHorizontal;
  const double factor = ItemReal(dialog, field);
  (horizontal ? scale->horizontal : scale->vertical) = factor;
  const int64_t length = ScaledLength(horizontal ? scale->baseColumns : scale->baseRows, factor);
  if (scale->proportional) {
    (horizontal ? scale->vertical : scale->horizontal) = factor;
    char text[256];
    // The typed text is copied verbatim rather than reformatted, so both factor fields read
    // exactly alike.
    SetItemText(dialog, other, GetItemText(dialog, field, text));
    SetItemInteger(dialog, horizontal ? kScaleHeight : kScaleWidth,
                   static_cast<int32_t>(ScaledLength(horizontal ? scale->baseRows : scale->baseColumns, factor)));
  }
  SetItemInteger(dialog, horizontal ? kScaleWidth : kScaleHeight, static_cast<int32_t>(length));
}

// Typing a size selects To Size and derives the factor as the typed length over the base length.
// For a base width of 400 and a typed 300, the factor is 0.75; with proportional on, the height
// becomes ScaledLength(baseRows, 0.75).
void ScaleSizeEdited(Window* dialog, ScaleDialog* scale, bool width) {
  ChooseScaleMode(dialog, kScaleToSize);
  const int32_t length = ItemInteger(dialog, width ? kScaleWidth : kScaleHeight);
  const double factor = static_cast<double>(length) / (width ? scale->baseColumns : scale->baseRows);
  (width ? scale->horizontal : scale->vertical) = factor;
  if (scale->proportional) {
    (width ? scale->vertical : scale->horizontal) = factor;
    // The factor fields show "%.3f"-rounded text, while the struct keeps the unrounded factor.
    SetItemReal(dialog, width ? kScaleVertical : kScaleHorizontal, "%.3f", factor);
    SetItemInteger(dialog, width ? kScaleHeight : kScaleWidth,
                   static_cast<int32_t>(ScaledLength(width ? scale->baseRows : scale->baseColumns, factor)));
  }
  SetItemReal(dialog, width ? kScaleHorizontal : kScaleVertical, "%.3f", factor);
}

int32_t ScaleDialogCallback(int16_t event, Window* dialog, int32_t p1, int32_t p2) {
  ScaleValues& remembered = Remembered().scale;
  // This is the ScaleDialog that ScaleImageCommand passed to RunModalDialog; it lives on that
  // command's stack while the dialog runs.
  auto* scale = static_cast<ScaleDialog*>(GetWindowData(dialog));
  if (event == EVT_CREATE) {
    scale->proportional = remembered.proportional;
    scale->horizontal = remembered.horizontal;
    scale->vertical = remembered.vertical;
    // The size fields always start at the image's present size, while the factor fields show the
    // remembered factors, so the two need not agree until one of them is edited.
    ChooseScaleMode(dialog, remembered.actualSize ? kScaleToSize : kScaleByFactors);
    SetItemInteger(dialog, kScaleWidth, scale->baseColumns);
    SetItemInteger(dialog, kScaleHeight, scale->baseRows);
    SetItemReal(dialog, kScaleHorizontal, "%.3f", remembered.horizontal);
    SetItemReal(dialog, kScaleVertical, "%.3f", remembered.vertical);
    SetItemValue(dialog, kScaleProportional, scale->proportional);
    return 1;
  }
  if (event != EVT_ITEM) return 1;
  // Edits are acted on only for ITEM_EDITED notices, and other notices from those fields are
  // ignored.
  const bool edited = p2 == ITEM_EDITED;
  switch (p1) {
    case kScaleByFactors:
    case kScaleToSize: ChooseScaleMode(dialog, static_cast<int16_t>(p1)); break;
    case kScaleHorizontal:
    case kScaleVertical:
      if (edited) ScaleFactorEdited(dialog, scale, p1 == kScaleHorizontal);
      break;
    case kScaleWidth:
    case kScaleHeight:
      if (edited) ScaleSizeEdited(dialog, scale, p1 == kScaleWidth);
      break;
    case kScaleProportional:
      // Turning proportional on copies the horizontal factor into the vertical factor and height
      // fields; turning it off leaves every field as it is.
      scale->proportional = !scale->proportional;
      SetItemValue(dialog, kScaleProportional, scale->proportional);
      if (scale->proportional) {
        scale->horizontal = scale->vertical = ItemReal(dialog, kScaleHorizontal);
        SetItemReal(dialog, kScaleVertical, "%.3f", scale->horizontal);
        SetItemInteger(dialog, kScaleHeight, static_cast<int32_t>(ScaledLength(scale->baseRows, scale->horizontal)));
      }
      break;
    case kOK:
      // The factors are read back from the field text, so the remembered factors carry the "%.3f"
      // rounding.
      remembered.horizontal = ItemReal(dialog, kScaleHorizontal);
      remembered.vertical = ItemReal(dialog, kScaleVertical);
      // The sizes are read from their fields whichever mode is chosen; ScaleImageCommand uses them
      // in both cases.
      scale->columns = ItemInteger(dialog, kScaleWidth);
      scale->rows = ItemInteger(dialog, kScaleHeight);
      remembered.actualSize = GetSelectedRadioItem(dialog, kScaleByFactors, kScaleToSize) == kScaleToSize;
      remembered.proportional = GetItemValue(dialog, kScaleProportional) != 0;
      EndModalDialog(kOK);
      break;
    case kCancel: EndModalDialog(kCancel); break;
    default: break;
  }
  return 1;
}

}  // namespace

void TrimImageCommand(Window* window) {
  ImageWindow* record = GetImageWindowRecord(window);
  // The command goes on only when the dialog ended with kOK.
  if (!record || RunModalDialog(DLG_TRIM_IMAGE, window, &TrimDialogCallback) != kOK) return;
  const TrimValues& trim = Remembered().trim;
  int32_t left = trim.left, right = trim.right, top = trim.top, bottom = trim.bottom;
  const int32_t columns = GetImageWidth(record->view.image), rows = GetImageHeight(record->view.image);
  if (trim.toSelection) {
    const ImageObject* selection = record->selection;
    // If Trim to Selection is chosen and there is no selection, the command quietly does nothing.
    if (!selection) return;
    left = selection->left;
    top = selection->top;
    // right and bottom are taken as the last column and row inside the selection. For a width of
    // 100 and a selection from 10 to 89, the right margin is 100 - 1 - 89 = 10, which keeps 80
    // columns.
    right = columns - 1 - selection->right;
    bottom = rows - 1 - selection->bottom;
  }
  // When no column or row would remain, the user is offered closing the window instead, and
  // nothing is trimmed either way.
  if (int64_t{columns} - left - right < 1 || int64_t{rows} - top - bottom < 1) {
    if (ShowAlert(ALERT_WARNING, ALERT_OK_CANCEL, "This will delete the entire image.  Do you want to continue?") ==
        ALERT_ANSWER_OK)
      RequestClose(window);
    return;
  }
  TrimImageMargins(window, left, right, top, bottom);
}

void ShiftImageCommand(Window* window) {
  if (!GetImageWindowRecord(window) || RunModalDialog(DLG_SHIFT_IMAGE, window, &ShiftDialogCallback) != kOK) return;
  const ShiftValues& shift = Remembered().shift;
  ShiftImage(window, shift.right, shift.down, shift.wrap);
}

void ScaleImageCommand(Window* window) {
  Image* image = GetImageWindowImage(window);
  if (!image) return;
  // The aggregate order is baseColumns, baseRows, columns, rows, horizontal, vertical,
  // proportional; the callback replaces the factors and proportional with the remembered values on
  // create.
  ScaleDialog scale{GetImageWidth(image), GetImageHeight(image), 0, 0, 1.0, 1.0, true};
  // Here the ScaleDialog, not the window, is passed as the dialog's data.
  if (RunModalDialog(DLG_SCALE_IMAGE, &scale, &ScaleDialogCallback) != kOK) return;
  const ScaleValues& remembered = Remembered().scale;
  // To an actual size, the factors are the typed size over the present one: the
  // factor fields show them rounded to "%.3f" (4096 -> 1365 would read 0.333 and
  // leave the last column black).
  if (remembered.actualSize)
    ScaleImageTo(window, scale.columns, scale.rows, static_cast<double>(scale.columns) / scale.baseColumns,
                 static_cast<double>(scale.rows) / scale.baseRows);
  else
    ScaleImageTo(window, scale.columns, scale.rows, remembered.horizontal, remembered.vertical);
}

// The prompt starts with the last angle; AskText edits `text` in place, and a cancel leaves the
// remembered angle unchanged.
void RotateOtherCommand(Window* window) {
  char text[256];
  std::snprintf(text, sizeof text, "%.3f", Remembered().angle);
  if (!AskText("Angle to rotate image by (degrees):", text)) return;
  // Text that holds no number becomes 0.0, which is remembered and passed to RotateImage as a turn
  // of 0.
  Remembered().angle = TypedNumberOr(text, 0.0);
  RotateImage(window, Remembered().angle);
}

void ResetGeometryDialogValues() { Remembered() = RememberedValues{}; }

}  // namespace quillet
