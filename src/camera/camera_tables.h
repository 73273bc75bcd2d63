// The camera and filter types the user chooses from on the Setup page, and the
// list of ports a camera is opened on.
//
// Rows are addressed by 1-based row number, which is also their position in the
// Setup page's lists; a row number outside the table gives none.
#pragma once

#include <cstddef>
#include <cstdint>

#include "camera/camera.h"

namespace quillet {

struct CameraType {
  int16_t cameraId;
  const char* name;
  CameraDriver driver;
};

struct FilterType {
  int16_t filterId;  // 0: no filter fitted
  const char* name;
};

// Filter id that means no filter wheel or vane is fitted.
constexpr int16_t kNoFilterId = 0;

int16_t CountCameraTypes();
const CameraType* GetCameraType(int16_t row);
const CameraType* GetCameraTypeTable();
int16_t CountFilterTypes();
const FilterType* GetFilterType(int16_t row);

// Port numbers 1..9 are the serial ports COM1..COM9 and 10..13 the parallel ports
// LPT1..LPT4.
int16_t CountPorts();
// Writes the port's name into `buffer` (at least `capacity` characters including
// the terminator); for a number outside 1..13 the buffer is left unchanged.
void GetPortName(int16_t port, char* buffer, std::size_t capacity);

}  // namespace quillet
