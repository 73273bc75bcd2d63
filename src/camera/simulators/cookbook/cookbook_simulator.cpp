// The register-level Cookbook 245 simulator (see cookbook_simulator.h).
#include "camera/simulators/cookbook/cookbook_simulator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/file_paths.h"
#include "base/ticks.h"
#include "camera/drivers/demo/demo_camera.h"
#include "image/fits_file.h"

namespace quillet {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSerialCells = kSimulatedPrefixCells + kSimulatedGateBins;
constexpr double kConversionMicroseconds = 7.0;
constexpr double kSettleMicroseconds = 4.0;
constexpr double kMaxSample = 4095.0;
// The sky is scaled so that a one-second exposure binned three columns wide
// (the direct-read modes) stays below the converter's top.
constexpr float kSkyFloor = 100.0f;
constexpr float kSkyPeak = 1100.0f;
constexpr std::size_t kMaxViolations = 100;
// A port access takes the bus at least half a microsecond (about one on an ISA
// port); sequences written back to back rely on it, so the simulated camera sees
// that much time pass per access, the least a real port would give.
constexpr auto kPortAccessTime = std::chrono::nanoseconds(500);
// What the CCD's geometry needs to empty each part: the storage area and transfer
// line (clear A), the image area (clear B), and the serial register (flush).
constexpr int kStorageClearSteps = 248;
constexpr int kImageClearSteps = kSimulatedRows;
constexpr int kFlushShifts = 274;
// Runs of shifts no longer than a line read's discarded prefix and its first pixel
// are not flushes.
constexpr int kLongestPrefixRun = kSimulatedPrefixCells + 1;

constexpr uint8_t kSerialPhases = 0x07;
constexpr uint8_t kGateBit = 0x08;
constexpr uint8_t kStorageBit = 0x40;
constexpr uint8_t kImageBit = 0x80;
constexpr uint8_t kStrobeBit = 0x01;
constexpr uint8_t kHoldBit = 0x02;
constexpr uint8_t kDarkBit = 0x04;

double SteadySeconds() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }


bool Rose(uint8_t before, uint8_t after, uint8_t bit) { return !(before & bit) && (after & bit); }

}  // namespace

std::vector<float> CookbookSimulator::SkyFromDemoImage() {
  std::vector<float> sky(static_cast<std::size_t>(kSimulatedRows) * kSimulatedColumns, kSkyFloor);
  FITSImage* image = LoadDemoSky();
  if (!image) return sky;
  if (image->naxis1 > 0 && image->naxis2 > 0 && image->naxis3 > 0) {
    // Nearest sample of the picture spread over the CCD, then scaled to the sky's range.
    for (int r = 0; r < kSimulatedRows; ++r)
      for (int c = 0; c < kSimulatedColumns; ++c) {
        const int32_t y = static_cast<int32_t>(int64_t{r} * image->naxis2 / kSimulatedRows);
        const int32_t x = static_cast<int32_t>(int64_t{c} * image->naxis1 / kSimulatedColumns);
        const float value = image->data[0][y][x];
        sky[r * kSimulatedColumns + c] = std::isfinite(value) ? value : 0.0f;
      }
    const auto [low, high] = std::minmax_element(sky.begin(), sky.end());
    const float lowest = *low, range = *high - *low;
    for (float& rate : sky)
      rate = range > 0.0f ? kSkyFloor + (rate - lowest) / range * (kSkyPeak - kSkyFloor) : kSkyFloor;
  }
  FreeFITSImage(image);
  return sky;
}

CookbookSimulator::CookbookSimulator(std::vector<float> sky)
    : sky_(std::move(sky)),
      exposureClock_(SteadySeconds),
      image_(kSimulatedRows, Row(kSimulatedColumns, 0.0f)),
      storage_(kSimulatedStorageRows, Row(kSimulatedColumns, 0.0f)),
      transferLine_(kSimulatedColumns, 0.0f),
      gate_(kSimulatedGateBins, 0.0f),
      serial_(kSerialCells, 0.0f) {
  sky_.resize(static_cast<std::size_t>(kSimulatedRows) * kSimulatedColumns, 0.0f);
}

bool CookbookSimulator::Open(uint16_t base, std::string& /*error*/) {
  base_ = base;
  return true;
}

void CookbookSimulator::Sleep(uint32_t milliseconds) {
  ++sleeps_;
  WaitTicks(milliseconds);
}

void CookbookSimulator::Flag(std::string what) {
  if (violations_.size() < kMaxViolations) violations_.push_back(std::move(what));
}

Clock::time_point CookbookSimulator::Now() const { return Clock::now() + accesses_ * kPortAccessTime; }

double CookbookSimulator::MicrosecondsSince(Clock::time_point then) const {
  return std::chrono::duration<double, std::micro>(Now() - then).count();
}

void CookbookSimulator::WriteByte(uint16_t address, uint8_t value) {
  ++accesses_;
  if (address == base_ + kDataRegister)
    WriteData(value);
  else if (address == base_ + kControlRegister)
    WriteControl(value);
}

void CookbookSimulator::WriteData(uint8_t value) {
  const uint8_t before = data_;
  data_ = value;
  if (Rose(before, value, kGateBit)) PulseGate();
  if (Rose(before, value, kStorageBit)) {
    // Clear A steps the storage area with the gate open; a row shift steps it
    // with the gate shut.
    if (value & kGateBit) ++storageClearRun_;
    StepStorage();
  }
  if (Rose(before, value, kImageBit)) {
    // The storage step just counted belongs to this image step (clear B or the
    // frame transfer); what came before it was a clear A of its own.
    if (storageClearRun_ > 0) --storageClearRun_;
    EndStorageClearRun();
    StepImage();
  }
  const uint8_t phases = value & kSerialPhases;
  if ((before & kSerialPhases) != kSerialPhases && phases == kSerialPhases && gatePulses_ > 0)
    LoadSerialRegister();
  if (phases == 0x01) sawPhase1_ = true;
  if (phases == 0x02 && sawPhase1_) sawPhase2_ = true;
  if (phases == 0x04 && !(before & 0x04) && sawPhase2_) ShiftSerial();
}

void CookbookSimulator::WriteControl(uint8_t value) {
  const uint8_t before = control_;
  control_ = value;
  const double now = exposureClock_();
  if ((before & kHoldBit) && !(value & kHoldBit)) {
    integrationStart_ = now;
  } else if (!(before & kHoldBit) && (value & kHoldBit)) {
    // The dark bit is set before integration begins and kept through it.
    Integrate(now - integrationStart_, !(before & kDarkBit));
  }
  if ((before & kHoldBit) != (value & kHoldBit)) EndRuns();
  if (!(value & kStrobeBit)) {
    // A write with the strobe low starts a conversion of the output node as it
    // is at that moment; the node needs time to settle after the serial clock
    // that filled it.
    EndFlushRun();
    heldSettled_ = MicrosecondsSince(lastShift_) >= kSettleMicroseconds;
    const double sample = kBiasLevel + NodeCharge() + kReadNoise * noise_.Normal();
    held_ = static_cast<uint16_t>(std::clamp(std::round(sample), 0.0, kMaxSample));
    heldCell_ = serialShifts_ - 1;
    // Timed from here: the simulation's own work is no part of the wait.
    conversionStart_ = Now();
  }
}

uint8_t CookbookSimulator::ReadByte(uint16_t address) {
  ++accesses_;
  if (address == base_ + kDataRegister) return data_;
  if (address == base_ + kControlRegister) return control_;
  if (address != base_ + kStatusRegister) return 0xFF;
  const int select = (data_ >> 4) & 0x03;
  EndRuns();
  if (!(control_ & kStrobeBit))
    Flag("status read while the converter is still sampling");
  else if (MicrosecondsSince(conversionStart_) < kConversionMicroseconds)
    Flag("conversion read sooner than 7 us");
  else if (!heldSettled_)
    Flag("sample held less than 4 us after its serial clock");
  if (select == 0) Flag("status read with no nibble selected");
  if (select == 1 && heldCell_ >= 0 && heldCell_ < kSerialCells) {
    if (heldCell_ < kSimulatedPrefixCells) {
      Flag("a prefix cell read as a pixel: too few discarded serial clocks");
    } else {
      if (!frameChecked_ && imageStepsSinceIntegration_ != kExpectedFrameTransfer)
        Flag("image read after a frame transfer of " + std::to_string(imageStepsSinceIntegration_) +
             " rows, not 246");
      frameChecked_ = true;
      lastPixelConverted_ = heldCell_ - kSimulatedPrefixCells;
    }
  }
  const int shift = select == 1 ? 8 : select == 2 ? 4 : 0;
  const uint8_t nibble = select == 0 ? 0 : static_cast<uint8_t>((held_ >> shift) & 0x0F);
  return static_cast<uint8_t>((nibble << 4) ^ 0x80);
}

void CookbookSimulator::Integrate(double seconds, bool sky) {
  if (seconds < 0.0) seconds = 0.0;
  for (int r = 0; r < kSimulatedRows; ++r) {
    Row& row = image_[r];  // the sky's first row lies next to the storage area
    for (int c = 0; c < kSimulatedColumns; ++c)
      row[c] += static_cast<float>(seconds * ((sky ? SkyRate(r, c) : 0.0f) + kDarkCountsPerSecond));
  }
  lastIntegration_ = seconds;
  lastIntegrationSawSky_ = sky;
  imageStepsSinceIntegration_ = 0;
  frameChecked_ = false;
}

void CookbookSimulator::StepStorage() {
  if (!gateOpenedSinceRow_) return;  // the transfer line's barrier is still up
  gateOpenedSinceRow_ = false;
  // Whatever the gate left in the transfer line drains away as the next row arrives.
  std::swap(transferLine_, storage_.front());
  Row emptied = std::move(storage_.front());
  storage_.pop_front();
  std::fill(emptied.begin(), emptied.end(), 0.0f);
  storage_.push_back(std::move(emptied));
  nextPhase_ = 0;
}

void CookbookSimulator::EndStorageClearRun() {
  if (storageClearRun_ > 0 && storageClearRun_ < kStorageClearSteps)
    Flag("clear A of " + std::to_string(storageClearRun_) + " storage rows, not 248: charge stays in the storage area");
  storageClearRun_ = 0;
}

void CookbookSimulator::EndImageClearRun() {
  if (imageClearRun_ > 0 && imageClearRun_ < kImageClearSteps)
    Flag("image area shifted " + std::to_string(imageClearRun_) + " rows, not 242: charge of the last exposure stays");
  imageClearRun_ = 0;
}

void CookbookSimulator::EndFlushRun() {
  if (flushRun_ > kLongestPrefixRun && flushRun_ < kFlushShifts)
    Flag("serial flush of " + std::to_string(flushRun_) + " shifts, not 274: charge stays in the serial register");
  flushRun_ = 0;
}

void CookbookSimulator::EndRuns() {
  EndStorageClearRun();
  EndImageClearRun();
  EndFlushRun();
}

void CookbookSimulator::StepImage() {
  ++imageClearRun_;
  Row& top = storage_.back();
  for (int c = 0; c < kSimulatedColumns; ++c) top[c] += image_.front()[c];
  Row emptied = std::move(image_.front());
  image_.pop_front();
  std::fill(emptied.begin(), emptied.end(), 0.0f);
  image_.push_back(std::move(emptied));
  ++imageStepsSinceIntegration_;
}

void CookbookSimulator::PulseGate() {
  gateOpenedSinceRow_ = true;
  for (int i = 0; i < kSimulatedGateBins; ++i) {
    float& cell = transferLine_[3 * i + nextPhase_];
    gate_[i] += cell;
    cell = 0.0f;
  }
  nextPhase_ = (nextPhase_ + 1) % 3;
  ++gatePulses_;
}

void CookbookSimulator::LoadSerialRegister() {
  EndFlushRun();
  if (lastPixelConverted_ >= 0 && lastPixelConverted_ < kSimulatedGateBins - 1)
    Flag("line read stopped after " + std::to_string(lastPixelConverted_ + 1) + " samples, not 253");
  std::fill(serial_.begin(), serial_.begin() + kSimulatedPrefixCells, 0.0f);
  std::copy(gate_.begin(), gate_.end(), serial_.begin() + kSimulatedPrefixCells);
  std::fill(gate_.begin(), gate_.end(), 0.0f);
  gatePulses_ = 0;
  serialShifts_ = 0;
  lastPixelConverted_ = -1;
}

void CookbookSimulator::ShiftSerial() {
  EndStorageClearRun();
  EndImageClearRun();
  ++flushRun_;
  ++serialShifts_;
  lastShift_ = Now();
  sawPhase1_ = sawPhase2_ = false;
}

float CookbookSimulator::NodeCharge() const {
  const int cell = serialShifts_ - 1;
  return cell >= 0 && cell < kSerialCells ? serial_[cell] : 0.0f;
}

}  // namespace quillet
