// The FITS header window; see header_window.h.
//
// The edit field holds one line per card; lines are read back blank-filled to
// 80 characters, so a line that holds only END ends the header wherever the
// user put it.  The axis cards are the one part of the header the user cannot
// change through it: they describe the sample array the writer walks, and a
// header that claimed another size would make it read past the samples or
// write a file that no reader can take apart.
#include "app/header_window.h"

#include <cstdio>
#include <cstring>

#include "app/application.h"
#include "base/memory.h"
#include "display/window/image_window.h"
#include "toolkit/dialogs.h"
#include "toolkit/drawing.h"

namespace quillet {
namespace {

constexpr int16_t kEditItem = 1;
constexpr int32_t kShownCards = 360;
constexpr int kLineLength = kFITSCardLength + 2;  // the card and CR LF
constexpr const char* kEditFont = "Courier New";
constexpr int16_t kEditFontHeight = 14;
constexpr const char* kTitleSuffix = " (header)";
constexpr const char* kEndLine = "END      ";  // END and six blanks ends the text
constexpr const char* kEndKeyword = "END     ";
constexpr const char* kAxesPutBack =
    "The NAXIS cards describe the image's samples and can't be changed here; they were put back.";
constexpr const char* kKeepEdits = "Keep the changes to the header of \"%s\"?";

struct HeaderWindow {
  Image* image;
};

HeaderWindow* RecordOf(Window* window) {
  return GetWindowKind(window) == WK_HEADER ? static_cast<HeaderWindow*>(GetWindowData(window)) : nullptr;
}

void FitEditField(Window* window) {
  Rect client;
  GetWindowClientRect(window, &client);
  InsetRectBy(&client, -1, -1);
  SetItemRect(window, kEditItem, &client);
}

// The keywords of the axis cards and the values the sample array gives them.
struct AxisCard {
  const char* keyword;  // padded to 8, so NAXIS doesn't match NAXIS1
  int32_t value;
};

// Every axis card says what the samples are; a missing one that the array needs
// is put back after the card before it (BITPIX for NAXIS).  True when any card
// had to change.
bool MendAxisCards(FITSHeader* header, const FITSImage* samples) {
  const AxisCard axes[] = {{"NAXIS   ", samples->naxis},
                           {"NAXIS1  ", samples->naxis1},
                           {"NAXIS2  ", samples->naxis2},
                           {"NAXIS3  ", samples->naxis3}};
  bool changed = false;
  int32_t previous = -1;
  FindFITSCard(*header, "BITPIX  ", &previous);
  for (int axis = 0; axis < 4; ++axis) {
    bool found = false;
    for (int32_t i = 0; (*header)[i]; ++i) {
      if (!MatchFITSKeyword((*header)[i], axes[axis].keyword)) continue;
      if (!found) previous = i;
      found = true;
      if (GetCardInteger((*header)[i]) != axes[axis].value) {
        PutIntegerCard(header, i, axes[axis].keyword, axes[axis].value);
        changed = true;
      }
    }
    const bool needed = axis == 0 || axis <= samples->naxis;
    if (!found && needed && InsertBlankFITSCard(header, previous + 1)) {
      PutIntegerCard(header, ++previous, axes[axis].keyword, axes[axis].value);
      changed = true;
    }
  }
  return changed;
}

// A header without END gets one after its last used card.
void MendEndCard(FITSHeader* header) {
  int32_t index = 0;
  if (FindFITSCard(*header, kEndKeyword, &index)) return;
  PutKeywordCard(header, LastUsedFITSCard(*header) + 1, "END");
}

// True when the edit field's text would change the cards if it were stored.
bool HeaderTextDiffers(Window* window, Image* image) {
  FITSHeader stored = GetImageFITS(image)->header;
  FITSHeader edited = CopyFITSHeader(stored);
  if (!edited) return true;  // can't tell: asking is the safe side
  StoreHeaderText(GetItemControl(window, kEditItem), &edited);
  bool differs = CountFITSCards(edited) != CountFITSCards(stored);
  for (int32_t i = 0; !differs && stored[i]; ++i) differs = std::memcmp(stored[i], edited[i], kFITSCardLength) != 0;
  FreeFITSHeader(edited);
  return differs;
}

// Edits the user made are never dropped without a word: a text that differs
// from the cards asks whether to keep it.  An Image that is going away (its
// window closed after its own question, or the quit) has no image window left,
// and its header window then goes quietly; Cancel keeps the window open.
void CloseHeaderWindow(Window* window) {
  HeaderWindow* record = RecordOf(window);
  Image* image = record ? record->image : nullptr;
  bool keep = image != nullptr;
  if (image && GetImageWindow(image)) {
    if (HeaderTextDiffers(window, image)) {
      char question[kImageTitleCapacity + 64];
      std::snprintf(question, sizeof question, kKeepEdits, GetImageTitle(image));
      const int answer = ShowAlert(ALERT_WARNING, ALERT_YES_NO_CANCEL, question);
      if (answer != ALERT_ANSWER_OK && answer != ALERT_ANSWER_NO) return;
      keep = answer == ALERT_ANSWER_OK;
    }
  } else {
    keep = false;
  }
  if (keep) {
    FITSImage* fits = GetImageFITS(image);
    StoreHeaderText(GetItemControl(window, kEditItem), &fits->header);
    // Only the cards change here; the data type follows them when the image is
    // written.  A header stored now may still be written later without this
    // window, so it must be one that can be written.
    MendEndCard(&fits->header);
    if (MendAxisCards(&fits->header, fits)) ShowAlert(ALERT_INFORMATION, ALERT_OK, kAxesPutBack);
  }
  FreeMemory(record);
  SetWindowData(window, nullptr);
  DisposeWindow(window);
  if (image && GetHeaderWindow(image) == window) SetHeaderWindow(image, nullptr);
}

// A typed change is a change of the image: Save, Close and the quit ask about it.
void MarkImageEdited(Window* window) {
  HeaderWindow* record = RecordOf(window);
  if (record && record->image) SetImageWindowModified(GetImageWindow(record->image), 1);
}

int32_t HeaderWindowCallback(int16_t event, Window* window, int32_t p1, int32_t p2) {
  switch (event) {
    case EVT_RESIZE:
      FitEditField(window);
      break;
    case EVT_ACTIVATE:
      FocusControl(GetItemControl(window, kEditItem));
      UpdateMenus();
      break;
    case EVT_ITEM:
      if (p1 == kEditItem && p2 == ITEM_EDITED) MarkImageEdited(window);
      break;
    case EVT_CLOSE:
      CloseHeaderWindow(window);
      return 0;
    default:
      break;
  }
  return 1;
}

}  // namespace

Window* OpenHeaderWindow(Window* imageWindow) {
  Image* image = GetImageWindowImage(imageWindow);
  if (!image) return nullptr;
  Window* window =
      CreateDocumentWindow(WK_HEADER, "Header", 0, 0, 0, 0, 0, WF_DOCUMENT, nullptr, &HeaderWindowCallback);
  if (!window) return nullptr;
  Rect client;
  GetWindowClientRect(window, &client);
  InsetRectBy(&client, -1, -1);
  Control* edit = CreateEditControl(window, kEditItem, "", &client, 1, 1, 0);
  auto* record = AllocateRecord<HeaderWindow>();
  if (!edit || !record) {
    FreeMemory(record);
    DisposeWindow(window);
    return nullptr;
  }
  SetWindowData(window, record);
  SetControlFont(edit, kEditFont, kEditFontHeight, 0);
  FillHeaderText(window, image);
  SelectWindow(window);
  return window;
}

void FillHeaderText(Window* window, Image* image) {
  HeaderWindow* record = RecordOf(window);
  if (!record) return;
  record->image = image;
  SetHeaderWindow(image, window);
  char title[kImageTitleCapacity + 16];
  std::snprintf(title, sizeof title, "%s%s", GetImageTitle(image), kTitleSuffix);
  SetWindowTitle(window, title);
  FITSHeader header = GetImageFITS(image)->header;
  int32_t cards = CountFITSCards(header);
  if (cards > kShownCards) cards = kShownCards;
  char* text = static_cast<char*>(AllocateMemory(static_cast<std::size_t>(cards) * kLineLength + 1));
  if (!text) return;
  for (int32_t i = 0; i < cards; ++i) {
    std::memcpy(text + i * kLineLength, header[i], kFITSCardLength);
    std::memcpy(text + i * kLineLength + kFITSCardLength, "\r\n", 2);
  }
  text[cards * kLineLength] = '\0';
  SetItemText(window, kEditItem, text);
  FreeMemory(text);
}

void StoreHeaderText(Control* edit, FITSHeader* header) {
  if (!edit) return;
  const int16_t lines = GetEditLineCount(edit);
  for (int16_t i = 0; i < lines; ++i) {
    char line[kFITSCardLength + 1];
    const int16_t length = GetEditLine(edit, i, line, sizeof line);
    const int used = length > 0 ? length : 0;
    std::memset(line + used, ' ', static_cast<std::size_t>(kFITSCardLength - used));
    line[kFITSCardLength] = '\0';
    if (!SetFITSCard(header, i, line)) return;
    if (std::strncmp(line, kEndLine, std::strlen(kEndLine)) == 0) return;
  }
}

void ApplyHeaderCards(Image* image) {
  FITSImage* fits = GetImageFITS(image);
  MendEndCard(&fits->header);
  if (MendAxisCards(&fits->header, fits)) {
    if (Window* window = GetHeaderWindow(image)) FillHeaderText(window, image);
    ShowAlert(ALERT_INFORMATION, ALERT_OK, kAxesPutBack);
  }
  ParseFITSKeywords(fits->header, fits);
}

void ApplyHeaderText(Window* window) {
  HeaderWindow* record = RecordOf(window);
  if (!record || !record->image) return;
  StoreHeaderText(GetItemControl(window, kEditItem), &GetImageFITS(record->image)->header);
  ApplyHeaderCards(record->image);
}

Image* GetHeaderWindowImage(Window* window) {
  HeaderWindow* record = RecordOf(window);
  return record ? record->image : nullptr;
}

}  // namespace quillet
