// Process steps and Undo over image windows; see process_step.h.
#include "process/window/process_step.h"

#include <cstring>

#include "display/window/image_window_list.h"
#include "image/image_object.h"
#include "process/object_moves.h"
#include "process/undo_history.h"
#include "resources/string_table.h"
#include "toolkit/dialogs.h"

namespace quillet {
namespace {

// NewImageObject only allocates; the memcpy then overwrites every field with the selection's, and
// `next` is cleared so the copy is not linked into the live list.
ImageObject* CopySelection(const ImageObject* selection) {
  if (!selection) return nullptr;
  ImageObject* copy = NewImageObject(selection->kind, selection->left, selection->top, selection->right,
                                     selection->bottom);
  if (!copy) return nullptr;
  std::memcpy(copy, selection, sizeof *copy);
  copy->next = nullptr;
  return copy;
}

bool StartStep(Window* window, ProcessStep* step) {
  *step = ProcessStep{};
  step->window = window;
  step->record = GetImageWindowRecord(window);
  if (!step->record) return false;
  step->image = step->record->view.image;
  step->modified = step->record->modified;
  // The selection is copied only when there is one; a failed copy is alerted and fails the step.
  if (step->record->selection && !(step->selection = CopySelection(step->record->selection))) {
    ShowStringAlert(ALERT_OK, STR_NO_MEMORY);
    return false;
  }
  return true;
}

bool SameSize(const FITSImage* a, const FITSImage* b) {
  return a->naxis1 == b->naxis1 && a->naxis2 == b->naxis2 && a->naxis3 == b->naxis3;
}

// Set while a step sends ImageChanged itself.
bool& StepIsReporting() {
  static bool reporting = false;
  return reporting;
}

void ReportChange(Image* image) {
  StepIsReporting() = true;
  ImageChanged(image);
  StepIsReporting() = false;
}

// The image's object list becomes *saved (which is taken).
void PutObjectsBack(Image* image, ImageObject** saved) {
  // The image's present objects are cleared before the saved list replaces them, and objectCount
  // is recounted by walking that list.
  ClearImageObjects(image);
  image->objects = *saved;
  int32_t count = 0;
  for (const ImageObject* object = *saved; object; object = GetNextObject(object)) ++count;
  image->objectCount = count;
  *saved = nullptr;
}

bool IsOpenImageWindow(const void* owner) {
  // This is the keep-test handed to ForgetUndoSteps: a window that ImageWindowPosition gives 0 for
  // is treated as closed.
  return ImageWindowPosition(static_cast<Window*>(const_cast<void*>(owner))) != 0;
}

}  // namespace

bool BeginResizingStep(Window* window, int16_t columns, int16_t rows, bool copy, ProcessStep* step) {
  if (!StartStep(window, step)) return false;
  step->before = ResizeImageData(&step->record->view, columns, rows, copy);
  if (step->before) return true;
  // If ResizeImageData fails, the selection copy is freed, so the failed step owns nothing.
  FreeImageObject(step->selection);
  return false;
}

bool BeginInPlaceStep(Window* window, ProcessStep* step) {
  if (!StartStep(window, step)) return false;
  const FITSImage* present = GetImageFITS(step->image);
  // An in-place step keeps a full copy of the present samples at the same three axes as `before`.
  step->before = ResizeFITSImage(present, present->naxis1, present->naxis2, present->naxis3, true);
  if (step->before) return true;
  FreeImageObject(step->selection);
  ShowStringAlert(ALERT_OK, STR_NO_MEMORY);
  return false;
}

void MoveStepObjects(ProcessStep* step, const PixelMap& map) {
  // Without memory for the copy the objects still move; Undo then leaves them.
  if (!step->objects) CopyObjectList(GetImageObjects(step->image), &step->objects);
  MoveImageObjects(step->image, map);
}

void EndStep(ProcessStep* step, const char* name, unsigned finish) {
  // The live selection is cleared here, while the copy in the step still goes to the history.
  if (finish & STEP_CLEAR_SELECTION) SetImageWindowSelection(step->window, nullptr);
  if (finish & STEP_CROP_WINDOW) CropImageWindow(step->window);
  // A step too large to keep is simply not undoable; the command itself stands.
  PushUndoStep(step->window, name, step->before, step->selection, step->modified, step->objects);
  // Ownership passes to the Undo history, so the step's pointers are cleared.
  step->before = nullptr;
  step->selection = nullptr;
  step->objects = nullptr;
  // ReportChange comes last and inside the flag, so NoteImageChanged does not drop the step just
  // recorded.
  ReportChange(step->image);
}

void CancelStep(ProcessStep* step) {
  FITSImage* written = GetImageFITS(step->image);
  SetImageFITS(step->image, step->before);
  // The display bitmap is rebuilt only when `before` differs in size from the set being dropped.
  if (!SameSize(written, step->before)) RecreateDisplayBitmap(&step->record->view);
  FreeFITSImage(written);
  FreeImageObject(step->selection);
  if (step->objects) PutObjectsBack(step->image, &step->objects);
  step->before = nullptr;
  step->selection = nullptr;
  ReportChange(step->image);
  // The modified flag is restored after ReportChange, because ImageChanged updates it.
  step->record->modified = step->modified;
}

Window* ShowNewImage(Image* image) {
  Window* window = CreateImageWindow(image);
  if (!window) {
    DestroyImage(image);
    ShowStringAlert(ALERT_OK, STR_NO_MEMORY);
  }
  return window;
}

void FinishNewWindow(Window* window) {
  ImageWindow* record = GetImageWindowRecord(window);
  // The window is scaled and rendered before it is marked modified and shown.
  UpdateDisplayScaling(&record->view);
  RenderDisplayBitmap(&record->view);
  SetImageWindowModified(window, 1);
  // Shown first: only a shown window knows how much its frame adds around the picture.
  SelectWindow(window);
  CropImageWindow(window);
}

const char* GetUndoStepName(Window* window) { return window ? PeekUndoName(window) : nullptr; }

bool UndoLastStep(Window* window) {
  ImageWindow* record = GetImageWindowRecord(window);
  if (!record) return false;
  UndoStep* step = PopUndoStep(window);
  if (!step) return false;
  Image* image = record->view.image;
  FITSImage* present = GetImageFITS(image);
  // The size is compared before SetImageFITS replaces the present samples.
  const bool resized = !SameSize(present, step->samples);
  SetImageFITS(image, step->samples);
  // If the bitmap for the older size can't be made, the present samples go back and the popped
  // step is pushed again, so both the image and its Undo stay as they were.
  if (resized && !RecreateDisplayBitmap(&record->view)) {
    // No bitmap of the old size: keep the image as it is and the step for later.
    SetImageFITS(image, present);
    PushUndoStep(window, step->name, step->samples, step->selection, step->modified, step->objects);
    step->samples = nullptr;
    step->selection = nullptr;
    step->objects = nullptr;
    FreeUndoStep(step);
    ShowStringAlert(ALERT_OK, STR_NO_MEMORY);
    return false;
  }
  step->samples = nullptr;
  FreeFITSImage(present);
  SetImageWindowSelection(window, step->selection);
  step->selection = nullptr;
  // Objects are restored only when the step saved a list; a step that never moved objects leaves
  // the present list alone.
  if (step->objects) PutObjectsBack(image, &step->objects);
  if (resized) CropImageWindow(window);
  ReportChange(image);
  // The modified flag is restored after ReportChange for the same reason as in CancelStep.
  record->modified = step->modified;
  FreeUndoStep(step);
  return true;
}

void ForgetUndoOfClosedWindows() { ForgetUndoSteps(&IsOpenImageWindow); }

void NoteImageChanged(Window* window) {
  // A change made outside a step drops every Undo step of the window.
  if (!StepIsReporting()) ForgetUndoStepsOf(window);
}

void ShowStepProgress(ProcessStep* step) {
  // A step's own ImageChanged, followed by an immediate repaint, with the step left open.
  ReportChange(step->image);
  UpdateWindowNow(step->window);
}

}  // namespace quillet
