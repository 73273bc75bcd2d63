// The Undo history; see undo_history.h.  A short list is all it ever holds, so
// steps are found by walking it.
#include "process/undo_history.h"
#include "process/object_moves.h"

#include <unistd.h>

#include <cstdio>

#include "base/memory.h"

namespace quillet {
namespace {

struct History {
  UndoStep* newest = nullptr;
  std::size_t limit = 0;  // 0: the default
};

History& TheHistory() {
  static History history;
  return history;
}

std::size_t DefaultLimit() {
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return std::size_t{256} << 20;
  return static_cast<std::size_t>(pages) / 4 * static_cast<std::size_t>(pageSize);
}

// Drops the oldest steps until at most `count` remain and their samples take at
// most `bytes`.
void TrimHistory(int count, std::size_t bytes) {
  for (;;) {
    int kept = 0;
    std::size_t used = 0;
    UndoStep** oldest = nullptr;
    for (UndoStep** link = &TheHistory().newest; *link; link = &(*link)->older) {
      ++kept;
      used += SampleBytes((*link)->samples);
      oldest = link;
    }
    if (kept <= count && used <= bytes) return;
    UndoStep* dropped = *oldest;
    *oldest = nullptr;
    FreeUndoStep(dropped);
  }
}

}  // namespace

std::size_t SampleBytes(const FITSImage* samples) {
  if (!samples) return 0;
  return sizeof(float) * static_cast<std::size_t>(samples->naxis1) * static_cast<std::size_t>(samples->naxis2) *
         static_cast<std::size_t>(samples->naxis3);
}

void SetUndoMemoryLimit(std::size_t bytes) {
  TheHistory().limit = bytes;
  TrimHistory(kUndoStepLimit, GetUndoMemoryLimit());
}

std::size_t GetUndoMemoryLimit() { return TheHistory().limit ? TheHistory().limit : DefaultLimit(); }

bool PushUndoStep(const void* owner, const char* name, FITSImage* samples, ImageObject* selection,
                  int32_t modified, ImageObject* objects) {
  const std::size_t limit = GetUndoMemoryLimit();
  UndoStep* step = SampleBytes(samples) <= limit ? AllocateRecord<UndoStep>() : nullptr;
  if (!step) {
    FreeFITSImage(samples);
    FreeImageObject(selection);
    FreeObjectList(objects);
    return false;
  }
  step->objects = objects;
  step->owner = owner;
  std::snprintf(step->name, sizeof step->name, "%s", name);
  step->samples = samples;
  step->selection = selection;
  step->modified = modified;
  step->older = TheHistory().newest;
  TheHistory().newest = step;
  TrimHistory(kUndoStepLimit, limit);
  return true;
}

UndoStep* PopUndoStep(const void* owner) {
  for (UndoStep** link = &TheHistory().newest; *link; link = &(*link)->older) {
    if ((*link)->owner != owner) continue;
    UndoStep* step = *link;
    *link = step->older;
    step->older = nullptr;
    return step;
  }
  return nullptr;
}

const char* PeekUndoName(const void* owner) {
  for (UndoStep* step = TheHistory().newest; step; step = step->older)
    if (step->owner == owner) return step->name;
  return nullptr;
}

void FreeUndoStep(UndoStep* step) {
  if (!step) return;
  FreeFITSImage(step->samples);
  FreeImageObject(step->selection);
  FreeObjectList(step->objects);
  FreeMemory(step);
}

void ForgetUndoStepsOf(const void* owner) {
  while (UndoStep* step = PopUndoStep(owner)) FreeUndoStep(step);
}

void ForgetUndoSteps(bool (*keep)(const void* owner)) {
  UndoStep** link = &TheHistory().newest;
  while (*link) {
    if (keep && keep((*link)->owner)) {
      link = &(*link)->older;
      continue;
    }
    UndoStep* step = *link;
    *link = step->older;
    FreeUndoStep(step);
  }
}

int CountUndoSteps() {
  int count = 0;
  for (UndoStep* step = TheHistory().newest; step; step = step->older) ++count;
  return count;
}

}  // namespace quillet
