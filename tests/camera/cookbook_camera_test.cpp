// The Cookbook 245 driver run against the register-level simulator: the readout
// mode table, the exact register sequences and their counts (from a recording of
// every port access), whole exposures in every mode compared with the simulated
// sky, selections read through the Camera's line buffer, and the simulator
// catching sequences the real camera would punish.
#include "camera/drivers/cookbook/cookbook_camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <cstring>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "camera/camera_tables.h"
#include "camera/simulators/cookbook/cookbook_simulator.h"
#include "camera/hardware/parallel_port.h"

namespace quillet {
namespace {

// Base address the driver is opened on; the data, status and control registers sit at offsets 0, 1
// and 2 from it.
constexpr uint16_t kBase = 0x378;
// Read-noise tolerances below are multiples of this value.
constexpr double kNoise = CookbookSimulator::kReadNoise;

// Rows and columns both change the rate steeply, so a row or column taken from
// the wrong place stands out far beyond the read noise.
std::vector<float> PatternSky() {
  std::vector<float> sky(kSimulatedRows * kSimulatedColumns);
  // The rate takes 7 levels from 150 to 870 as 3r+c steps; for example row 1, column 2 gives
  // (3+2)%7 = 5, so 150 + 600 = 750.
  for (int r = 0; r < kSimulatedRows; ++r)
    for (int c = 0; c < kSimulatedColumns; ++c) sky[r * kSimulatedColumns + c] = 150.0f + 120.0f * ((3 * r + c) % 7);
  return sky;
}

// The test sets the simulator's exposure clock by hand, so exposure lengths are exact and do not
// depend on real time.
double gSeconds = 0.0;
double TestClock() { return gSeconds; }

// Every port access in order, forwarded to the simulator.
struct Access {
  bool read;
  uint16_t offset;
  uint8_t value;
};

// Stands between the driver and the simulator: every access goes on to the simulator, while
// recording is on each read or write is logged with its offset from the base, and every sleep is
// logged.
class RecordingPort final : public PortBackend {
 public:
  explicit RecordingPort(CookbookSimulator& simulator) : simulator_(simulator) {}
  bool Open(uint16_t base, std::string& error) override {
    base_ = base;
    return simulator_.Open(base, error);
  }
  void Close() override { simulator_.Close(); }
  uint8_t ReadByte(uint16_t address) override {
    // The read happens before logging so the logged value is the one returned.
    const uint8_t value = simulator_.ReadByte(address);
    if (recording) log.push_back({true, static_cast<uint16_t>(address - base_), value});
    return value;
  }
  void WriteByte(uint16_t address, uint8_t value) override {
    if (recording) log.push_back({false, static_cast<uint16_t>(address - base_), value});
    simulator_.WriteByte(address, value);
  }
  void Sleep(uint32_t milliseconds) override {
    sleeps.push_back(milliseconds);
    simulator_.Sleep(milliseconds);
  }

  bool recording = true;
  std::vector<Access> log;
  std::vector<uint32_t> sleeps;

 private:
  CookbookSimulator& simulator_;
  uint16_t base_ = 0;
};

// Bytes written to the data register (offset 0), in order.
std::vector<uint8_t> DataWrites(const std::vector<Access>& log) {
  std::vector<uint8_t> data;
  for (const Access& a : log)
    if (!a.read && a.offset == 0) data.push_back(a.value);
  return data;
}

// Reads of the status register (offset 1); three of them make one sample, one per nibble.
int StatusReads(const std::vector<Access>& log) {
  int reads = 0;
  for (const Access& a : log) reads += a.read && a.offset == 1;
  return reads;
}

// Lengths of the maximal runs of back-to-back repeats of `step` in `data`.
std::vector<int> Runs(const std::vector<uint8_t>& data, const std::vector<uint8_t>& step) {
  std::vector<int> runs;
  std::size_t k = 0;
  // Scans left to right: at each offset it counts back-to-back copies of step, records the run and
  // jumps past it, otherwise moves on one byte; with kFlushStep, data 01 02 04 01 02 04 00 gives
  // {2}.
  while (k + step.size() <= data.size()) {
    int repeats = 0;
    while (k + step.size() <= data.size() && std::equal(step.begin(), step.end(), data.begin() + k)) {
      ++repeats;
      k += step.size();
    }
    if (repeats) runs.push_back(repeats);
    else ++k;
  }
  return runs;
}

// Data-register patterns: one step of clear A, clear B and the serial flush, one serial clock, a
// row shift and a line step.
const std::vector<uint8_t> kClearAStep = {0x08, 0x48, 0x47, 0x07};
const std::vector<uint8_t> kClearBStep = {0x08, 0x48, 0xC7, 0x87};
const std::vector<uint8_t> kFlushStep = {0x01, 0x02, 0x04};
const std::vector<uint8_t> kSerialClock = {0x00, 0x01, 0x00, 0x02, 0x00, 0x04};
const std::vector<uint8_t> kRowShift = {0x08, 0x00, 0x08, 0x00, 0x08, 0x07, 0x40, 0x00};
const std::vector<uint8_t> kLineStep = {0x08, 0x00, 0x07, 0x00};

class CookbookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gSeconds = 0.0;
    simulator_.SetExposureClock(TestClock);
    // The backend is installed only around OpenCookbookDriver; the accesses port_ records later
    // show the driver keeps the backend it was opened with.
    UsePortBackend(&port_);
    ASSERT_EQ(OpenCookbookDriver(kBase), 1);
    UsePortBackend(nullptr);
  }
  void TearDown() override {
    CloseCookbookDriver();
    // Unless a test turns expectCleanProtocol_ off, any violation the simulator noted fails the
    // test.
    if (expectCleanProtocol_) EXPECT_EQ(simulator_.Violations(), std::vector<std::string>{});
  }

  // A light (or dark) exposure of `seconds` on the test clock, ended and ready to read.
  void Expose(int16_t light, double seconds) {
    StartCookbookExposure(light);
    gSeconds += seconds;
    EndCookbookExposure();
  }

  std::vector<uint16_t> ReadRow(int width) {
    // Eight guard words of 0xBEEF past the row catch a driver that writes more samples than the
    // width.
    std::vector<uint16_t> row(width + 8, 0xBEEF);
    GetCookbookImageDataRow(row.data());
    for (int k = width; k < width + 8; ++k) EXPECT_EQ(row[k], 0xBEEF) << "written past the row";
    row.resize(width);
    return row;
  }

  CookbookSimulator simulator_{PatternSky()};
  RecordingPort port_{simulator_};
  bool expectCleanProtocol_ = true;
};

TEST(CookbookSampleTest, NibblesMakeTheSampleWithBitSevenUninverted) {
  // Each byte's top nibble with bit 7 flipped makes one hex digit, first argument most
  // significant: 0x90, 0xA0, 0xB0 give 1, 2, 3, so 0x123; the low four bits play no part.
  EXPECT_EQ(CookbookSample(0xF0, 0xF0, 0xF0), 0x777);
  EXPECT_EQ(CookbookSample(0x8F, 0x8F, 0x8F), 0x000);  // low status bits are ignored
  EXPECT_EQ(CookbookSample(0x90, 0xA0, 0xB0), 0x123);
}

TEST_F(CookbookTest, ReadoutModeTableAndRefusedIndexes) {
  struct Mode {
    int16_t width, height, horizontal, vertical;
  };
  // Width, height and horizontal and vertical binning for modes 1 to 8 in order.
  const Mode modes[8] = {{755, 242, 1, 1}, {378, 242, 2, 1}, {252, 242, 3, 1}, {252, 242, 3, 1},
                         {126, 121, 3, 1}, {126, 121, 3, 1}, {63, 60, 3, 1},   {31, 30, 3, 1}};
  Mode got{};
  GetCookbookReadoutMode(&got.width, &got.height, &got.horizontal, &got.vertical);
  // Before any selection the driver reports mode 4's 252 columns.
  EXPECT_EQ(got.width, 252) << "mode 4 until one is selected";
  for (int16_t index = 1; index <= 8; ++index) {
    ASSERT_EQ(SetCookbookReadoutMode(index), 1);
    GetCookbookReadoutMode(&got.width, &got.height, &got.horizontal, &got.vertical);
    const Mode& want = modes[index - 1];
    EXPECT_EQ(got.width, want.width) << "mode " << index;
    EXPECT_EQ(got.height, want.height) << "mode " << index;
    EXPECT_EQ(got.horizontal, want.horizontal) << "mode " << index;
    EXPECT_EQ(got.vertical, want.vertical) << "mode " << index;
  }
  // Mode 7 is selected so the refused indexes 0 and 9 can be shown to keep it, with 63 columns.
  SetCookbookReadoutMode(7);
  EXPECT_EQ(SetCookbookReadoutMode(0), 0);
  EXPECT_EQ(SetCookbookReadoutMode(9), 0);
  GetCookbookReadoutMode(&got.width, &got.height, &got.horizontal, &got.vertical);
  EXPECT_EQ(got.width, 63) << "a refused index keeps the selected mode";
}

TEST_F(CookbookTest, StartClearsThreeTimesMeasuresBiasAndSleepsOnce) {
  port_.log.clear();
  StartCookbookExposure(1);
  const std::vector<uint8_t> data = DataWrites(port_.log);
  // Three clearing passes, the clear before the pause and five after it.
  EXPECT_EQ(Runs(data, kClearAStep), std::vector<int>(3 + 1 + 5, 248));
  // Every clear B shifts 242 image rows.
  EXPECT_EQ(Runs(data, kClearBStep), std::vector<int>(3 + 1 + 5, 242));
  // Each clearing pass flushes twice, once within its clear and once before the bias, so 3 × 2 + 1
  // + 5 = 12 runs of 274.
  EXPECT_EQ(Runs(data, kFlushStep), std::vector<int>(3 * 2 + 1 + 5, 274));
  // The only sleep is the 10 ms pause.
  EXPECT_EQ(port_.sleeps, std::vector<uint32_t>{10});
  EXPECT_EQ(StatusReads(port_.log), 3 * 6) << "two sets of three nibbles a pass";
  EXPECT_EQ(simulator_.ControlRegister(), 0) << "a light frame integrates with CTRL = 0";
}

TEST_F(CookbookTest, DarkStartHoldsControlBitTwoUntilALightStart) {
  StartCookbookExposure(0);
  // A dark start leaves control bit 2 set (value 4), and the simulator then integrates without
  // sky.
  EXPECT_EQ(simulator_.ControlRegister(), 4);
  gSeconds += 2.0;
  EndCookbookExposure();
  EXPECT_FALSE(simulator_.LastIntegrationSawSky());
  // The integration lasts the test clock's 2 s between start and end.
  EXPECT_EQ(simulator_.LastIntegrationSeconds(), 2.0);
  StartCookbookExposure(1);
  EXPECT_EQ(simulator_.ControlRegister(), 0);
  gSeconds += 1.0;
  EndCookbookExposure();
  EXPECT_TRUE(simulator_.LastIntegrationSawSky());
}

TEST_F(CookbookTest, EndClearsStorageThenTransfers246Rows) {
  StartCookbookExposure(1);
  port_.log.clear();
  EndCookbookExposure();
  // End writes a zero, 248 clear-A steps for the storage area, another zero, then 246 clear-B
  // steps; the whole data sequence is compared byte for byte.
  std::vector<uint8_t> expected = {0x00};
  for (int k = 0; k < 248; ++k) expected.insert(expected.end(), kClearAStep.begin(), kClearAStep.end());
  expected.push_back(0x00);
  for (int k = 0; k < 246; ++k) expected.insert(expected.end(), kClearBStep.begin(), kClearBStep.end());
  EXPECT_EQ(DataWrites(port_.log), expected);
}

TEST_F(CookbookTest, RowReadsConvertTheRightCountsAfterTwelveDiscardedClocks) {
  struct Case {
    int16_t mode;
    int conversions;   // per row
    int rowShifts[2];  // first and second row
    int lineSteps;
  };
  // Per mode: conversions per row (three passes of 253 in mode 1, one pass elsewhere) and row
  // shifts before the first and second row; a window starting at row 91, as in mode 7, needs 92
  // shifts to reach it.
  for (const Case& c : {Case{1, 759, {0, 0}, 3}, Case{4, 253, {1, 1}, 0}, Case{7, 253, {92, 1}, 0},
                        Case{5, 253, {61, 1}, 0}, Case{8, 253, {107, 1}, 0}}) {
    SetCookbookReadoutMode(c.mode);
    Expose(1, 1.0);
    for (int row = 0; row < 2; ++row) {
      // The log is cleared before each row so every count is for that row alone.
      port_.log.clear();
      int16_t width, height, h, v;
      GetCookbookReadoutMode(&width, &height, &h, &v);
      ReadRow(width);
      const std::vector<uint8_t> data = DataWrites(port_.log);
      EXPECT_EQ(StatusReads(port_.log), 3 * c.conversions) << "mode " << c.mode;
      int shifts = 0;
      // Shifts are summed over all runs, since one row's shifts may fall in several runs.
      for (int run : Runs(data, kRowShift)) shifts += run;
      EXPECT_EQ(shifts, c.rowShifts[row]) << "mode " << c.mode << " row " << row;
      // Each pass: 12 discarded clocks and then one clock before each of the 253 conversions.
      std::vector<int> clocksBeforeRead;
      int clocks = 0;
      // Counts serial clocks (data writes of 0x04) between status reads; the zero counts between
      // the three nibble reads of one conversion are skipped, leaving one entry per conversion.
      for (const Access& a : port_.log) {
        if (a.read) {
          if (clocks) clocksBeforeRead.push_back(clocks);
          clocks = 0;
        } else if (a.offset == 0 && a.value == 0x04) {  // the last write of a serial clock
          ++clocks;
        }
      }
      const int passes = c.conversions / 253;
      ASSERT_EQ(clocksBeforeRead.size(), static_cast<std::size_t>(c.conversions)) << "mode " << c.mode;
      // The first conversion of each pass follows the 12 discarded clocks plus its own, 13 in all;
      // mode 1's passes start at entries 0, 253 and 506.
      for (int p = 0; p < passes; ++p) EXPECT_EQ(clocksBeforeRead[p * 253], 13) << "mode " << c.mode;
    }
  }
}

// Expected value of output sample (row y, index k) of a mode from the sky, the
// exposure length and the dark current.
double Expected(const CookbookSimulator& sim, int16_t mode, int y, int k, double seconds) {
  // A pixel's rate is its sky rate plus the dark current, in counts per second.
  auto rate = [&](int r, int c) { return sim.SkyRate(r, c) + CookbookSimulator::kDarkCountsPerSecond; };
  // First row and first 3-column bin of the window for modes 5 to 8; modes 1 to 4 start at the
  // corner.
  static const int kWindowFirstRow[9] = {0, 0, 0, 0, 0, 60, 61, 91, 106};
  static const int kWindowFirstColumn[9] = {0, 0, 0, 0, 0, 63, 63, 95, 111};
  // Modes 1 to 3 average `mode` adjacent columns: mode 2, k = 10 averages columns 20 and 21, then
  // multiplies by the seconds.
  if (mode <= 3) {  // whole rows from the first, like mode 4, the last one lit too
    double sum = 0.0;
    for (int m = 0; m < mode; ++m) sum += rate(y, k * mode + m);
    return sum / mode * seconds;
  }
  const int row = y + kWindowFirstRow[mode];
  const int bin = k + kWindowFirstColumn[mode];
  // Modes 4 to 8 sum three adjacent columns: mode 7, y = 0, k = 0 reads row 91, columns 285 to
  // 287.
  return (rate(row, 3 * bin) + rate(row, 3 * bin + 1) + rate(row, 3 * bin + 2)) * seconds;
}

TEST_F(CookbookTest, FullExposureInEveryModeIsTheSkyWithinReadNoise) {
  // Logging is off, since whole frames in eight modes would fill the log.
  port_.recording = false;
  for (int16_t mode = 1; mode <= 8; ++mode) {
    ASSERT_EQ(SetCookbookReadoutMode(mode), 1);
    int16_t width, height, h, v;
    GetCookbookReadoutMode(&width, &height, &h, &v);
    Expose(1, 1.0);
    double sum = 0.0, sumSquares = 0.0;
    int count = 0;
    for (int y = 0; y < height; ++y) {
      const std::vector<uint16_t> row = ReadRow(width);
      for (int k = 0; k < width; ++k) {
        const double residual = row[k] - Expected(simulator_, mode, y, k, 1.0);
        sum += residual;
        sumSquares += residual * residual;
        ++count;
      }
    }
    // Mean and standard deviation of the residuals over the frame.
    const double mean = sum / count, spread = std::sqrt(sumSquares / count - mean * mean);
    // The bias reference is one noisy conversion, so the whole frame may sit a few counts off.
    EXPECT_LT(std::fabs(mean), 5 * kNoise) << "mode " << mode;
    EXPECT_LT(spread, 2 * kNoise) << "mode " << mode;
  }
}

TEST_F(CookbookTest, SamplesBelowTheBiasReadZeroNotWhite) {
  // A sky of all zeros, so samples hold only dark current and noise around the bias.
  CookbookSimulator black(std::vector<float>(kSimulatedRows * kSimulatedColumns, 0.0f));
  black.SetExposureClock(TestClock);
  // Reopens the driver on this simulator in place of the fixture's.
  CloseCookbookDriver();
  UsePortBackend(&black);
  ASSERT_EQ(OpenCookbookDriver(kBase), 1);
  UsePortBackend(nullptr);
  for (int16_t mode : {1, 4}) {
    SetCookbookReadoutMode(mode);
    // A zero-length dark exposure leaves samples at the bias, where noise pushes some below it;
    // those must read 0 rather than wrap to a large value.
    Expose(0, 0.0);
    int zeros = 0;
    for (int y = 0; y < 4; ++y)
      for (uint16_t sample : ReadRow(mode == 1 ? 755 : 252)) {
        EXPECT_LT(sample, 6 * kNoise) << "mode " << mode;
        zeros += sample == 0;
      }
    EXPECT_GT(zeros, 0) << "mode " << mode << ": noise around the bias should reach below it";
  }
  EXPECT_EQ(black.Violations(), std::vector<std::string>{});
}

TEST_F(CookbookTest, SimulatorFlagsWhatTheCameraWouldPunish) {
  // Reading without ending the exposure: no frame transfer before the image is read.
  expectCleanProtocol_ = false;
  SetCookbookReadoutMode(4);
  StartCookbookExposure(1);
  gSeconds += 1.0;
  // Writes control 2 directly, skipping EndCookbookExposure's storage clear and frame transfer.
  outportb(kBase + 2, 2);  // integration stops, but nothing is transferred
  ReadRow(252);
  ASSERT_FALSE(simulator_.Violations().empty());
  EXPECT_NE(simulator_.Violations()[0].find("frame transfer of 0 rows"), std::string::npos);

  // A strobe and status read without the converter's delays.
  CookbookSimulator fresh(PatternSky());
  std::string error;
  fresh.Open(kBase, error);
  // Strobe high, low and high again with no wait, then a nibble selected and read at once,
  // tripping the 7 µs check.
  fresh.WriteByte(kBase + 2, 3);
  fresh.WriteByte(kBase + 2, 2);
  fresh.WriteByte(kBase + 2, 3);
  fresh.WriteByte(kBase, 0x10);
  fresh.ReadByte(kBase + 1);
  // One serial clock after a load brings a prefix cell, not a pixel, to the node;
  // and it is held with no time to settle.
  for (uint8_t v : {0x00, 0x01, 0x00, 0x02, 0x00, 0x04}) fresh.WriteByte(kBase, v);
  fresh.WriteByte(kBase + 2, 2);
  fresh.WriteByte(kBase + 2, 3);
  // This time the 7 µs wait is kept, so only the hold and prefix checks fire.
  DelayMicroseconds(7);
  fresh.WriteByte(kBase, 0x10);
  fresh.ReadByte(kBase + 1);
  // Violations are listed in the order the simulator met them.
  const std::vector<std::string> expected = {"conversion read sooner than 7 us",
                                             "sample held less than 4 us after its serial clock",
                                             "a prefix cell read as a pixel: too few discarded serial clocks"};
  EXPECT_EQ(fresh.Violations(), expected);
}

// The camera's start, end and a mode-4 row, written out here from the camera's
// documented sequences (not from the driver), with knobs for the mutations a
// careless driver could make.  Unmutated, the simulator finds nothing wrong;
// each mutant must be caught.
struct CookbookSequence {
  // The defaults are the documented counts and waits; each mutant changes one of them.
  int clearASteps = 248;
  int clearBSteps = 242;
  int flushSteps = 274;
  unsigned strobeHighMicroseconds = 4;
  unsigned beforeBiasMicroseconds = 12;
};

// Plays a CookbookSequence on a simulator directly through its byte-level reads and writes, with
// no driver involved.
class SequencePlayer {
 public:
  SequencePlayer(CookbookSimulator& camera, const CookbookSequence& sequence) : camera_(camera), s_(sequence) {
    std::string error;
    camera_.Open(kBase, error);
  }
  // Three clear-and-bias passes, one more clear, control 2 for the pause, then five clears each
  // ending with control 0 to start integrating.
  void Start() {
    for (int pass = 0; pass < 3; ++pass) ClearAndMeasureBias();
    ClearA(), Flush(), ClearB();
    Control(2);
    for (int k = 0; k < 5; ++k) ClearA(), Flush(), ClearB(), Control(0);
  }
  // Storage clear, then 246 clear-B steps to move the image into storage.
  void End() {
    Control(2);
    ClearA();
    for (int k = 0; k < 246; ++k) Data({0x08, 0x48, 0xC7, 0x87});
  }
  // A mode-4 row: one row shift, 12 discarded serial clocks, then 253 clock-and-convert pairs.
  void ReadDirectRow() {
    Control(2);
    Data({0x08, 0x00, 0x08, 0x00, 0x08, 0x07, 0x40, 0x00});
    Control(2);
    for (int k = 0; k < 12; ++k) SerialClock();
    for (int i = 0; i < 253; ++i) SerialClock(), Convert();
  }

 private:
  void Control(uint8_t value) { camera_.WriteByte(kBase + 2, value); }
  void Data(std::initializer_list<uint8_t> values) {
    for (uint8_t value : values) camera_.WriteByte(kBase, value);
  }
  void Status() { camera_.ReadByte(kBase + 1); }
  void SerialClock() { Data({0x00, 0x01, 0x00, 0x02, 0x00, 0x04}); }
  void ClearA() {
    Control(2);
    Data({0x00});
    for (int k = 0; k < s_.clearASteps; ++k) Data({0x08, 0x48, 0x47, 0x07});
    Data({0x00});
  }
  void ClearB() {
    Control(2);
    Data({0x00});
    for (int k = 0; k < s_.clearBSteps; ++k) Data({0x08, 0x48, 0xC7, 0x87});
    Data({0x00});
  }
  void Flush() {
    Control(2);
    Data({0x00});
    for (int k = 0; k < s_.flushSteps; ++k) Data({0x01, 0x02, 0x04});
    Data({0x00});
  }
  // Strobe high for strobeHighMicroseconds, low, 7 µs for the converter, then three nibbles
  // selected by 0x10, 0x20 and 0x30, each read from status.
  void Convert() {
    Control(3);
    DelayMicroseconds(s_.strobeHighMicroseconds);
    Control(2);
    DelayMicroseconds(7);
    Control(3);
    for (uint8_t select : {0x10, 0x20, 0x30}) Data({select}), Status();
  }
  // A full clear, a line step and a flush, two serial clocks, then two bias samples of three
  // nibbles each; beforeBiasMicroseconds is the settling wait before the first one.
  void ClearAndMeasureBias() {
    Control(2);
    ClearA(), Flush(), ClearB();
    Control(2);
    Data({0x08, 0x00, 0x07, 0x00});
    Flush();
    SerialClock(), SerialClock();
    DelayMicroseconds(s_.beforeBiasMicroseconds);
    Control(2);
    DelayMicroseconds(4);
    Control(3);
    Data({0x04});
    DelayMicroseconds(7);
    Data({0x00, 0x21}), Status(), Data({0x00, 0x12}), Status(), Data({0x00, 0x34}), Status();
    Data({0x00, 0x01, 0x00, 0x02, 0x00});
    for (int k = 0; k < 12; ++k) Data({0x05});
    Control(2);
    DelayMicroseconds(4);
    Control(3);
    Data({0x05});
    DelayMicroseconds(7);
    Data({0x00, 0x21}), Status(), Data({0x00, 0x12}), Status(), Data({0x34}), Status();
  }

  CookbookSimulator& camera_;
  const CookbookSequence s_;
};

// Each violation once, in the order first seen.
std::vector<std::string> Distinct(const std::vector<std::string>& violations) {
  // Keeps the first copy of each message in order, since a fault may be reported again on every
  // row but each mutant expects it once.
  std::vector<std::string> distinct;
  for (const std::string& violation : violations)
    if (std::find(distinct.begin(), distinct.end(), violation) == distinct.end()) distinct.push_back(violation);
  return distinct;
}

TEST(CookbookSimulatorTest, MutatedSequencesAreCaughtAndTheDocumentedOneIsNot) {
  struct Mutant {
    const char* name;
    CookbookSequence sequence;
    std::vector<std::string> expected;
  };
  // Each copy keeps the defaults except the one field set below.
  CookbookSequence noStrobeWait, noBiasWait, shortClearA, shortClearB, shortFlush;
  noStrobeWait.strobeHighMicroseconds = 0;
  noBiasWait.beforeBiasMicroseconds = 0;
  shortClearA.clearASteps = 200;
  shortClearB.clearBSteps = 200;
  // A flush only one step short, 273 of 274, must still be caught.
  shortFlush.flushSteps = 273;
  const std::string heldEarly = "sample held less than 4 us after its serial clock";
  const Mutant mutants[] = {
      {"as documented", CookbookSequence{}, {}},
      {"no 4 us strobe wait", noStrobeWait, {heldEarly}},
      {"no 12 us wait before the bias", noBiasWait, {heldEarly}},
      {"clear A of 200", shortClearA,
       {"clear A of 200 storage rows, not 248: charge stays in the storage area"}},
      {"clear B of 200", shortClearB,
       {"image area shifted 200 rows, not 242: charge of the last exposure stays"}},
      {"flush of 273", shortFlush,
       {"serial flush of 273 shifts, not 274: charge stays in the serial register"}},
  };
  for (const Mutant& mutant : mutants) {
    SCOPED_TRACE(mutant.name);
    CookbookSimulator camera(PatternSky());
    camera.SetExposureClock(TestClock);
    SequencePlayer player(camera, mutant.sequence);
    player.Start();
    gSeconds += 1.0;
    player.End();
    // Every mutant runs on its own simulator: start, 1 s on the test clock, end, then three direct
    // rows.
    for (int row = 0; row < 3; ++row) player.ReadDirectRow();
    EXPECT_EQ(Distinct(camera.Violations()), mutant.expected);
  }
}

// The Camera Control path: CAM_OPEN on LPT1, the Resolution list, and a selection
// read through a line buffer that holds only the selection.
CookbookSimulator* gCameraSimulator = nullptr;

// Installs the simulator only around CAM_OPEN, as the fixture does, and forwards every command to
// the real driver.
int16_t TestDriver(int16_t command, Camera* camera) {
  if (command == CAM_OPEN) UsePortBackend(gCameraSimulator);
  const int16_t result = CookbookCameraDriver(command, camera);
  UsePortBackend(nullptr);
  return result;
}

TEST(CookbookCameraDriverTest, OpensOnLptPortsListsModesAndReadsSelectionsWithinTheBuffer) {
  CookbookSimulator simulator(PatternSky());
  simulator.SetExposureClock(TestClock);
  gCameraSimulator = &simulator;
  const CameraType types[] = {{14, "Cookbook 245 (test)", TestDriver}};
  // Port 3 is COM3 and port 13 is LPT4; neither gives a parallel address, so the open fails.
  EXPECT_EQ(OpenCameraOfType(types, 1, 1, 1, 3), nullptr) << "COM3 has no parallel address";
  EXPECT_EQ(OpenCameraOfType(types, 1, 1, 1, 13), nullptr) << "LPT4 has no address";
  // Port 10 is LPT1; the camera opens in mode 1, 755 by 242, and takes that mode's name.
  Camera* camera = OpenCameraOfType(types, 1, 1, 1, 10);
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->width, 755);
  EXPECT_EQ(camera->height, 242);
  EXPECT_STREQ(camera->name, "755 x 242");
  const char* names[] = {"755 x 242", "378 x 242", "252 x 242", "252 x 242",
                         "126 x 121", "126 x 121", "63 x 60",   "31 x 30"};
  char name[kCameraNameSize];
  for (int16_t index = 1; index <= 8; ++index) {
    ASSERT_EQ(GetCameraReadoutMode(camera, index, nullptr, nullptr, name), 1);
    EXPECT_STREQ(name, names[index - 1]);
  }
  // Index 9 is past the eight modes.
  EXPECT_EQ(GetCameraReadoutMode(camera, 9, nullptr, nullptr, name), 0);
  ASSERT_EQ(SetCameraReadoutMode(camera, 1), 1);
  // This driver reports neither a shutter nor temperature regulation.
  EXPECT_FALSE(CameraHasShutter(camera));
  EXPECT_FALSE(CameraHasRegulation(camera));

  gSeconds = 0.0;
  // The 0 is the wait flag; the frame stays light through the Camera's default lightFrame of 1, so
  // the sky is expected.
  ASSERT_EQ(StartCameraExposure(camera, 0), 1);
  gSeconds += 1.0;
  ASSERT_EQ(EndCameraExposure(camera), 1);
  const int16_t top = 20, left = 300, count = 40;
  // Skipping 20 lines makes row 20 the next one read.
  ASSERT_EQ(SkipCameraLines(camera, top), 1);
  for (int y = top; y < top + 3; ++y) {
    // Sixteen guard words of 0xBEEF follow the 40 samples the driver may write.
    std::vector<uint16_t> buffer(count + 16, 0xBEEF);
    // Columns 300 to 339: the driver must deliver just these 40 samples, starting at buffer[0].
    camera->firstColumn = left;
    camera->pixelCount = count;
    camera->lineBuffer = buffer.data();
    // The driver is called directly with a hand-set line buffer, which is unset afterwards so the
    // Camera never keeps a pointer to the local vector.
    ASSERT_EQ(camera->driver(CAM_READ_LINE, camera), 1);
    camera->lineBuffer = nullptr;
    for (int k = count; k < count + 16; ++k) ASSERT_EQ(buffer[k], 0xBEEF) << "written past the selection";
    for (int k = 0; k < count; ++k)
      EXPECT_NEAR(buffer[k], Expected(simulator, 1, y, left + k, 1.0), 8 * kNoise) << "row " << y << " column " << left + k;
  }
  CloseCamera(camera);
  // The whole path through the Camera layer must keep to the camera's protocol.
  EXPECT_EQ(simulator.Violations(), std::vector<std::string>{});
  gCameraSimulator = nullptr;
}

}  // namespace
}  // namespace quillet
