// The parallel port and microsecond timing that home-built cameras are driven with.
//
// A camera driver reads and writes port registers by address (inportb/outportb)
// and waits a few microseconds between steps (DelayMicroseconds).  On Linux a
// program can't touch I/O ports directly, so the reads and writes go to a
// PortBackend chosen at run time: the kernel's parport device (parport_device.h)
// or a simulation of the camera behind the port.
//
// Invariants:
// - Exactly one backend is open at a time, between OpenParallelPort and
//   CloseParallelPort; port reads without one give 0xFF (an empty port's
//   floating lines) and writes go nowhere.
// - DelayMicroseconds never returns before n microseconds have passed on the
//   monotonic clock.
#pragma once

#include <cstdint>
#include <string>

namespace quillet {

// Register addresses of one port, filled by OpenParallelPort.  Words 3 to 7 are
// never written.
struct ParallelPort {
  uint16_t registers[11];
};

constexpr int kDataRegister = 0;
constexpr int kStatusRegister = 1;
constexpr int kControlRegister = 2;

// Where the port's register accesses go.  Addresses are absolute (base + offset).
class PortBackend {
 public:
  virtual ~PortBackend() = default;
  // Claims the port at `base`; false, with `error` saying why and what to do, when
  // it can't.
  virtual bool Open(uint16_t base, std::string& error) = 0;
  virtual void Close() = 0;
  virtual uint8_t ReadByte(uint16_t address) = 0;
  virtual void WriteByte(uint16_t address, uint8_t value) = 0;
  // A wait of whole milliseconds between register accesses.
  virtual void Sleep(uint32_t milliseconds) = 0;
  // What went wrong with the first register access that failed since Open ("" when
  // none did).  Reads and writes can fail on a real port (a port unplugged or
  // taken away); a driver checks this after each sequence, since a failed read
  // looks like any other byte.
  virtual const char* Fault() const { return ""; }
};

// The backend the next OpenParallelPort opens (not owned); none means the
// kernel's parport device.
void UsePortBackend(PortBackend* backend);
// Why the last OpenParallelPort failed ("" after a success).
const char* GetParallelPortError();
// The open port's first failed register access since it was opened, naming the
// device and the error, or "" (also when no port is open).
const char* GetParallelPortFault();

// 1 -> 0x378, 2 -> 0x278, 3 -> 0x3BC, any other number -> 0 (no port).
uint16_t GetParallelPortAddress(uint16_t number);
// Fills `port` with the register addresses of `base` and opens the backend:
// 0 on success, nonzero when the port can't be reached (GetParallelPortError says why).
int16_t OpenParallelPort(uint16_t base, ParallelPort* port);
int16_t CloseParallelPort(uint16_t base);

uint8_t inportb(uint16_t address);
uint16_t inport(uint16_t address);  // low byte at `address`, high byte at the next
void outportb(uint16_t address, uint8_t value);
void outport(uint16_t address, uint16_t value);
// Interrupts belong to the kernel: these do nothing.
void disable();
void enable();

// Ticks of about 55 ms: the millisecond tick count divided by 55.
uint32_t GetBIOSTickCount();
uint32_t BIOSTicksFromMilliseconds(uint32_t milliseconds);

// Interval-timer counts (2.3864 a microsecond) that a wait of n microseconds
// takes: 2n + 396 (n / 1024).
uint32_t IntervalTimerCounts(uint32_t microseconds);
// Busy-waits at least n microseconds, and at least the time IntervalTimerCounts(n)
// takes on the interval timer (a little longer for long waits).
void DelayMicroseconds(uint32_t microseconds);
// Waits on the open backend (or the tick count when none is open).
void Sleep(uint32_t milliseconds);

}  // namespace quillet
