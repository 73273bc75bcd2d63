// The command records of the vendor's parallel-port driver library, shared by the
// camera adapter and the simulated library so that both pack and read them alike.
//
// The library exports one entry point, `ParDrvCommand`(command, parameters,
// results) → 16-bit error code (0 success).  Its records are sequences of
// little-endian fields with no padding; every offset here is fixed by this code,
// never by a compiler's struct layout, so the records are the same on every host.
//
// Invariants:
// - A CCD information record is exactly kCcdInfoSize bytes and lists at most
//   kCcdInfoModeCapacity readout modes, whatever its mode count field says.
// - Record writers never write past the size their caller passed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/little_endian.h"

namespace quillet {

// The entry point's signature, as exported by the vendor's library and the simulated one.
using ParDrvCommandFunction = uint16_t (*)(uint16_t command, void* parameters, void* results);
constexpr const char* kParDrvCommandName = "ParDrvCommand";

// The library's command numbers.
enum SbigCommand : uint16_t {
  SBIG_START_EXPOSURE = 1,
  SBIG_END_EXPOSURE = 2,
  SBIG_READ_LINE = 3,
  SBIG_DISCARD_LINES = 4,
  SBIG_SET_REGULATION = 5,
  SBIG_READ_TEMPERATURES = 6,
  SBIG_MOVE_FILTER = 8,
  SBIG_LINK = 9,
  SBIG_CCD_INFO = 11,
  SBIG_QUERY_STATUS = 12,
  SBIG_UPDATE_CLOCK = 15,
  SBIG_OPEN_LIBRARY = 17,
  SBIG_CLOSE_LIBRARY = 18,
  SBIG_END_READOUT = 25,
};

// CCD selectors: the imaging CCD and the tracking CCD of the dual-CCD cameras.
constexpr uint16_t kImagingCcd = 0;
constexpr uint16_t kTrackingCcd = 1;

// Shutter word of the start-exposure record.
constexpr uint16_t kShutterOpen = 1;
constexpr uint16_t kShutterClosed = 2;

// The CCD information record.
constexpr std::size_t kCcdInfoSize = 390;
constexpr std::size_t kCcdInfoCameraTypeOffset = 2;
constexpr std::size_t kCcdInfoModeCountOffset = 68;
constexpr std::size_t kCcdInfoModesOffset = 70;
constexpr std::size_t kCcdInfoModeSize = 16;
constexpr std::size_t kCcdInfoModeCapacity = 20;
constexpr std::size_t kModeCodeOffset = 0;
constexpr std::size_t kModeWidthOffset = 2;
constexpr std::size_t kModeHeightOffset = 4;

// Results of the read-temperatures command: five words.
constexpr std::size_t kTemperatureWords = 5;
constexpr std::size_t kCoolerPowerWord = 2;
constexpr std::size_t kImagerThermistorWord = 3;
constexpr std::size_t kAmbientThermistorWord = 4;

// Sizes of the parameter records, in bytes.
constexpr std::size_t kStartExposureSize = 10;  // selector, hundredths (32-bit), gate, shutter
constexpr std::size_t kLinesRecordSize = 6;     // selector, mode code, line count
constexpr std::size_t kReadLineSize = 8;        // selector, mode code, first pixel, pixel count

// Packs consecutive 16-bit words little-endian into `bytes` (2 × count bytes).
void PackWords(uint8_t* bytes, const uint16_t* words, std::size_t count);

// One readout mode entry of a CCD information record.
struct CcdReadoutMode {
  uint16_t code;
  uint16_t width;
  uint16_t height;
};

uint16_t CcdInfoCameraType(const uint8_t* record);
// The number of entries the record really holds: its mode count, at most kCcdInfoModeCapacity.
std::size_t CcdInfoModeCount(const uint8_t* record);
// Entry `index` (0-based, below CcdInfoModeCount) of the record.
CcdReadoutMode CcdInfoMode(const uint8_t* record, std::size_t index);

void SetCcdInfoCameraType(uint8_t* record, uint16_t type);
// Writes the mode count field as given (a record may claim more than it can hold).
void SetCcdInfoModeCount(uint8_t* record, uint16_t count);
// Writes entry `index` (0-based, below kCcdInfoModeCapacity).
void SetCcdInfoMode(uint8_t* record, std::size_t index, CcdReadoutMode mode);

}  // namespace quillet
