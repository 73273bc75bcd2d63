// The kernel's parport device as a port backend (see parport_device.h).
#include "camera/hardware/parport_device.h"

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/ticks.h"

namespace quillet {

namespace {

constexpr uint8_t kFloatingLines = 0xFF;

int SystemOpen(const char* path, int flags) { return ::open(path, flags); }
int SystemIoctl(int fd, unsigned long request, void* argument) { return ::ioctl(fd, request, argument); }
int SystemClose(int fd) { return ::close(fd); }

std::string AccessAdvice(const std::string& path, int error) {
  std::string text = "Can't open the parallel port " + path + ": " + std::strerror(error) + ". ";
  if (error == ENOENT || error == ENODEV || error == ENXIO)
    text += "Load the kernel's parport_pc module (sudo modprobe parport_pc and ppdev) if the "
            "computer has this port; the device then belongs to the lp group, which your user "
            "must be in (sudo usermod -aG lp $USER, then log in again).";
  else
    text += "The device belongs to the lp group: add your user to it (sudo usermod -aG lp "
            "$USER) and log in again.";
  return text;
}

}  // namespace

const DeviceCalls& SystemDeviceCalls() {
  static const DeviceCalls calls{SystemOpen, SystemIoctl, SystemClose};
  return calls;
}

std::string ParportDevicePath(uint16_t base) {
  switch (base) {
    case 0x378: return "/dev/parport0";
    case 0x278: return "/dev/parport1";
    case 0x3BC: return "/dev/parport2";
    default: return "";
  }
}

bool ParportDevice::Open(uint16_t base, std::string& error) {
  Close();
  const std::string path = ParportDevicePath(base);
  if (path.empty()) {
    error = "No parallel port is known at this address.";
    return false;
  }
  const int fd = calls_.open(path.c_str(), O_RDWR);
  if (fd < 0) {
    error = AccessAdvice(path, errno);
    return false;
  }
  if (calls_.ioctl(fd, PPCLAIM, nullptr) != 0) {
    const int claimError = errno;
    calls_.close(fd);
    error = "Can't claim the parallel port " + path + ": " + std::strerror(claimError) +
            ". Another program (a printer driver?) may be using it.";
    return false;
  }
  fd_ = fd;
  base_ = base;
  path_ = path;
  fault_.clear();
  data_ = 0;
  control_ = 0;
  return true;
}

void ParportDevice::Close() {
  if (fd_ < 0) return;
  calls_.ioctl(fd_, PPRELEASE, nullptr);
  calls_.close(fd_);
  fd_ = -1;
}

bool ParportDevice::Request(unsigned long request, unsigned char* byte, const char* what) {
  if (!fault_.empty()) return false;
  if (calls_.ioctl(fd_, request, byte) == 0) return true;
  fault_ = "The parallel port " + path_ + " failed to " + what + ": " + std::strerror(errno) + ".";
  return false;
}

uint8_t ParportDevice::ReadByte(uint16_t address) {
  if (fd_ < 0) return kFloatingLines;
  if (address == base_ + kDataRegister) return data_;
  if (address == base_ + kControlRegister) return control_;
  if (address != base_ + kStatusRegister) return kFloatingLines;
  unsigned char status = kFloatingLines;
  // The kernel gives the status byte as the register holds it, busy line
  // inverted, just as a direct port read would.
  if (!Request(PPRSTATUS, &status, "read its status lines")) return kFloatingLines;
  return status;
}

void ParportDevice::WriteByte(uint16_t address, uint8_t value) {
  if (fd_ < 0) return;
  unsigned char byte = value;
  if (address == base_ + kDataRegister) {
    data_ = value;
    Request(PPWDATA, &byte, "set its data lines");
  } else if (address == base_ + kControlRegister) {
    control_ = value;
    Request(PPWCONTROL, &byte, "set its control lines");
  }
}

void ParportDevice::Sleep(uint32_t milliseconds) { WaitTicks(milliseconds); }

}  // namespace quillet
