// The Analyze menu; see analyze_commands.h.
#include "display/window/analyze_commands.h"

#include "analysis/object_search.h"
#include "analysis/profile_fit.h"
#include "display/window/image_window.h"
#include "toolkit/dialogs.h"

namespace quillet {
namespace {

constexpr const char kNoSelectionText[] =
    "Can't define object profile because you haven't selected any part of the image.  Select an area around a "
    "well-defined object, then choose this command again.";
constexpr const char kAcceptText[] =
    "Did Quillet locate the object correctly?  If so, press \"OK\" to accept the result as a typical object "
    "profile.";
// Process-wide: the width of the last accepted profile.
double gTypicalObjectWidth = 0.0;
// Process-wide: Find Objects' rule, threshold and minimum area.
FindObjectsSettings gFindObjectsSettings = kDefaultFindObjectsSettings;

}  // namespace

double GetTypicalObjectWidth() { return gTypicalObjectWidth; }

const FindObjectsSettings& GetFindObjectsSettings() { return gFindObjectsSettings; }

void SetFindObjectsSettings(const FindObjectsSettings& settings) { gFindObjectsSettings = settings; }

void FindObjectsCommand(Window* window) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record) return;
  ShowWaitCursor();
  FindObjects(record->view.image, gFindObjectsSettings);
  UpdateDisplayScaling(&record->view);
  RenderDisplayBitmap(&record->view);
  ShowArrowCursor();
  InvalidateWindowRect(window, nullptr);
}

void DeleteObjectsCommand(Window* window) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record) return;
  DeleteObjects(record->view.image, record->selection);
  InvalidateWindowRect(window, nullptr);
}

void DefineObjectProfile(Window* window) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record) return;
  if (!record->selection) {
    ShowAlert(ALERT_INFORMATION, ALERT_OK, kNoSelectionText);
    return;
  }
  Image* image = record->view.image;
  ImageObject* object = nullptr;
  switch (FitSelectionProfile(image, record->selection, &object)) {
    case PROFILE_NOT_FITTED: ShowAlert(ALERT_INFORMATION, ALERT_OK, kProfileNotFittedText); return;
    case PROFILE_NOT_MADE: return;
    case PROFILE_FITTED: break;
  }
  AddImageObject(image, object);
  InvalidateWindowRect(window, nullptr);
  UpdateWindowNow(window);
  if (ShowAlert(ALERT_INFORMATION, ALERT_OK_CANCEL, kAcceptText) == ALERT_ANSWER_OK) {
    gTypicalObjectWidth = GetObjectValue(object, SLOT_WIDTH);
    return;
  }
  RemoveImageObject(image, object);
  FreeImageObject(object);
  InvalidateWindowRect(window, nullptr);
}

}  // namespace quillet
