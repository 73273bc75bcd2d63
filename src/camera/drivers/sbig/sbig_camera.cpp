// The vendor cameras' driver (see sbig_camera.h).
#include "camera/drivers/sbig/sbig_camera.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <iterator>

#include "base/memory.h"
#include "base/ticks.h"
#include "camera/camera.h"
#include "camera/camera_user_interface.h"
#include "camera/hardware/parallel_port.h"
#include "camera/hardware/sbig_library.h"
#include "camera/drivers/sbig/sbig_records.h"
#include "camera/drivers/sbig/sbig_thermistor.h"

namespace quillet {

namespace {

constexpr int16_t kFirstParallelPort = 10;  // port numbers 10..13 are LPT1..LPT4
constexpr uint16_t kHighestOfferedModeCode = 2;
constexpr double kCoolerPowerFullScale = 255.0;
constexpr uint32_t kFilterPollPauseMs = 50;

const char* const kAntibloomNames[] = {"High", "Medium", "Low", "Off"};
// The antiblooming gate of each antibloom index, strongest first.
constexpr uint16_t kAntibloomGates[] = {3, 2, 1, 0};
const char* const kFilterNames[] = {"Clear", "Dark", "Red", "Green", "Blue"};
constexpr int16_t kVaneFilterId = 2;
constexpr int16_t kVanePositions = 2;

// The wheels turn to a position on a pulse of this width (CFW-6A); the CFW-8
// takes 0.435 of it and another last word.
constexpr uint16_t kWheelPulseWidths[] = {3000, 3600, 1200, 1800, 2400};
constexpr uint16_t kWheelCommand = 60;
constexpr uint16_t kCfw6aLastWord = 42000;
constexpr uint16_t kCfw8LastWord = 18270;
constexpr double kCfw8PulseScale = 0.435;
constexpr int16_t kCfw6aFilterId = 6;
constexpr int16_t kCfw8FilterId = 8;
constexpr uint16_t kPixcelCommand = 1;
constexpr uint16_t kStatusBusyBit = 0x0001;

uint32_t SystemNow() { return GetTickCount(); }
void SystemPause(uint32_t milliseconds) { WaitTicks(milliseconds); }
constexpr SbigTiming kSystemTiming = {SystemNow, SystemPause, kFilterTimeoutMs};

// Process-wide, like the one library and camera link they describe.
SbigTiming gTiming = kSystemTiming;
ParDrvCommandFunction gEntry = nullptr;
// Counts links opened and closed, so that a wait that let the user interface run
// can tell whether the camera was closed meanwhile.
uint32_t gLinkGeneration = 0;

bool Call(uint16_t command, void* parameters = nullptr, void* results = nullptr) {
  return gEntry && gEntry(command, parameters, results) == 0;
}

// Every record of 16-bit words the library takes has four words at most.
constexpr std::size_t kMostWords = 4;

bool CallWords(uint16_t command, std::initializer_list<uint16_t> words, void* results = nullptr) {
  uint8_t record[2 * kMostWords];
  if (words.size() > kMostWords) return false;
  PackWords(record, words.begin(), words.size());
  return Call(command, record, results);
}

uint8_t* CcdInfo(const Camera* camera) { return static_cast<uint8_t*>(camera->driverData); }

constexpr int16_t kSt7TrackingId = 6;
constexpr int16_t kSt8TrackingId = 8;

uint16_t CcdSelector(const Camera* camera) {
  return camera->cameraId == kSt7TrackingId || camera->cameraId == kSt8TrackingId ? kTrackingCcd : kImagingCcd;
}

int16_t Result(bool ok) { return ok ? 1 : 0; }

// The readout mode entry the 1-based readout mode index names, if it is offered.
bool OfferedMode(const Camera* camera, int16_t index, CcdReadoutMode* mode) {
  const uint8_t* info = CcdInfo(camera);
  if (!info || index < 1 || static_cast<std::size_t>(index) > CcdInfoModeCount(info)) return false;
  *mode = CcdInfoMode(info, static_cast<std::size_t>(index - 1));
  return mode->code <= kHighestOfferedModeCode;
}

void ShowModeSize(Camera* camera, const CcdReadoutMode& mode) {
  camera->width = static_cast<int16_t>(mode.width);
  camera->height = static_cast<int16_t>(mode.height);
}

// The simulated library's model of each camera id.
struct SimulatedModel {
  int16_t cameraId;
  const char* model;
};
constexpr SimulatedModel kSimulatedModels[] = {
    {5, "ST-7"},    {6, "ST-7"},       {7, "ST-8"},       {8, "ST-8"},
    {9, "ST-5C"},   {10, "ST-237"},    {11, "PixCel255"}, {12, "PixCel237"},
};

// The vendor's library finds out which camera is on the port; the project's
// simulated library is told, through an entry point only it has, so that the
// camera type chosen is the camera simulated.
void TellSimulatedLibraryTheCamera(const Camera* camera) {
  using PreferCamera = int (*)(const char* model);
  auto prefer = reinterpret_cast<PreferCamera>(FindSbigLibrarySymbol("SimulatedSbigPreferCamera"));
  if (!prefer) return;
  for (const SimulatedModel& row : kSimulatedModels)
    if (row.cameraId == camera->cameraId) prefer(row.model);
}

int16_t OpenSbigCamera(Camera* camera) {
  char message[512];
  gEntry = LoadSbigLibrary(message, sizeof message);
  if (!gEntry) {
    GetCameraUserInterface().alert(CAMERA_ALERT_WARNING, message);
    return 0;
  }
  TellSimulatedLibraryTheCamera(camera);
  if (!Call(SBIG_OPEN_LIBRARY)) return 0;
  const int16_t parallelPort = static_cast<int16_t>(camera->portNumber - (kFirstParallelPort - 1));
  uint8_t linkResult[2];
  if (!CallWords(SBIG_LINK, {0, GetParallelPortAddress(static_cast<uint16_t>(parallelPort))}, linkResult)) {
    Call(SBIG_CLOSE_LIBRARY);
    return 0;
  }
  auto* info = static_cast<uint8_t*>(AllocateMemory(kCcdInfoSize));
  if (!info) {
    Call(SBIG_CLOSE_LIBRARY);
    return 0;
  }
  if (!CallWords(SBIG_CCD_INFO, {CcdSelector(camera)}, info)) {
    FreeMemory(info);
    Call(SBIG_CLOSE_LIBRARY);
    return 0;
  }
  camera->driverData = info;
  ++gLinkGeneration;
  // The first mode's size, so that the connected camera shows its frame at once.
  CcdReadoutMode first;
  if (OfferedMode(camera, 1, &first)) ShowModeSize(camera, first);
  return 1;
}

int16_t CloseSbigCamera(Camera* camera) {
  FreeMemory(camera->driverData);
  camera->driverData = nullptr;
  Call(SBIG_CLOSE_LIBRARY);
  ++gLinkGeneration;
  return 1;
}

int16_t QueryTemperatures(Camera* camera) {
  uint8_t results[2 * kTemperatureWords];
  if (!Call(SBIG_READ_TEMPERATURES, nullptr, results)) return 0;
  const auto word = [&](std::size_t index) { return LoadLE16(results + 2 * index); };
  camera->imagerTemperature = static_cast<float>(ThermistorCelsius(word(kImagerThermistorWord), kImagerThermistor));
  camera->ambientTemperature =
      static_cast<float>(ThermistorCelsius(word(kAmbientThermistorWord), kAmbientThermistor));
  camera->coolerPower = static_cast<float>(word(kCoolerPowerWord) * (1.0 / kCoolerPowerFullScale));
  return 1;
}

int16_t StartExposure(Camera* camera) {
  const int16_t index = camera->antibloomIndex;
  const uint16_t gate = index >= 1 && index <= static_cast<int16_t>(std::size(kAntibloomGates)) ? kAntibloomGates[index - 1] : 0;
  // Rounded, not truncated: 0.7 s held in single precision is 69.99999 hundredths.
  const auto hundredths = static_cast<uint32_t>(std::lround(camera->exposureLength * 100.0));
  uint8_t record[kStartExposureSize];
  StoreLE16(record, CcdSelector(camera));
  StoreLE32(record + 2, hundredths);
  StoreLE16(record + 6, gate);
  StoreLE16(record + 8, camera->lightFrame ? kShutterOpen : kShutterClosed);
  if (!Call(SBIG_START_EXPOSURE, record)) return 0;
  if (camera->waitFlag == 1) gTiming.pause(static_cast<uint32_t>(camera->exposureLength * 1000.0));
  return 1;
}

int16_t AbortExposure(Camera* camera) {
  // The readout to end is the camera's own CCD: ending CCD 0's would leave a
  // tracking camera's readout open.
  return Result(CallWords(SBIG_END_EXPOSURE, {CcdSelector(camera)}) &&
                CallWords(SBIG_END_READOUT, {CcdSelector(camera)}));
}

int16_t EndReadout(Camera* camera) {
  return Result(CallWords(SBIG_END_READOUT, {CcdSelector(camera)}) && Call(SBIG_UPDATE_CLOCK));
}

int16_t SkipLines(Camera* camera) {
  CcdReadoutMode mode;
  if (!OfferedMode(camera, camera->readoutModeIndex, &mode)) return 0;
  return Result(CallWords(SBIG_DISCARD_LINES,
                          {CcdSelector(camera), mode.code, static_cast<uint16_t>(camera->lineCount)}));
}

int16_t ReadLine(Camera* camera) {
  CcdReadoutMode mode;
  if (!OfferedMode(camera, camera->readoutModeIndex, &mode) || camera->pixelCount < 0) return 0;
  auto* samples = reinterpret_cast<uint8_t*>(camera->lineBuffer);
  if (!CallWords(SBIG_READ_LINE, {CcdSelector(camera), mode.code, static_cast<uint16_t>(camera->firstColumn),
                                  static_cast<uint16_t>(camera->pixelCount)},
                 samples))
    return 0;
  // The library writes little-endian samples; in place, each is read before it is rewritten.
  for (int16_t k = 0; k < camera->pixelCount; ++k) camera->lineBuffer[k] = LoadLE16(samples + 2 * k);
  return 1;
}

int16_t DescribeReadoutMode(Camera* camera) {
  CcdReadoutMode mode;
  if (!OfferedMode(camera, camera->readoutModeIndex, &mode)) return 0;
  ShowModeSize(camera, mode);
  std::snprintf(camera->name, sizeof camera->name, "%hd x %hd", camera->width, camera->height);
  return 1;
}

// The library's readout mode codes 0, 1 and 2 bin 1 x 1, 2 x 2 and 3 x 3 pixels.
int16_t DescribeBinning(Camera* camera) {
  CcdReadoutMode mode;
  if (!OfferedMode(camera, camera->readoutModeIndex, &mode)) return 0;
  camera->xBinning = camera->yBinning = static_cast<int16_t>(mode.code + 1);
  return 1;
}

bool QueryFilterStatus(uint16_t* status) {
  uint8_t results[2];
  if (!CallWords(SBIG_QUERY_STATUS, {SBIG_MOVE_FILTER}, results)) return false;
  *status = LoadLE16(results);
  return true;
}

// Polls the filter's status until `arrived` says so.  Between polls the user
// interface handles its input; a camera closed meanwhile, a failing query or the
// timeout ends the wait with 0.
int16_t WaitForFilter(bool (*arrived)(uint16_t status)) {
  const uint32_t generation = gLinkGeneration;
  const uint32_t start = gTiming.now();
  for (;;) {
    uint16_t status = 0;
    if (!QueryFilterStatus(&status)) return 0;
    if (arrived(status)) return 1;
    if (gTiming.now() - start >= gTiming.filterTimeoutMs) {
      GetCameraUserInterface().alert(CAMERA_ALERT_WARNING, kFilterTimeoutMessage);
      return 0;
    }
    gTiming.pause(kFilterPollPauseMs);
    GetCameraUserInterface().pumpMessages();
    if (gLinkGeneration != generation) return 0;
  }
}

// The PixCel reports its position in bits 1 to 3 once it has one.
bool PixcelArrived(uint16_t status) { return (status & ~kStatusBusyBit) != 0; }
bool WheelArrived(uint16_t status) { return (status & kStatusBusyBit) == 0; }

int16_t MovePixcel(Camera* camera) {
  const int16_t position = camera->filterPosition;
  const uint16_t word = position >= 1 && position <= 5 ? static_cast<uint16_t>(position) : 0;
  if (!CallWords(SBIG_MOVE_FILTER, {kPixcelCommand, 0, word})) return 0;
  return camera->waitFlag == 0 ? 1 : WaitForFilter(PixcelArrived);
}

int16_t MoveWheel(Camera* camera) {
  const int16_t position = camera->filterPosition;
  // No pulse turns the wheel to a position it doesn't have.
  if (position < 1 || position > static_cast<int16_t>(std::size(kWheelPulseWidths))) return 0;
  uint16_t pulse = kWheelPulseWidths[position - 1];
  uint16_t last = kCfw6aLastWord;
  if (camera->filterId == kCfw8FilterId) {
    pulse = static_cast<uint16_t>(pulse * kCfw8PulseScale);
    last = kCfw8LastWord;
  }
  if (!CallWords(SBIG_MOVE_FILTER, {kWheelCommand, pulse, last})) return 0;
  return camera->waitFlag == 0 ? 1 : WaitForFilter(WheelArrived);
}

bool IsPixcelFilter(int16_t filterId) { return filterId >= 2 && filterId <= 5; }
bool IsWheel(int16_t filterId) { return filterId == kCfw6aFilterId || filterId == kCfw8FilterId; }

int16_t SetFilter(Camera* camera) {
  if (IsPixcelFilter(camera->filterId)) return MovePixcel(camera);
  if (IsWheel(camera->filterId)) return MoveWheel(camera);
  return 0;
}

int16_t PixcelPosition(uint16_t status) { return static_cast<int16_t>(((status & 0xFF) >> 1) & 7); }

int16_t QueryFilter(Camera* camera) {
  if (IsWheel(camera->filterId)) return 1;  // a wheel can't tell: the position stays as last set
  if (camera->filterId != kVaneFilterId && camera->filterId != 5) return 0;
  uint16_t status = 0;
  if (!QueryFilterStatus(&status)) return 0;
  int16_t position = PixcelPosition(status);
  if (position < 1 || position > 5) {
    // The filter answered, so it is there; it doesn't know where it stands (as
    // after power-up) until it has moved once.  It goes to the first position,
    // which it then reports.
    const int16_t kept = camera->filterPosition, keptWait = camera->waitFlag;
    camera->filterPosition = FILTER_CLEAR;
    camera->waitFlag = 1;
    const int16_t moved = MovePixcel(camera);
    camera->filterPosition = kept;
    camera->waitFlag = keptWait;
    if (!moved || !QueryFilterStatus(&status)) return 0;
    position = PixcelPosition(status);
    if (position < 1 || position > 5) return 0;
  }
  camera->filterPosition = position;
  return 1;
}

int16_t FilterName(Camera* camera) {
  if (camera->filterId == 0) return 0;
  const int count = camera->filterId == kVaneFilterId ? kVanePositions : static_cast<int>(std::size(kFilterNames));
  if (!CopyCameraListName(camera, kFilterNames, count, camera->filterPosition)) return 0;
  camera->filterColorCode = camera->filterPosition;
  return 1;
}

}  // namespace

void SetSbigTiming(const SbigTiming* timing) { gTiming = timing ? *timing : kSystemTiming; }

int16_t SbigCameraDriver(int16_t command, Camera* camera) {
  switch (command) {
    case CAM_OPEN:
      return OpenSbigCamera(camera);
    case CAM_CLOSE:
      return CloseSbigCamera(camera);
    case CAM_SET_REGULATION:
      return Result(CallWords(SBIG_SET_REGULATION,
                              {static_cast<uint16_t>(camera->regulationOn == 1 ? 1 : 0), SetpointUnits(camera->setpoint)}));
    case CAM_QUERY_TEMPERATURE:
      return QueryTemperatures(camera);
    case CAM_SET_FILTER:
      return SetFilter(camera);
    case CAM_QUERY_FILTER:
      return QueryFilter(camera);
    case CAM_START_EXPOSURE:
      return StartExposure(camera);
    case CAM_ABORT_EXPOSURE:
      return AbortExposure(camera);
    case CAM_END_EXPOSURE:
      return Result(CallWords(SBIG_END_EXPOSURE, {CcdSelector(camera)}));
    case CAM_END_READOUT:
      return EndReadout(camera);
    case CAM_SKIP_LINES:
      return SkipLines(camera);
    case CAM_READ_LINE:
      return ReadLine(camera);
    case CAM_QUERY_SHUTTER: {
      const uint16_t type = CcdInfo(camera) ? CcdInfoCameraType(CcdInfo(camera)) : 0;
      camera->shutterKind = type == 6 || type == 8 ? 2 : 1;
      return 1;
    }
    case CAM_FILTER_NAME:
      return FilterName(camera);
    case CAM_QUERY_REGULATION:
      camera->regulationAvailable = 1;
      return 1;
    case CAM_READOUT_MODE:
      return DescribeReadoutMode(camera);
    case CAM_READOUT_BINNING:
      return DescribeBinning(camera);
    case CAM_ANTIBLOOM_NAME:
      return CopyCameraListName(camera, kAntibloomNames, static_cast<int>(std::size(kAntibloomNames)), camera->antibloomIndex);
    default:
      return 0;
  }
}

}  // namespace quillet
