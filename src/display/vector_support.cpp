// The display loops' choice of vector instructions; see vector_support.h.
#include "display/vector_support.h"

#include <atomic>

namespace quillet {

namespace {

bool ProcessorHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// Read by every band thread of a display loop, hence atomic.
std::atomic<bool>& Avx2Allowed() {
  static std::atomic<bool> allowed{true};
  return allowed;
}

}  // namespace

bool UseAvx2() { return ProcessorHasAvx2() && Avx2Allowed().load(std::memory_order_relaxed); }

void AllowAvx2(bool allowed) { Avx2Allowed().store(allowed, std::memory_order_relaxed); }

}  // namespace quillet
