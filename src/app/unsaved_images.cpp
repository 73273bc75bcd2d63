// The quit's question about unsaved images; see unsaved_images.h.
//
// One unsaved image gets the same question its own close asks; two or more
// are listed together, all selected, so that Save All, Discard All or a choice
// per image answers them at once.
#include "app/unsaved_images.h"

#include <vector>

#include "app/document_commands.h"
#include "display/window/image_window.h"
#include "display/window/image_window_list.h"
#include "resources/dialog_templates.h"
#include "toolkit/dialogs.h"

namespace quillet {

namespace {

constexpr int16_t kSaveAllItem = 1, kCancelItem = 2, kListItem = 4, kSaveSelectedItem = 5, kDiscardAllItem = 6;

struct UnsavedImages {
  std::vector<Window*> windows;
  std::vector<bool> save;
};

int32_t UnsavedImagesCallback(int16_t event, Window* dialog, int32_t item, int32_t code) {
  auto* unsaved = static_cast<UnsavedImages*>(GetWindowData(dialog));
  Control* list = GetItemControl(dialog, kListItem);
  const auto count = static_cast<int16_t>(unsaved->windows.size());
  if (event == EVT_CREATE) {
    for (int16_t i = 0; i < count; ++i) {
      InsertListItem(list, static_cast<int16_t>(i + 1), GetImageTitle(GetImageWindowImage(unsaved->windows[i])));
      SetListItemSelected(list, static_cast<int16_t>(i + 1), 1);
    }
    FocusControl(GetItemControl(dialog, kSaveAllItem));
  } else if (event == EVT_ITEM && code == ITEM_CLICKED) {
    for (int16_t i = 0; i < count; ++i)
      unsaved->save[i] = item == kSaveAllItem ||
                         (item == kSaveSelectedItem && IsListItemSelected(list, static_cast<int16_t>(i + 1)));
    if (item == kSaveAllItem || item == kSaveSelectedItem || item == kDiscardAllItem) EndModalDialog(1);
    if (item == kCancelItem) EndModalDialog(2);
  }
  return 1;
}

}  // namespace

int AskAboutUnsavedImages() {
  UnsavedImages unsaved;
  for (Window* window = FirstImageWindow(); window; window = NextImageWindow(window))
    if (GetImageWindowModified(window)) unsaved.windows.push_back(window);
  if (unsaved.windows.empty()) return 1;
  if (unsaved.windows.size() == 1) return AskToSaveChanges(unsaved.windows[0]);
  unsaved.save.assign(unsaved.windows.size(), false);
  if (RunModalDialog(DLG_UNSAVED_IMAGES, &unsaved, &UnsavedImagesCallback) != 1) return 0;
  // A save that didn't happen (Save As cancelled, the file refused) keeps the
  // program open: the user asked for that image to be kept.
  for (std::size_t i = 0; i < unsaved.windows.size(); ++i)
    if (unsaved.save[i] && !SaveDocument(unsaved.windows[i])) return 0;
  return 1;
}

}  // namespace quillet
