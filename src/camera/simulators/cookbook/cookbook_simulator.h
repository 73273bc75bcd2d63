// A register-level simulation of the Cookbook 245 camera behind a parallel port.
//
// It decodes the data and control register writes the way the camera's clock
// drivers and converter respond to them and keeps a model of the CCD:
// - an image area of 242 rows of 759 columns that integrates charge from the sky
//   (plus dark current) while control bit 1 is low, and no sky light while
//   control bit 2 marks a dark frame (the covered camera);
// - a frame-transfer storage area of 245 rows and a transfer line below it; a
//   storage step (data bit 6 rising) moves the bottom storage row to the transfer
//   line, an image step (bit 7 rising) moves the image area's bottom row into the
//   top of the storage area.  A frame transfer of 246 rows leaves the image's
//   first row in the transfer line and row r + 1 in storage row r.  The transfer
//   line takes a row only once the gate has opened since the last one came: a
//   storage step straight after another (the triple read's leading step after
//   the frame transfer) moves nothing.  So the direct and window reads, which
//   gate the transfer line before stepping, and the triple read, which steps
//   first, all start at the image's first row;
// - a transfer gate: each rise of data bit 3 moves the next third of the transfer
//   line's columns (every third from 0, 1 or 2) into 253 gate bins; the serial
//   phases all high (bits 0-2 = 7) then load the bins into the serial register
//   behind 12 empty prefix cells;
// - serial clocks (phase 1, phase 2, then phase 3 alone) move the next cell to the
//   output node; a control write with bit 0 low starts a conversion of the node
//   as it is at that moment, ready 7 us later; status bits 4-7 give the nibble
//   chosen by data bits 4-5, with bit 7 inverted as the port does;
// - every port access takes the bus half a microsecond, which back-to-back
//   writes rely on; the waits are measured on that time.
// A sample is bias + charge + read noise (fixed seed), limited to 0..4095.
//
// It flags what the real camera would punish: a status read less than 7 us after
// the conversion began or while the strobe is low, a node converted less than
// 4 us after the serial clock that brought its charge (a missing strobe wait, or
// no wait before the bias conversion), a prefix cell read as a pixel (too few
// discarded clocks), a line read that stops before the last bin, a frame
// transfer other than 246 rows before the image is read, a read with no nibble
// selected, and clears too short to empty what they clear, which leaves charge
// of the last exposure behind: clear A under 248 storage steps, an image-area
// clear under 242 rows, a serial flush under 274 shifts.
//
// Invariants: the sky holds kSimulatedRows x kSimulatedColumns rates in counts a
// second; violations are recorded in the order they happen.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "base/random_numbers.h"
#include "camera/hardware/parallel_port.h"

namespace quillet {

constexpr int kSimulatedRows = 242;
constexpr int kSimulatedColumns = 759;
constexpr int kSimulatedStorageRows = 245;
constexpr int kSimulatedGateBins = 253;
constexpr int kSimulatedPrefixCells = 12;

class CookbookSimulator final : public PortBackend {
 public:
  static constexpr double kBiasLevel = 180.0;
  static constexpr double kReadNoise = 3.0;
  static constexpr double kDarkCountsPerSecond = 2.0;
  static constexpr int kExpectedFrameTransfer = 246;

  // Seconds on a clock of the caller's choosing; exposures are timed on it.
  using ExposureClock = double (*)();

  // `sky` holds kSimulatedRows x kSimulatedColumns rates, row by row.
  explicit CookbookSimulator(std::vector<float> sky);
  // The demonstration camera's sky (DemoImage.fit or the built-in star field)
  // resampled onto the CCD; a plain sky only when memory runs out.
  static std::vector<float> SkyFromDemoImage();

  void SetExposureClock(ExposureClock clock) { exposureClock_ = clock; }

  bool Open(uint16_t base, std::string& error) override;
  void Close() override {}
  uint8_t ReadByte(uint16_t address) override;
  void WriteByte(uint16_t address, uint8_t value) override;
  void Sleep(uint32_t milliseconds) override;

  float SkyRate(int row, int column) const { return sky_[row * kSimulatedColumns + column]; }
  const std::vector<std::string>& Violations() const { return violations_; }
  uint8_t ControlRegister() const { return control_; }
  // The length of the last integration period, and whether it integrated sky light.
  double LastIntegrationSeconds() const { return lastIntegration_; }
  bool LastIntegrationSawSky() const { return lastIntegrationSawSky_; }
  int SleepCount() const { return sleeps_; }

 private:
  using Row = std::vector<float>;

  void WriteData(uint8_t value);
  void WriteControl(uint8_t value);
  void Integrate(double seconds, bool sky);
  void StepStorage();
  void StepImage();
  void PulseGate();
  void LoadSerialRegister();
  void ShiftSerial();
  // Each ends a run of clearing steps and flags it when it was too short.
  void EndStorageClearRun();
  void EndImageClearRun();
  void EndFlushRun();
  void EndRuns();
  std::chrono::steady_clock::time_point Now() const;
  double MicrosecondsSince(std::chrono::steady_clock::time_point then) const;
  float NodeCharge() const;
  void Flag(std::string what);

  std::vector<float> sky_;
  ExposureClock exposureClock_;
  std::deque<Row> image_;    // front: the row nearest the storage area
  std::deque<Row> storage_;  // front: the row nearest the transfer line
  Row transferLine_;
  Row gate_;
  int gatePulses_ = 0;
  bool gateOpenedSinceRow_ = true;  // false from a storage step to the next gate pulse
  int nextPhase_ = 0;
  Row serial_;  // prefix cells then the gate bins
  int serialShifts_ = 0;
  bool sawPhase1_ = false, sawPhase2_ = false;
  int lastPixelConverted_ = -1;  // gate bin converted last since the serial load
  uint8_t data_ = 0;
  uint8_t control_ = 0;
  uint16_t base_ = 0;

  // Converter.
  uint16_t held_ = 0;
  int heldCell_ = -1;
  std::chrono::steady_clock::time_point conversionStart_{};
  std::chrono::steady_clock::time_point lastShift_{};
  bool heldSettled_ = true;
  RandomNumbers noise_{0x434F4F4B424F4F4Bull};

  double integrationStart_ = 0.0;
  double lastIntegration_ = 0.0;
  bool lastIntegrationSawSky_ = false;
  int imageStepsSinceIntegration_ = 0;
  bool frameChecked_ = true;
  int sleeps_ = 0;
  int64_t accesses_ = 0;
  int storageClearRun_ = 0;
  int imageClearRun_ = 0;
  int flushRun_ = 0;
  std::vector<std::string> violations_;
};

}  // namespace quillet
