// The parallel port reached through Linux's parport device (/dev/parport0..2).
//
// The program claims the port with PPCLAIM and then sets the data and control
// lines and reads the status lines with PPWDATA, PPWCONTROL and PPRSTATUS; no
// raw port instructions are used.  The base addresses of LPT1..LPT3 (0x378,
// 0x278, 0x3BC) name /dev/parport0..2.  The system calls go through a table so
// that the sequence can be checked without the hardware.
//
// Invariants:
// - Between a successful Open and Close the device is open and claimed.
// - Reads of the data and control registers give the last value written there;
//   any other address reads as 0xFF and writes to it are dropped.
// - Every ioctl's result is checked: the first failure is kept as the Fault (the
//   device and the error), and from then until the next Open nothing more is sent
//   to the device and status reads give 0xFF.
#pragma once

#include <cstdint>
#include <string>

#include "camera/hardware/parallel_port.h"

namespace quillet {

struct DeviceCalls {
  int (*open)(const char* path, int flags);
  int (*ioctl)(int fd, unsigned long request, void* argument);
  int (*close)(int fd);
};

// The real system calls.
const DeviceCalls& SystemDeviceCalls();

// The device node of a port base address, or "" for an address of no LPT port.
std::string ParportDevicePath(uint16_t base);

class ParportDevice final : public PortBackend {
 public:
  explicit ParportDevice(const DeviceCalls& calls = SystemDeviceCalls()) : calls_(calls) {}
  ~ParportDevice() override { Close(); }

  bool Open(uint16_t base, std::string& error) override;
  void Close() override;
  uint8_t ReadByte(uint16_t address) override;
  void WriteByte(uint16_t address, uint8_t value) override;
  void Sleep(uint32_t milliseconds) override;
  const char* Fault() const override { return fault_.c_str(); }

 private:
  // Sends one register request; false (and the fault kept) when it fails.
  bool Request(unsigned long request, unsigned char* byte, const char* what);

  const DeviceCalls calls_;
  int fd_ = -1;
  uint16_t base_ = 0;
  uint8_t data_ = 0;
  uint8_t control_ = 0;
  std::string path_;
  std::string fault_;
};

}  // namespace quillet
