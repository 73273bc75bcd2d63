// The frame every Process command runs in: it gives the image its new sample
// set (or keeps a copy of the present one), finishes the command the same way
// for all (statistics, display, modified flag, repaint), and keeps what the image
// was for Edit > Undo.
//
// Invariants:
// - Between BeginStep and EndStep or CancelStep, `before` is the sample set the
//   image had when the step began; the image holds the set being written.
// - EndStep hands `before` and the selection copy to the Undo history, so every
//   command that goes through a step (including the Shift tool's ShiftImage) can
//   be undone; CancelStep puts the image back as it was and records nothing.
#pragma once

#include <cstdint>

#include "display/window/image_window.h"
#include "process/world_coordinates.h"

namespace quillet {

struct ProcessStep {
  Window* window;
  ImageWindow* record;
  Image* image;
  FITSImage* before;       // owned until the step ends
  ImageObject* selection;  // copy of the selection before; owned until the step ends
  ImageObject* objects;    // copy of the object list before, once MoveStepObjects moved it
  int32_t modified;        // the modified flag before
};

// The image gets a new sample set of columns x rows with its planes, zero or
// (with `copy`) carrying over the samples; `before` is the previous set, which
// the command reads.  False (memory alerted, nothing changed) when it can't be made.
bool BeginResizingStep(Window* window, int16_t columns, int16_t rows, bool copy, ProcessStep* step);
// The command changes the image's own samples; `before` is a copy of them.
bool BeginInPlaceStep(Window* window, ProcessStep* step);

enum StepFinish : unsigned {
  STEP_KEEP_SELECTION = 0,
  STEP_CLEAR_SELECTION = 1,
  STEP_CROP_WINDOW = 2,  // the size changed: fit the window to it
};
// Moves the image's marked objects with the samples (object_moves.h), keeping
// the list as it was for Undo.
void MoveStepObjects(ProcessStep* step, const PixelMap& map);
// Finishes the command: clears the selection and crops as asked, records the
// step as `name` for Undo, then ImageChanged (statistics, display range,
// re-rendering, modified flag, repaint).
void EndStep(ProcessStep* step, const char* name, unsigned finish);
// Puts the sample set of before the step back into the image and drops the one
// being written; the modified flag is as before.  Nothing is recorded.
void CancelStep(ProcessStep* step);

// Shows a new image in a new window; nullptr (image destroyed, memory alerted)
// when the window can't be made.  FinishNewWindow then scales and renders it,
// marks it modified and brings it to the front at its picture's size.
Window* ShowNewImage(Image* image);
void FinishNewWindow(Window* window);

// "Rotate" and the like when the window has a step to undo, else nullptr.
const char* GetUndoStepName(Window* window);
// Puts the window's image back as it was before its newest step: samples, size,
// selection and modified flag.  False when there is nothing to undo.
bool UndoLastStep(Window* window);
// Drops the steps of windows that are no longer open.
void ForgetUndoOfClosedWindows();
// To be told of every ImageChanged: a change that no step made (an exposure
// delivered into the window) drops the window's steps, so that Undo can never
// put an older picture over it.
void NoteImageChanged(Window* window);
// ImageChanged and an immediate repaint while a step is open (a live preview).
void ShowStepProgress(ProcessStep* step);

}  // namespace quillet
