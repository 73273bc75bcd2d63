// Parallel port access and microsecond timing (see parallel_port.h).
#include "camera/hardware/parallel_port.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "base/ticks.h"
#include "camera/hardware/parport_device.h"

namespace quillet {

namespace {

constexpr uint16_t kExtendedRegisterOffset = 0x400;
constexpr uint8_t kFloatingLines = 0xFF;
constexpr double kIntervalTimerCountsPerSecond = 2.0 * 1193182.0;

// Process-wide like the one port a camera is on.
PortBackend* gChosenBackend = nullptr;
PortBackend* gOpenBackend = nullptr;
std::unique_ptr<ParportDevice> gParportDevice;
std::string gPortError;

}  // namespace

void UsePortBackend(PortBackend* backend) { gChosenBackend = backend; }

const char* GetParallelPortError() { return gPortError.c_str(); }

const char* GetParallelPortFault() { return gOpenBackend ? gOpenBackend->Fault() : ""; }

uint16_t GetParallelPortAddress(uint16_t number) {
  switch (number) {
    case 1: return 0x378;
    case 2: return 0x278;
    case 3: return 0x3BC;
    default: return 0;
  }
}

int16_t OpenParallelPort(uint16_t base, ParallelPort* port) {
  port->registers[kDataRegister] = base;
  port->registers[kStatusRegister] = static_cast<uint16_t>(base + 1);
  port->registers[kControlRegister] = static_cast<uint16_t>(base + 2);
  for (int k = 0; k < 3; ++k)
    port->registers[8 + k] = static_cast<uint16_t>(base + kExtendedRegisterOffset + k);

  if (gOpenBackend) gOpenBackend->Close();
  gOpenBackend = nullptr;
  PortBackend* backend = gChosenBackend;
  if (!backend) {
    if (!gParportDevice) gParportDevice = std::make_unique<ParportDevice>();
    backend = gParportDevice.get();
  }
  gPortError.clear();
  if (!backend->Open(base, gPortError)) return 1;
  gOpenBackend = backend;
  return 0;
}

int16_t CloseParallelPort(uint16_t /*base*/) {
  if (gOpenBackend) gOpenBackend->Close();
  gOpenBackend = nullptr;
  return 0;
}

uint8_t inportb(uint16_t address) {
  return gOpenBackend ? gOpenBackend->ReadByte(address) : kFloatingLines;
}

uint16_t inport(uint16_t address) {
  return static_cast<uint16_t>(inportb(address) | inportb(static_cast<uint16_t>(address + 1)) << 8);
}

void outportb(uint16_t address, uint8_t value) {
  if (gOpenBackend) gOpenBackend->WriteByte(address, value);
}

void outport(uint16_t address, uint16_t value) {
  outportb(address, static_cast<uint8_t>(value & 0xFF));
  outportb(static_cast<uint16_t>(address + 1), static_cast<uint8_t>(value >> 8));
}

void disable() {}
void enable() {}

uint32_t BIOSTicksFromMilliseconds(uint32_t milliseconds) { return milliseconds / 55; }

uint32_t GetBIOSTickCount() { return BIOSTicksFromMilliseconds(GetTickCount()); }

uint32_t IntervalTimerCounts(uint32_t microseconds) {
  return 2 * microseconds + 396 * (microseconds / 1024);
}

void DelayMicroseconds(uint32_t microseconds) {
  using Clock = std::chrono::steady_clock;
  const double countSeconds = IntervalTimerCounts(microseconds) / kIntervalTimerCountsPerSecond;
  const auto wait = std::max(std::chrono::nanoseconds(uint64_t{microseconds} * 1000),
                             std::chrono::nanoseconds(static_cast<int64_t>(countSeconds * 1e9 + 0.999)));
  const auto end = Clock::now() + wait;
  while (Clock::now() < end) {
  }
}

void Sleep(uint32_t milliseconds) {
  if (gOpenBackend)
    gOpenBackend->Sleep(milliseconds);
  else
    WaitTicks(milliseconds);
}

}  // namespace quillet
