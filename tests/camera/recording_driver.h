// A camera driver for tests that records every command with the inputs it saw and
// answers what the test asks for, so that the Camera operations can be checked for
// which commands they send, in which state, and what they copy back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

#include "base/ticks.h"
#include "camera/camera.h"
#include "camera/camera_tables.h"

namespace quillet::testing {

struct DriverCall {
  int16_t command;
  int16_t filterPosition;
  int16_t antibloomIndex;
  int16_t readoutModeIndex;
  int16_t waitFlag;
  int16_t lineCount;
  int16_t firstColumn;
  int16_t pixelCount;
};

struct Recorder {
  std::vector<DriverCall> calls;
  std::map<int16_t, int16_t> results;  // answer per command; 1 when not listed
  uint16_t lineValue = 0;              // every sample of a read line
  int16_t modeWidth = 64;              // width of readout mode n is modeWidth / n
  int16_t modeHeight = 48;
  uint32_t readDelayMs = 0;  // how long each CAM_READ_LINE takes
  int failReadAfter = -1;    // lines read successfully before CAM_READ_LINE fails; -1 never
  int linesRead = 0;

  std::vector<int16_t> Commands() const {
    std::vector<int16_t> commands;
    for (const DriverCall& call : calls) commands.push_back(call.command);
    return commands;
  }
};

inline Recorder& GetRecorder() {
  static Recorder recorder;
  return recorder;
}

inline int16_t RecordingDriver(int16_t command, Camera* camera) {
  Recorder& r = GetRecorder();
  r.calls.push_back({command, camera->filterPosition, camera->antibloomIndex,
                     camera->readoutModeIndex, camera->waitFlag, camera->lineCount,
                     camera->firstColumn, camera->pixelCount});
  auto answer = r.results.find(command);
  int16_t result = answer == r.results.end() ? 1 : answer->second;
  // Drivers write their outputs whatever they answer; the operations must cope.
  switch (command) {
    case CAM_OPEN:
      camera->width = r.modeWidth;
      camera->height = r.modeHeight;
      break;
    case CAM_READ_LINE:
      if (r.readDelayMs) WaitTicks(r.readDelayMs);
      if (r.failReadAfter >= 0 && r.linesRead >= r.failReadAfter) result = 0;
      ++r.linesRead;
      for (int k = 0; k < camera->pixelCount; ++k) camera->lineBuffer[k] = r.lineValue;
      break;
    case CAM_FILTER_NAME:
      camera->filterColorCode = camera->filterPosition;
      std::snprintf(camera->name, sizeof camera->name, "filter %hd", camera->filterPosition);
      break;
    case CAM_ANTIBLOOM_NAME:
      std::snprintf(camera->name, sizeof camera->name, "level %hd", camera->antibloomIndex);
      break;
    case CAM_READOUT_MODE:
      camera->width = static_cast<int16_t>(r.modeWidth / camera->readoutModeIndex);
      camera->height = static_cast<int16_t>(r.modeHeight / camera->readoutModeIndex);
      std::snprintf(camera->name, sizeof camera->name, "mode %hd", camera->readoutModeIndex);
      break;
    default:
      break;
  }
  return result;
}

// A camera table whose every row uses the recording driver.
inline const CameraType* RecordingCameraTable() {
  static const CameraType table[] = {
      {0, "one", RecordingDriver}, {5, "two", RecordingDriver},   {6, "three", RecordingDriver},
      {7, "four", RecordingDriver}, {8, "five", RecordingDriver}, {9, "six", RecordingDriver},
      {10, "seven", RecordingDriver}, {11, "eight", RecordingDriver},
      {12, "nine", RecordingDriver}, {14, "ten", RecordingDriver},
  };
  return table;
}
constexpr int16_t kRecordingTableRows = 10;

// Filter row 2 has a filter fitted; row 1 is "None".
constexpr int16_t kFilterRowNone = 1;
constexpr int16_t kFilterRowWheel = 2;

// Opens a camera on the recording driver and forgets the CAM_OPEN call.
inline Camera* OpenRecordingCamera(int16_t filterRow = kFilterRowWheel) {
  GetRecorder() = Recorder{};
  Camera* camera = OpenCameraOfType(RecordingCameraTable(), kRecordingTableRows, 1, filterRow, 10);
  GetRecorder().calls.clear();
  return camera;
}

}  // namespace quillet::testing
