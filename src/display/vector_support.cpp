// The display loops' choice of vector instructions; see vector_support.h.
#include "display/vector_support.h"

#include <atomic>

#include "base/vector_level.h"

namespace quillet {

namespace {

bool ProcessorHasAvx2() {
  static const bool has = DetectVectorLevel() != VectorLevel::BASELINE;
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
