// The INDI camera driver: a CCD and, optionally, a filter wheel on an INDI
// server (indi_settings.h names which), reached through the INDI client library.
//
// The camera's readout modes are its full frame binned 1x1 up to 4x4 as far as
// the device bins; an exposure is timed by the device, which sends the frame as
// a FITS blob, and the frame is then served line by line.  INDI says nothing of
// a shutter, so the camera counts as one that can't darken itself: the user is
// asked to cover it for dark frames (the device is also told the frame is dark).
// A wheel's slots are the filter positions, its slot names their names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillet {

struct Camera;

// The camera table's id of the INDI camera and the filter table's id of a
// filter wheel on the INDI server.
constexpr int16_t kIndiCameraId = 20;
constexpr int16_t kIndiWheelFilterId = 20;

int16_t IndiCameraDriver(int16_t command, Camera* camera);

// The CCD and wheel devices the server offers (what a chooser lists); false
// when the server can't be reached within a few seconds.
struct IndiDeviceList {
  std::vector<std::string> ccds;
  std::vector<std::string> wheels;
};
bool ListIndiDevices(const char* host, int port, IndiDeviceList* devices);

}  // namespace quillet
