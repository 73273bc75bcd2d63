// An INDI server with the CCD and filter wheel simulators, started by a test on
// a free loopback port and always stopped with everything it started.
//
// The server runs in a process group of its own with a private home folder (the
// simulators keep their configuration there) and a private local socket, so
// that servers of tests running side by side do not meet.
#pragma once

#include <sys/types.h>

#include <string>

#include "camera/drivers/indi/indi_settings.h"

namespace quillet {

constexpr const char* kSimulatedCcd = "CCD Simulator";
constexpr const char* kSimulatedWheel = "Filter Simulator";

class IndiTestServer {
 public:
  IndiTestServer() = default;
  ~IndiTestServer() { Stop(); }
  IndiTestServer(const IndiTestServer&) = delete;
  IndiTestServer& operator=(const IndiTestServer&) = delete;

  // Starts the server and waits until it accepts connections; false (with a
  // reason in Error()) when it can't.
  bool Start();
  // Kills the server and its drivers and waits for them; safe to call twice.
  void Stop();
  int Port() const { return port_; }
  // A folder of the server's own, removed on Stop.
  const std::string& Folder() const { return folder_; }
  const std::string& Error() const { return error_; }
  // Runs indi_setprop against this server ("Device.PROPERTY.ELEMENT=value");
  // true when it succeeded.
  bool SetProperty(const std::string& assignment) const;

 private:
  pid_t group_ = 0;
  int port_ = 0;
  std::string folder_;
  std::string error_;
};

// A loopback port nothing listens on at the moment of asking.
int FreeLoopbackPort();

// Points the INDI camera at the simulators of a server on `port` (which may be
// one nothing listens on).
inline void UseIndiSimulatorsOn(int port, bool withWheel = true) {
  IndiSettings settings;
  settings.host = "127.0.0.1";
  settings.port = port;
  settings.ccdDevice = kSimulatedCcd;
  if (withWheel) settings.wheelDevice = kSimulatedWheel;
  SetIndiSettings(settings);
}

}  // namespace quillet
