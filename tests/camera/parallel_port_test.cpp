// The port layer: port addresses and the register record, the interval-timer count
// formula, the coarse tick count, the microsecond delay measured on this machine,
// and the kernel parport backend checked against a fake device layer.
#include "camera/hardware/parallel_port.h"

#include <gtest/gtest.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <filesystem>
#include <vector>

#include "camera/camera.h"
#include "camera/camera_tables.h"
#include "camera/camera_user_interface.h"
#include "camera/drivers/cookbook/cookbook_camera.h"
#include "camera/hardware/parport_device.h"

namespace quillet {
namespace {

TEST(ParallelPortTest, AddressesOfTheThreePortsAndNoneElse) {
  EXPECT_EQ(GetParallelPortAddress(1), 0x378);
  EXPECT_EQ(GetParallelPortAddress(2), 0x278);
  EXPECT_EQ(GetParallelPortAddress(3), 0x3BC);
  EXPECT_EQ(GetParallelPortAddress(4), 0);
  EXPECT_EQ(GetParallelPortAddress(0), 0);
}

// A backend that accepts any port, so the record can be checked without hardware.
class NullPort final : public PortBackend {
 public:
  bool Open(uint16_t, std::string&) override { return true; }
  void Close() override {}
  uint8_t ReadByte(uint16_t) override { return 0; }
  void WriteByte(uint16_t, uint8_t) override {}
  void Sleep(uint32_t) override {}
};

TEST(ParallelPortTest, OpenFillsTheRegisterWordsAndLeavesTheUnusedOnes) {
  NullPort port;
  UsePortBackend(&port);
  ParallelPort record;
  std::fill(std::begin(record.registers), std::end(record.registers), 0xABCD);
  EXPECT_EQ(OpenParallelPort(0x278, &record), 0);
  UsePortBackend(nullptr);
  CloseParallelPort(0x278);
  const uint16_t expected[11] = {0x278, 0x279, 0x27A, 0xABCD, 0xABCD, 0xABCD,
                                 0xABCD, 0xABCD, 0x678, 0x679, 0x67A};
  for (int k = 0; k < 11; ++k) EXPECT_EQ(record.registers[k], expected[k]) << "word " << k;
}

TEST(ParallelPortTest, IntervalTimerCountsAndBiosTicks) {
  EXPECT_EQ(IntervalTimerCounts(4), 8u);
  EXPECT_EQ(IntervalTimerCounts(7), 14u);
  EXPECT_EQ(IntervalTimerCounts(12), 24u);
  EXPECT_EQ(IntervalTimerCounts(2048), 4888u);
  EXPECT_EQ(BIOSTicksFromMilliseconds(110), 2u);
  EXPECT_EQ(BIOSTicksFromMilliseconds(109), 1u);
}

// The machine is shared, so only the lower bound is asserted; the overshoot is reported.
TEST(ParallelPortTest, DelaysAreNeverShorterThanAsked) {
  using Clock = std::chrono::steady_clock;
  for (uint32_t asked : {4u, 7u}) {
    std::vector<double> overshoot;
    for (int k = 0; k < 501; ++k) {
      const auto start = Clock::now();
      DelayMicroseconds(asked);
      const double took = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
      ASSERT_GE(took, asked);
      overshoot.push_back(took - asked);
    }
    std::nth_element(overshoot.begin(), overshoot.begin() + 250, overshoot.end());
    std::printf("DelayMicroseconds(%u): median overshoot %.3f us over 501 waits\n", asked, overshoot[250]);
  }
}

// The fake kernel: records every call, answers the status read with a fixed byte.
struct FakeKernel {
  struct Call {
    unsigned long request;
    int value;
  };
  static inline std::vector<Call> calls;
  static inline std::string openedPath;
  static inline int openError = 0;
  static inline int claimError = 0;
  // Register requests answered before one fails with EIO (-1: none fails).
  static inline int requestsBeforeFailure = -1;
  static constexpr int kFd = 7;
  static constexpr unsigned long kOpen = 1, kClose = 2;

  static int Open(const char* path, int) {
    openedPath = path;
    if (openError) {
      errno = openError;
      return -1;
    }
    calls.push_back({kOpen, 0});
    return kFd;
  }
  static int Ioctl(int fd, unsigned long request, void* argument) {
    EXPECT_EQ(fd, kFd);
    int value = -1;
    if (request == PPRSTATUS)
      *static_cast<unsigned char*>(argument) = 0x5A;
    else if (argument)
      value = *static_cast<unsigned char*>(argument);
    calls.push_back({request, value});
    if (request == PPCLAIM && claimError) {
      errno = claimError;
      return -1;
    }
    const bool registerRequest = request == PPWDATA || request == PPWCONTROL || request == PPRSTATUS;
    if (registerRequest && requestsBeforeFailure >= 0 && requestsBeforeFailure-- == 0) {
      errno = EIO;
      return -1;
    }
    return 0;
  }
  static int Close(int fd) {
    EXPECT_EQ(fd, kFd);
    calls.push_back({kClose, 0});
    return 0;
  }
  static void Reset() {
    calls.clear();
    openedPath.clear();
    openError = claimError = 0;
    requestsBeforeFailure = -1;
  }
};

const DeviceCalls kFakeCalls{FakeKernel::Open, FakeKernel::Ioctl, FakeKernel::Close};

TEST(ParportDeviceTest, ClaimsWritesReadsAndReleasesThroughTheDevice) {
  FakeKernel::Reset();
  ParportDevice device(kFakeCalls);
  std::string error;
  ASSERT_TRUE(device.Open(0x278, error)) << error;
  EXPECT_EQ(FakeKernel::openedPath, "/dev/parport1");
  device.WriteByte(0x278, 0x48);
  device.WriteByte(0x27A, 0x06);
  EXPECT_EQ(device.ReadByte(0x279), 0x5A);
  EXPECT_EQ(device.ReadByte(0x278), 0x48);  // the data lines as last set, no device call
  device.WriteByte(0x27B, 0x11);              // not a register of the port: dropped
  device.Close();
  const std::vector<std::pair<unsigned long, int>> expected = {
      {FakeKernel::kOpen, 0}, {PPCLAIM, -1}, {PPWDATA, 0x48}, {PPWCONTROL, 0x06},
      {PPRSTATUS, -1},        {PPRELEASE, -1}, {FakeKernel::kClose, 0}};
  ASSERT_EQ(FakeKernel::calls.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(FakeKernel::calls[k].request, expected[k].first) << "call " << k;
    EXPECT_EQ(FakeKernel::calls[k].value, expected[k].second) << "call " << k;
  }
}

TEST(ParportDeviceTest, FailuresSayWhichDeviceAndNameTheLpGroup) {
  struct Case {
    int openError, claimError;
    const char* mentions;
  };
  for (const Case& c : {Case{ENOENT, 0, "lp group"}, Case{EACCES, 0, "lp group"},
                        Case{0, EBUSY, "Another program"}}) {
    FakeKernel::Reset();
    FakeKernel::openError = c.openError;
    FakeKernel::claimError = c.claimError;
    ParportDevice device(kFakeCalls);
    std::string error;
    EXPECT_FALSE(device.Open(0x378, error));
    EXPECT_NE(error.find("/dev/parport0"), std::string::npos) << error;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    if (c.claimError) EXPECT_EQ(FakeKernel::calls.back().request, FakeKernel::kClose);
  }
}

// The Cookbook camera on a port whose device fails part-way: the command under
// way fails, the device's error is shown once, and no frame is reported.
ParportDevice* gFailingDevice = nullptr;
std::vector<std::string> gPortAlerts;
void CollectPortAlert(int16_t, const char* text) { gPortAlerts.emplace_back(text); }
int16_t FailingPortDriver(int16_t command, Camera* camera) {
  if (command == CAM_OPEN) UsePortBackend(gFailingDevice);
  const int16_t result = CookbookCameraDriver(command, camera);
  UsePortBackend(nullptr);
  return result;
}

TEST(ParportDeviceTest, AFailedRegisterRequestEndsTheExposureNamingTheDeviceAndTheError) {
  const CameraUserInterface collecting = {CollectPortAlert, nullptr, nullptr, nullptr, nullptr, nullptr};
  SetCameraUserInterface(&collecting);
  const CameraType types[] = {{14, "Cookbook 245 (failing port)", FailingPortDriver}};
  struct Case {
    const char* failing;  // the step whose request fails
    int requestsBefore;   // how far into the whole run the failure comes
  };
  // A start takes some 25 000 register requests and a mode-4 row some 4 000.
  for (const Case& c : {Case{"start", 5000}, Case{"readout", 200000}}) {
    SCOPED_TRACE(c.failing);
    FakeKernel::Reset();
    gPortAlerts.clear();
    ParportDevice device(kFakeCalls);
    gFailingDevice = &device;
    Camera* camera = OpenCameraOfType(types, 1, 1, 1, 10);
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(SetCameraReadoutMode(camera, 4), 1);
    FakeKernel::requestsBeforeFailure = c.requestsBefore;
    const int16_t started = StartCameraExposure(camera, 0);
    if (std::string(c.failing) == "start") {
      EXPECT_EQ(started, 0);
    } else {
      ASSERT_EQ(started, 1);
      ASSERT_EQ(EndCameraExposure(camera), 1);
      std::vector<float> row(252);
      int16_t result = 1;
      for (int line = 0; line < 242 && result == 1; ++line) result = ReadCameraLine(camera, 0, 251, row.data());
      EXPECT_EQ(result, 0) << "every row read although the port failed";
      EXPECT_EQ(ReadCameraLine(camera, 0, 251, row.data()), 0);
      EndCameraReadout(camera);
    }
    ASSERT_EQ(gPortAlerts.size(), 1u);
    EXPECT_NE(gPortAlerts[0].find("/dev/parport0"), std::string::npos) << gPortAlerts[0];
    EXPECT_NE(gPortAlerts[0].find(std::strerror(EIO)), std::string::npos) << gPortAlerts[0];
    CloseCamera(camera);
  }
  SetCameraUserInterface(nullptr);
}

// This machine has no parallel port: the real device layer must say so plainly.
TEST(ParportDeviceTest, MissingDeviceOnThisMachineGivesTheMessage) {
  if (std::filesystem::exists("/dev/parport0")) GTEST_SKIP() << "this machine has /dev/parport0";
  ParallelPort record;
  UsePortBackend(nullptr);
  EXPECT_NE(OpenParallelPort(0x378, &record), 0);
  const std::string error = GetParallelPortError();
  EXPECT_NE(error.find("/dev/parport0"), std::string::npos) << error;
  EXPECT_NE(error.find("lp group"), std::string::npos) << error;
  EXPECT_EQ(inportb(0x379), 0xFF);  // nothing open: floating lines
}

}  // namespace
}  // namespace quillet
