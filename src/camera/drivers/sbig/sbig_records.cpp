// Little-endian packing of the driver library's records (see sbig_records.h).
#include "camera/drivers/sbig/sbig_records.h"

namespace quillet {

void PackWords(uint8_t* bytes, const uint16_t* words, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) StoreLE16(bytes + 2 * i, words[i]);
}

namespace {

const uint8_t* ModeEntry(const uint8_t* record, std::size_t index) {
  return record + kCcdInfoModesOffset + index * kCcdInfoModeSize;
}

}  // namespace

uint16_t CcdInfoCameraType(const uint8_t* record) { return LoadLE16(record + kCcdInfoCameraTypeOffset); }

std::size_t CcdInfoModeCount(const uint8_t* record) {
  const std::size_t claimed = LoadLE16(record + kCcdInfoModeCountOffset);
  return claimed < kCcdInfoModeCapacity ? claimed : kCcdInfoModeCapacity;
}

CcdReadoutMode CcdInfoMode(const uint8_t* record, std::size_t index) {
  const uint8_t* entry = ModeEntry(record, index);
  return {LoadLE16(entry + kModeCodeOffset), LoadLE16(entry + kModeWidthOffset), LoadLE16(entry + kModeHeightOffset)};
}

void SetCcdInfoCameraType(uint8_t* record, uint16_t type) { StoreLE16(record + kCcdInfoCameraTypeOffset, type); }

void SetCcdInfoModeCount(uint8_t* record, uint16_t count) { StoreLE16(record + kCcdInfoModeCountOffset, count); }

void SetCcdInfoMode(uint8_t* record, std::size_t index, CcdReadoutMode mode) {
  uint8_t* entry = record + kCcdInfoModesOffset + index * kCcdInfoModeSize;
  StoreLE16(entry + kModeCodeOffset, mode.code);
  StoreLE16(entry + kModeWidthOffset, mode.width);
  StoreLE16(entry + kModeHeightOffset, mode.height);
}

}  // namespace quillet
