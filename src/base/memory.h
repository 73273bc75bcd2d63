// Memory for the program's records and sample arrays.
//
// Every allocation of a record, card, row or buffer goes through AllocateMemory so
// that the tests can make the Nth allocation fail on purpose and check that each
// caller frees what it had built and reports failure.  Memory comes back zero-filled,
// because every record of the program starts out zeroed (except where asked for
// "for overwrite").
#pragma once

#include <cstddef>

namespace quillet {

// A zero-filled block of `size` bytes, or nullptr when memory runs out (or the
// fault-injection countdown says this allocation fails).  A size of 0 gives a
// valid, unique block.
void* AllocateMemory(std::size_t size);

// A zero-filled array of `count` elements of `size` bytes, or nullptr when the
// product overflows or memory runs out.
void* AllocateArray(std::size_t count, std::size_t size);

// As AllocateArray, but the contents are left as they happen to be: for a block
// that the caller fills completely before anything reads it, where clearing it
// first would only cost time.  Freed with FreeMemory.
void* AllocateArrayForOverwrite(std::size_t count, std::size_t size);

// A copy of the terminated text `text` in a block from AllocateMemory, or
// nullptr when memory runs out.
char* CopyString(const char* text);

// Frees a block from AllocateMemory or AllocateArray; nullptr is allowed.
void FreeMemory(void* block);

template <typename T>
T* AllocateRecord() { return static_cast<T*>(AllocateMemory(sizeof(T))); }

template <typename T>
T* AllocateElements(std::size_t count) { return static_cast<T*>(AllocateArray(count, sizeof(T))); }

template <typename T>
T* AllocateElementsForOverwrite(std::size_t count) {
  return static_cast<T*>(AllocateArrayForOverwrite(count, sizeof(T)));
}

// Fault injection for tests: after `successes` more allocations succeed, every
// following allocation fails until the countdown is cleared.  A negative value
// (the default) disables injection.
void SetAllocationFailureCountdown(long successes);

// Number of blocks handed out and not yet freed; tests use it to prove that a
// failed operation left nothing allocated.
long CountLiveAllocations();

}  // namespace quillet
