// The Undo history: the states images had before their last processing steps,
// newest first, one history for the whole program.
//
// Invariants:
// - Each step owns what it holds (the sample set and header as they were, a copy
//   of the selection) and names the command that followed it ("Rotate").
// - At most kUndoStepLimit steps are kept, and their samples together take at
//   most the memory limit (a quarter of physical memory unless set otherwise);
//   the oldest steps go first.  A step larger than the whole limit is not kept.
// - Steps belong to an owner (an image window), which is never looked into:
//   the window layer drops the steps of owners that no longer exist.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/fits_image.h"
#include "image/image_object.h"

namespace quillet {

constexpr int kUndoStepLimit = 8;
constexpr int kUndoNameCapacity = 32;

struct UndoStep {
  const void* owner;
  char name[kUndoNameCapacity];  // the command, as "Undo <name>" shows it
  FITSImage* samples;            // owned: the image's sample set and header before
  ImageObject* selection;        // owned copy, or nullptr when there was none
  ImageObject* objects;          // owned copy of the object list when the step moved it, else nullptr
  int32_t modified;              // the window's modified flag before
  UndoStep* older;
};

// Takes ownership of `samples`, `selection` and `objects` and makes them the
// newest step of `owner`; older steps are dropped as the limits require.  False
// (and all freed) when the step alone exceeds the memory limit or its record
// can't be allocated.
bool PushUndoStep(const void* owner, const char* name, FITSImage* samples, ImageObject* selection,
                  int32_t modified, ImageObject* objects = nullptr);
// The newest step of `owner`, taken off the history (the caller frees it with
// FreeUndoStep), or nullptr.
UndoStep* PopUndoStep(const void* owner);
// The name of the newest step of `owner`, or nullptr when it has none.
const char* PeekUndoName(const void* owner);
void FreeUndoStep(UndoStep* step);

// Drops every step of `owner`.
void ForgetUndoStepsOf(const void* owner);
// Drops every step whose owner `keep` says no to (nullptr: every step).
void ForgetUndoSteps(bool (*keep)(const void* owner));
int CountUndoSteps();

// Bytes that the samples of a FITSImage take.
std::size_t SampleBytes(const FITSImage* samples);
// The memory limit of the whole history; 0 restores the default, a quarter of
// physical memory.
void SetUndoMemoryLimit(std::size_t bytes);
std::size_t GetUndoMemoryLimit();

}  // namespace quillet
