// The causes of a failed connection; see connection_failure.h.
#include "camera/window/connection_failure.h"

#include <unistd.h>

#include "camera/camera_tables.h"
#include "camera/drivers/cookbook/cookbook_camera.h"
#include "camera/drivers/indi/indi_camera.h"
#include "camera/drivers/indi/indi_settings.h"

namespace quillet {

namespace {

constexpr int16_t kFirstParallelPort = 10;  // LPT1 in the port list

std::string PortName(int16_t port) {
  char name[32] = "";
  GetPortName(port, name, sizeof name);
  return name;
}

// The home-built camera is wired to a PC parallel port.
std::string ParallelPortCause(const CameraType& type, int16_t port) {
  if (port < kFirstParallelPort)
    return "The " + std::string(type.name) + " is connected to a parallel port: choose LPT1, LPT2 or LPT3 "
           "instead of the serial port " + PortName(port) + ".";
  const std::string device = "/dev/parport" + std::to_string(port - kFirstParallelPort);
  if (access(device.c_str(), F_OK) != 0)
    return "This computer has no parallel port " + PortName(port) + " (" + device + " is missing).";
  if (access(device.c_str(), R_OK | W_OK) != 0)
    return device + " can't be opened: your user must be in the lp group (sudo usermod -aG lp $USER, then log "
           "in again).";
  return "";
}

std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// The device named (or, with none named, the first one offered) must be among
// those the server offers.
std::string MissingDevice(const std::string& server, const char* kind, const std::string& wanted,
                          const std::vector<std::string>& offered) {
  if (offered.empty()) return "The INDI server at " + server + " offers no " + kind + ".";
  for (const std::string& name : offered)
    if (wanted.empty() || name == wanted) return "";
  return "The INDI server at " + server + " has no " + kind + " \"" + wanted + "\"; it offers " + Listed(offered) +
         ".";
}

std::string IndiCause(bool wheel) {
  const IndiSettings& settings = GetIndiSettings();
  const std::string server = settings.host + ":" + std::to_string(settings.port);
  IndiDeviceList devices;
  if (!ListIndiDevices(settings.host.c_str(), settings.port, &devices))
    return "The INDI server at " + server + " is not answering: is indiserver running there?";
  std::string cause = MissingDevice(server, "camera", settings.ccdDevice, devices.ccds);
  if (cause.empty() && wheel) cause = MissingDevice(server, "filter wheel", settings.wheelDevice, devices.wheels);
  return cause;
}

}  // namespace

std::string DescribeConnectionFailure(int16_t cameraRow, int16_t filterRow, int16_t portNumber) {
  const CameraType* type = GetCameraType(cameraRow);
  if (!type) return "";
  if (type->driver == &CookbookCameraDriver) return ParallelPortCause(*type, portNumber);
  const FilterType* filter = GetFilterType(filterRow);
  if (type->cameraId == kIndiCameraId) return IndiCause(filter && filter->filterId == kIndiWheelFilterId);
  return "";
}

}  // namespace quillet
