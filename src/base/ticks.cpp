// Tick count and blocking wait (see ticks.h).
#include "base/ticks.h"

#include <chrono>
#include <thread>

namespace quillet {

uint32_t GetTickCount() {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

uint32_t WaitTicks(uint32_t milliseconds) {
  const uint32_t start = GetTickCount();
  // Sleep through most of the wait so that a long download does not burn a core,
  // then poll the last millisecond or so to end as soon as the count allows.
  if (milliseconds > 2) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds - 2));
  uint32_t elapsed;
  while ((elapsed = GetTickCount() - start) < milliseconds) std::this_thread::yield();
  return elapsed;
}

int64_t GetUtcMilliseconds() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

}  // namespace quillet
