// Allocation with a fault-injection countdown and a live-block count (see memory.h).
#include "base/memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace quillet {

namespace {
// Process-wide allocation bookkeeping.  Atomic because the display code may
// allocate from its worker threads.
std::atomic<long> failureCountdown{-1};
std::atomic<long> liveAllocations{0};

bool InjectedFailure() {
  long left = failureCountdown.load(std::memory_order_relaxed);
  while (left >= 0) {
    if (left == 0) return true;
    if (failureCountdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) return false;
  }
  return false;
}

// Counts, checks and injects failures for both kinds of allocation; `allocate`
// gets a size of at least one byte, so that every block is valid and unique.
template <typename Allocate>
void* AllocateCounted(std::size_t count, std::size_t size, Allocate allocate) {
  if (size != 0 && count > static_cast<std::size_t>(-1) / size) return nullptr;
  if (InjectedFailure()) return nullptr;
  void* block = allocate(count == 0 || size == 0 ? 1 : count, size == 0 ? 1 : size);
  if (block) liveAllocations.fetch_add(1, std::memory_order_relaxed);
  return block;
}
}  // namespace

void* AllocateArray(std::size_t count, std::size_t size) {
  return AllocateCounted(count, size, [](std::size_t n, std::size_t each) { return std::calloc(n, each); });
}

void* AllocateArrayForOverwrite(std::size_t count, std::size_t size) {
  return AllocateCounted(count, size, [](std::size_t n, std::size_t each) { return std::malloc(n * each); });
}

void* AllocateMemory(std::size_t size) { return AllocateArray(size, 1); }

char* CopyString(const char* text) {
  const std::size_t size = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(AllocateMemory(size));
  if (copy) std::memcpy(copy, text, size);
  return copy;
}

void FreeMemory(void* block) {
  if (!block) return;
  liveAllocations.fetch_sub(1, std::memory_order_relaxed);
  std::free(block);
}

void SetAllocationFailureCountdown(long successes) { failureCountdown.store(successes, std::memory_order_relaxed); }

long CountLiveAllocations() { return liveAllocations.load(std::memory_order_relaxed); }

}  // namespace quillet
