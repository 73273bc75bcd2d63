// The options of quillet-cli capture and the cameras it can name.
//
// Options are rows of a table, each applying its value to CaptureSettings.  An
// option that only one camera family understands (a server's address, a device
// name) is a row like the others with a field of its own at the end of
// CaptureSettings; that family's CaptureCamera row has a `prepare` step that
// hands those fields to its driver before the camera is opened.
#pragma once

#include <cstdint>

namespace quillet {

struct Camera;

struct CaptureSettings {
  const char* camera = nullptr;  // --camera: an alias or a camera table name
  int16_t readoutMode = 1;       // --mode: readout mode index
  float length = 1.0f;           // --length: seconds
  int16_t count = 1;             // --count
  bool dark = false;             // --dark: dark frames instead of light ones
  const char* filter = nullptr;  // --filter: a position's number or name; none leaves the filter device out
  bool verbose = false;          // --verbose: the INDI client library's own messages too
  bool hasTemperature = false;   // --temperature: regulation on at this setpoint, then a wait
  float temperature = 0.0f;
  float settleSeconds = 30.0f;   // --settle: how long the sensor must stay within the tolerance
  float tolerance = 0.5f;        // --tolerance: degrees C either side of the setpoint
  float waitLimitSeconds = 1800.0f;  // --wait-limit: when to give up waiting
  bool coolerOffAtEnd = false;   // --cooler-off-at-end: regulation off when done
  const char* output = nullptr;  // OUT_PATTERN
  // Options of one camera family follow here.
  const char* indiServer = nullptr;  // --indi HOST[:PORT]
  const char* indiDevice = nullptr;  // --device: the CCD on that server
  const char* indiWheel = nullptr;   // --wheel: its filter wheel (with --filter)
};

struct CaptureCamera {
  const char* alias;     // the short name
  const char* typeName;  // the camera table row's name, which also selects it
  int16_t filterRow;     // filter table row opened with --filter (the camera's filter device)
  int16_t portNumber;    // where the camera is connected (10: the first parallel port)
  // Hands camera-specific settings to the driver before the connection, or null.
  // False refuses them (a message printed).
  bool (*prepare)(const CaptureSettings& settings);
  // Says what the user can choose instead when the connection fails, or null.
  void (*explainFailure)(const CaptureSettings& settings);
};

// Fills `settings` from the arguments after the command name; false on a usage
// error (unknown option, missing or invalid value, no or more than one OUT_PATTERN,
// no --camera).
bool ParseCaptureOptions(int argc, char** argv, CaptureSettings* settings);

// The camera `name` stands for (an alias, or a camera table name, in any case), or none.
const CaptureCamera* FindCaptureCamera(const char* name);

// Connects the camera (with its filter device when --filter asks for one); none
// when it can't be opened.
Camera* OpenCaptureCamera(const CaptureCamera& choice, const CaptureSettings& settings);

}  // namespace quillet
