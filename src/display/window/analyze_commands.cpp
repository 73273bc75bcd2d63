// The Analyze menu and object drawing; see analyze_commands.h.
#include "display/window/analyze_commands.h"

#include "analysis/object_search.h"
#include "analysis/profile_fit.h"
#include "display/window/image_window.h"
#include "toolkit/dialogs.h"
#include "toolkit/drawing.h"

namespace quillet {
namespace {

constexpr const char kNoSelectionText[] =
    "Can't define object profile because you haven't selected any part of the image.  Select an area around a "
    "well-defined object, then choose this command again.";
constexpr const char kAcceptText[] =
    "Did Quillet locate the object correctly?  If so, press \"OK\" to accept the result as a typical object "
    "profile.";
// A name sits this fraction of 3σ right of and below the centre.
constexpr double kNameOffset = 0.7072135785007072;

// Process-wide: the width of the last accepted profile.
double gTypicalObjectWidth = 0.0;

int16_t Short(int32_t value) { return static_cast<int16_t>(value); }

void DrawObject(Window* window, const ImageObject* object, uint16_t flags) {
  const double x = GetObjectValue(object, SLOT_CENTER_X), y = GetObjectValue(object, SLOT_CENTER_Y);
  const double r = 3.0 * GetObjectValue(object, SLOT_WIDTH);
  int32_t cx, cy, x0, y0, x1, y1;
  RealImageToWindowPoint(window, x, y, &cx, &cy);
  RealImageToWindowPoint(window, x - r, y - r, &x0, &y0);
  RealImageToWindowPoint(window, x + r, y + r, &x1, &y1);
  if (flags & SHOW_CENTROIDS) {
    DrawLine(Short(x0), Short(cy), Short(x1 - 1), Short(cy));
    DrawLine(Short(cx), Short(y0), Short(cx), Short(y1 - 1));
  }
  DrawEllipse(Short(x0), Short(y0), Short(x1 + 1), Short(y1 + 1));
  if (flags & SHOW_NAMES) {
    int32_t nx, ny;
    RealImageToWindowPoint(window, x + kNameOffset * r, y + kNameOffset * r, &nx, &ny);
    DrawTextAt(GetObjectName(object), 0, Short(nx), Short(ny));
  }
}

}  // namespace

double GetTypicalObjectWidth() { return gTypicalObjectWidth; }

void DrawImageObjects(Window* window) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record) return;
  SetDrawingColors(WhiteColor, 1, 0);
  for (const ImageObject* o = GetImageObjects(record->view.image); o; o = GetNextObject(o))
    DrawObject(window, o, record->displayFlags);
}

void FindObjectsCommand(Window* window) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record) return;
  ShowWaitCursor();
  FindObjects(record->view.image);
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
