// The Cookbook 245 driver (see cookbook_camera.h).
//
// Every register value written here is part of the camera's protocol: the clock
// patterns move charge through the CCD and the strobe timing gives the converter
// the time it needs, so the sequences are kept as data and written back to back.
#include "camera/drivers/cookbook/cookbook_camera.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>

#include "camera/camera.h"
#include "camera/camera_user_interface.h"
#include "camera/simulators/cookbook/cookbook_simulator.h"
#include "camera/hardware/parallel_port.h"

namespace quillet {

namespace {

// Geometry of the CCD and its clocking.  Counted loops run one more time than the
// constant that names them, except the line clear, which runs exactly kLines times.
constexpr int kPrefixClocks = 11;
constexpr int kSamplesPerRead = 252;
constexpr int kLines = 242;
constexpr int kFrameTransferCount = 245;
constexpr int kSerialFlushCount = 273;
constexpr int kClearCount = 247;
constexpr int kFullWidth = 756;
constexpr int kScratchSize = 3 * (kSamplesPerRead + 1);  // a triple read's 759 samples
constexpr int kMaxSample = 4095;
constexpr int kModeCount = 8;
constexpr int kClearingPasses = 3;
constexpr int kStartClears = 5;
constexpr uint32_t kSettleMilliseconds = 10;

// Data register patterns.
constexpr uint8_t kLineStep[] = {0x08, 0x00, 0x07, 0x00};
constexpr uint8_t kRowShift[] = {0x08, 0x00, 0x08, 0x00, 0x08, 0x07, 0x40, 0x00};
constexpr uint8_t kClearAStep[] = {0x08, 0x48, 0x47, 0x07};
constexpr uint8_t kClearBStep[] = {0x08, 0x48, 0xC7, 0x87};
constexpr uint8_t kFlushStep[] = {0x01, 0x02, 0x04};
constexpr uint8_t kSerialClock[] = {0x00, 0x01, 0x00, 0x02, 0x00, 0x04};
constexpr uint8_t kTripleRowShift[] = {0x40, 0x00};
constexpr uint8_t kDoubleSerialClock[] = {0x00, 0x01, 0x00, 0x02, 0x00, 0x04,
                                          0x00, 0x01, 0x00, 0x02, 0x00, 0x04};
constexpr uint8_t kBiasAftermath[] = {0x00, 0x01, 0x00, 0x02, 0x00};
constexpr uint8_t kNibbleSelects[] = {0x10, 0x20, 0x30};

// Control register: bit 1 high stops integration, bit 0 is the converter strobe.
constexpr uint8_t kHold = 2;
constexpr uint8_t kStrobe = 3;
constexpr uint8_t kDarkFrameBits = 4;

enum class RowReadout { kTriple, kDirect, kWindow };

struct ReadoutMode {
  int16_t width;
  int16_t height;
  int16_t horizontalFactor;
  int16_t verticalFactor;
  RowReadout readout;
  int16_t extraRowShifts;  // window modes: rows passed over before the first row
  int16_t firstColumn;     // window modes: first sample of the basic read delivered
};

struct CookbookState {
  uint16_t address = 0;
  ParallelPort port{};
  uint8_t darkBits = 0;  // K
  ReadoutMode modes[kModeCount]{};
  int16_t modeIndex = 4;
  uint16_t biasReference = 0;
  int32_t rowCounter = 0;
  uint16_t scratch[kScratchSize]{};
  uint16_t row[kScratchSize]{};  // a whole row for CAM_READ_LINE to copy a selection from
};

// One camera at a time, as the port it hangs on.
CookbookState gCookbook;

uint16_t DataPort() { return gCookbook.port.registers[kDataRegister]; }
uint16_t StatusPort() { return gCookbook.port.registers[kStatusRegister]; }
uint16_t ControlPort() { return gCookbook.port.registers[kControlRegister]; }

void Control(uint8_t bits) { outportb(ControlPort(), static_cast<uint8_t>(gCookbook.darkBits | bits)); }
void Data(uint8_t value) { outportb(DataPort(), value); }
uint8_t Status() { return inportb(StatusPort()); }

template <std::size_t N>
void WriteData(const uint8_t (&values)[N]) {
  for (uint8_t value : values) Data(value);
}

template <std::size_t N>
void WriteRepeated(const uint8_t (&step)[N], int repeats) {
  for (int k = 0; k < repeats; ++k) WriteData(step);
}

// The sizes follow from the constants, as the camera's geometry does.
void BuildModeTable(ReadoutMode* modes) {
  const int16_t third = kSamplesPerRead;
  const int16_t half = static_cast<int16_t>(third / 2), halfHeight = static_cast<int16_t>(kLines / 2);
  auto window = [&](int16_t width, int16_t height) {
    return ReadoutMode{width, height, 3, 1, RowReadout::kWindow,
                       static_cast<int16_t>(halfHeight - height / 2),
                       static_cast<int16_t>(third / 2 - width / 2)};
  };
  modes[0] = {kFullWidth - 1, kLines, 1, 1, RowReadout::kTriple, 0, 0};
  modes[1] = {kFullWidth / 2, kLines, 2, 1, RowReadout::kTriple, 0, 0};
  modes[2] = {kFullWidth / 3, kLines, 3, 1, RowReadout::kTriple, 0, 0};
  modes[3] = {third, kLines, 3, 1, RowReadout::kDirect, 0, 0};
  // Mode 5 passes over one row fewer than centring would, so its window sits a row higher than mode 6's.
  modes[4] = window(half, halfHeight);
  modes[4].extraRowShifts = 60;
  modes[5] = window(half, halfHeight);
  modes[6] = window(third / 4, kLines / 4);
  modes[7] = window(third / 8, kLines / 8);
}

const ReadoutMode& SelectedMode() { return gCookbook.modes[gCookbook.modeIndex - 1]; }

void ClearA() {
  Control(kHold);
  Data(0x00);
  WriteRepeated(kClearAStep, kClearCount + 1);
  Data(0x00);
}

void ClearB() {
  Control(kHold);
  Data(0x00);
  WriteRepeated(kClearBStep, kLines);
  Data(0x00);
}

void SerialFlush() {
  Control(kHold);
  Data(0x00);
  WriteRepeated(kFlushStep, kSerialFlushCount + 1);
  Data(0x00);
}

void LineStep() {
  Control(kHold);
  WriteData(kLineStep);
}

void RowShift() {
  Control(kHold);
  WriteData(kRowShift);
}

void FrameTransfer() {
  Control(kHold);
  WriteRepeated(kClearBStep, kFrameTransferCount + 1);
}

uint16_t ReadSample() {
  uint8_t nibbles[3];
  for (int k = 0; k < 3; ++k) {
    Data(kNibbleSelects[k]);
    nibbles[k] = Status();
  }
  return CookbookSample(nibbles[0], nibbles[1], nibbles[2]);
}

// The converter needs the strobe high for 4 us and then 7 us to convert.
uint16_t ConvertSample() {
  Control(kStrobe);
  DelayMicroseconds(4);
  Control(kHold);
  DelayMicroseconds(7);
  Control(kStrobe);
  return ReadSample();
}

void DiscardPrefixPixels() {
  for (int k = 0; k <= kPrefixClocks; ++k) WriteData(kSerialClock);
}

void BasicLineRead() {
  Control(kHold);
  DiscardPrefixPixels();
  for (int i = 0; i <= kSamplesPerRead; ++i) {
    WriteData(kSerialClock);
    gCookbook.scratch[i] = ConvertSample();
  }
}

// Three passes over the row, pass k giving every third sample from k.
void TripleLineRead() {
  Control(kHold);
  WriteData(kTripleRowShift);
  for (int pass = 0; pass < 3; ++pass) {
    WriteData(kLineStep);
    DiscardPrefixPixels();
    for (int i = 0; i <= kSamplesPerRead; ++i) {
      WriteData(kSerialClock);
      gCookbook.scratch[3 * i + pass] = ConvertSample();
    }
  }
}

// The three bias readings use the nibble selects with the serial phases mixed in.
uint16_t ReadBiasNibbles() {
  Data(0x00);
  Data(0x21);
  const uint8_t m2 = Status();
  Data(0x00);
  Data(0x12);
  const uint8_t m1 = Status();
  Data(0x00);
  Data(0x34);
  const uint8_t m3 = Status();
  return CookbookSample(m1, m2, m3);
}

void ClearAndMeasureBias() {
  Control(kHold);
  ClearA();
  SerialFlush();
  ClearB();
  LineStep();
  SerialFlush();
  WriteData(kDoubleSerialClock);
  DelayMicroseconds(12);
  Control(kHold);
  DelayMicroseconds(4);
  Control(kStrobe);
  Data(0x04);
  DelayMicroseconds(7);
  gCookbook.biasReference = ReadBiasNibbles();

  // A second conversion of the reset level leaves the converter as a line read expects it.
  WriteData(kBiasAftermath);
  for (int k = 0; k < 12; ++k) Data(0x05);
  Control(kHold);
  DelayMicroseconds(4);
  Control(kStrobe);
  Data(0x05);
  DelayMicroseconds(7);
  Data(0x00);
  Data(0x21);
  Status();
  Data(0x00);
  Data(0x12);
  Status();
  Data(0x34);
  Status();
}

void ClearImageArea() {
  ClearA();
  SerialFlush();
  ClearB();
}

// Signed, so that a sample below the bias reference reads as 0 rather than wrapping bright.
uint16_t LessBias(int32_t value) { return static_cast<uint16_t>(std::clamp(value, 0, kMaxSample)); }

void DeliverAveragedRow(uint16_t* out, int16_t factor) {
  const int32_t bias = gCookbook.biasReference;
  for (int x = 0; x < kFullWidth - 1; x += factor) {
    int32_t sum = 0;
    for (int m = 0; m < factor; ++m) sum += gCookbook.scratch[x + m] - bias;
    out[x / factor] = LessBias(sum / factor);
  }
}

void DeliverSamples(uint16_t* out, int first, int count) {
  for (int k = 0; k < count; ++k) out[k] = LessBias(gCookbook.scratch[first + k] - gCookbook.biasReference);
}

}  // namespace

uint16_t CookbookSample(uint8_t s1, uint8_t s2, uint8_t s3) {
  return static_cast<uint16_t>((((s1 & 0xF0) << 4) | (s2 & 0xF0) | (s3 >> 4)) ^ 0x888);
}

int32_t OpenCookbookDriver(uint16_t baseAddress) {
  gCookbook.address = baseAddress;
  if (OpenParallelPort(baseAddress, &gCookbook.port) != 0) return 0;
  gCookbook.darkBits = 0;
  BuildModeTable(gCookbook.modes);
  return 1;
}

int32_t CloseCookbookDriver() {
  CloseParallelPort(gCookbook.address);
  return 1;
}

int32_t SetCookbookReadoutMode(int16_t index) {
  if (index < 1 || index > kModeCount) return 0;
  gCookbook.modeIndex = index;
  return 1;
}

int32_t GetCookbookReadoutMode(int16_t* width, int16_t* height, int16_t* horizontalFactor,
                               int16_t* verticalFactor) {
  const ReadoutMode& mode = SelectedMode();
  *width = mode.width;
  *height = mode.height;
  *horizontalFactor = mode.horizontalFactor;
  *verticalFactor = mode.verticalFactor;
  return 1;
}

int32_t StartCookbookExposure(int16_t light) {
  for (int pass = 0; pass < kClearingPasses; ++pass) ClearAndMeasureBias();
  ClearImageArea();
  gCookbook.darkBits = light ? 0 : kDarkFrameBits;
  Control(kHold);
  Sleep(kSettleMilliseconds);
  for (int k = 0; k < kStartClears; ++k) {
    ClearImageArea();
    Control(0);
  }
  return 1;
}

int32_t EndCookbookExposure() {
  Control(kHold);
  ClearA();
  FrameTransfer();
  gCookbook.rowCounter = 0;
  return 1;
}

int32_t GetCookbookImageDataRow(uint16_t* out) {
  const int32_t row = gCookbook.rowCounter++;
  const ReadoutMode& mode = SelectedMode();
  switch (mode.readout) {
    case RowReadout::kTriple:
      TripleLineRead();
      DeliverAveragedRow(out, mode.horizontalFactor);
      break;
    case RowReadout::kDirect:
      RowShift();
      BasicLineRead();
      DeliverSamples(out, 0, mode.width);
      break;
    case RowReadout::kWindow:
      if (row == 0)
        for (int k = 0; k < mode.extraRowShifts; ++k) RowShift();
      RowShift();
      BasicLineRead();
      DeliverSamples(out, mode.firstColumn, mode.width);
      break;
  }
  return 1;
}

namespace {

constexpr int16_t kFirstParallelPort = 9;  // port numbers past the serial ports

// The simulated camera behind the port while the simulated type is connected.
std::unique_ptr<CookbookSimulator> gSimulator;
// Whether the port's fault has been shown since the camera was opened.
bool gPortFaultShown = false;

// A port that failed during a sequence has sent the camera, or read from it,
// something other than the sequence: the command fails, and the device's error
// is shown once (the failures that follow it have the same cause).
int16_t UnlessPortFailed(int16_t result) {
  const char* fault = GetParallelPortFault();
  if (!fault[0]) return result;
  if (!gPortFaultShown) GetCameraUserInterface().alert(CAMERA_ALERT_WARNING, fault);
  gPortFaultShown = true;
  return 0;
}

int16_t DescribeReadoutMode(Camera* camera) {
  if (!SetCookbookReadoutMode(camera->readoutModeIndex)) return 0;
  int16_t horizontal = 0, vertical = 0;
  GetCookbookReadoutMode(&camera->width, &camera->height, &horizontal, &vertical);
  std::snprintf(camera->name, sizeof camera->name, "%hd x %hd", camera->width, camera->height);
  return 1;
}

// A mode's binning is the columns and rows its converter reads combine; the
// selected mode stays as it is.
int16_t DescribeBinning(Camera* camera) {
  const int16_t index = camera->readoutModeIndex;
  if (index < 1 || index > kModeCount) return 0;
  camera->xBinning = gCookbook.modes[index - 1].horizontalFactor;
  camera->yBinning = gCookbook.modes[index - 1].verticalFactor;
  return 1;
}

int16_t OpenCookbookCamera(Camera* camera) {
  const uint16_t address =
      GetParallelPortAddress(static_cast<uint16_t>(camera->portNumber - kFirstParallelPort));
  if (address == 0) return 0;
  if (OpenCookbookDriver(address) != 1) {
    GetCameraUserInterface().alert(CAMERA_ALERT_WARNING, GetParallelPortError());
    return 0;
  }
  gPortFaultShown = false;
  camera->readoutModeIndex = 1;
  return DescribeReadoutMode(camera);
}

// The camera always reads whole rows of the mode's width; a selection's columns
// are copied out of a whole row so the Camera's line buffer, which holds only the
// selection, is never written past.
int16_t ReadSelectedColumns(Camera* camera) {
  GetCookbookImageDataRow(gCookbook.row);
  CopyRequestedColumns(camera, gCookbook.row, SelectedMode().width);
  return 1;
}

// Rows can only be passed over by reading them.
int16_t SkipRows(const Camera* camera) {
  for (int k = 0; k < camera->lineCount; ++k) GetCookbookImageDataRow(gCookbook.row);
  return 1;
}

}  // namespace

int16_t CookbookCameraDriver(int16_t command, Camera* camera) {
  switch (command) {
    case CAM_OPEN:
      return OpenCookbookCamera(camera);
    case CAM_CLOSE:
      return static_cast<int16_t>(CloseCookbookDriver());
    case CAM_SET_REGULATION:
    case CAM_QUERY_TEMPERATURE:
    case CAM_END_READOUT:
      return 1;
    case CAM_SKIP_LINES:
      return UnlessPortFailed(SkipRows(camera));
    case CAM_SET_FILTER:
      return camera->filterPosition == 1 ? 1 : 0;
    case CAM_QUERY_FILTER:
      camera->filterPosition = 1;
      return 1;
    case CAM_START_EXPOSURE:
      return UnlessPortFailed(static_cast<int16_t>(StartCookbookExposure(camera->lightFrame == 1)));
    case CAM_ABORT_EXPOSURE:  // abandoned either way
      return static_cast<int16_t>(EndCookbookExposure());
    case CAM_END_EXPOSURE:
      return UnlessPortFailed(static_cast<int16_t>(EndCookbookExposure()));
    case CAM_READ_LINE:
      return UnlessPortFailed(ReadSelectedColumns(camera));
    case CAM_FILTER_NAME:
      if (camera->filterPosition != 1) return 0;
      camera->filterColorCode = 1;
      std::snprintf(camera->name, sizeof camera->name, "%s", "None");
      return 1;
    case CAM_QUERY_REGULATION:
      camera->regulationAvailable = 0;
      return 1;
    case CAM_READOUT_MODE:
      return DescribeReadoutMode(camera);
    case CAM_READOUT_BINNING:
      return DescribeBinning(camera);
    case CAM_ANTIBLOOM_NAME:
      if (camera->antibloomIndex != 1) return 0;
      std::snprintf(camera->name, sizeof camera->name, "%s", "None");
      return 1;
    default:
      return 0;
  }
}

int16_t SimulatedCookbookCameraDriver(int16_t command, Camera* camera) {
  if (command == CAM_OPEN) {
    gSimulator = std::make_unique<CookbookSimulator>(CookbookSimulator::SkyFromDemoImage());
    UsePortBackend(gSimulator.get());
    const int16_t result = CookbookCameraDriver(command, camera);
    UsePortBackend(nullptr);
    if (result != 1) gSimulator.reset();
    return result;
  }
  const int16_t result = CookbookCameraDriver(command, camera);
  if (command == CAM_CLOSE) gSimulator.reset();
  return result;
}

CookbookSimulator* GetConnectedCookbookSimulator() { return gSimulator.get(); }

}  // namespace quillet
