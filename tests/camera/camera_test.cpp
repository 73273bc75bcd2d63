// Camera operations over a recording driver: the tables and ports, opening and
// closing, the state guards, the enumerations that must not disturb the selected
// filter, antibloom level or readout mode, and line reading.
#include "camera/camera.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "base/memory.h"
#include "base/ticks.h"
#include "camera/camera_tables.h"
#include "camera/camera_user_interface.h"
#include "recording_driver.h"

namespace quillet {
namespace {

using testing::GetRecorder;
using testing::kFilterRowNone;
using testing::kFilterRowWheel;
using testing::kRecordingTableRows;
using testing::OpenRecordingCamera;
using testing::RecordingCameraTable;

// Closes whatever a test left open so that one test's camera never becomes
// another's connected camera.
class CameraTest : public ::testing::Test {
 protected:
  void TearDown() override {
    while (Camera* connected = GetConnectedCamera()) CloseCamera(connected);
    SetCameraUserInterface(nullptr);
  }
};

TEST_F(CameraTest, PortNamesCoverSerialAndParallelPortsOnly) {
  // Ports 1 to 9 are COM1 to COM9 and 10 to 13 are LPT1 to LPT4.
  EXPECT_EQ(CountPorts(), 13);
  const struct {
    int16_t port;
    const char* name;
  } cases[] = {{1, "COM1"}, {9, "COM9"}, {10, "LPT1"}, {13, "LPT4"},
               {0, "unchanged"}, {14, "unchanged"}, {-1, "unchanged"}};
  // Ports outside 1 to 13 (0, 14, -1) leave the buffer untouched, so it still reads "unchanged".
  for (const auto& c : cases) {
    char buffer[16] = "unchanged";
    GetPortName(c.port, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, c.name) << "port " << c.port;
  }
}

TEST_F(CameraTest, TablesAreAddressedByOneBasedRow) {
  // Rows are one-based, so row 0 and the row one past the count both give null; the real and the
  // simulated Cookbook 245 rows share camera id 14.
  EXPECT_EQ(CountCameraTypes(), 12);
  EXPECT_EQ(CountFilterTypes(), 6);
  EXPECT_EQ(GetCameraType(0), nullptr);
  EXPECT_EQ(GetCameraType(13), nullptr);
  EXPECT_STREQ(GetCameraType(1)->name, "Demo Interface Only");
  EXPECT_EQ(GetCameraType(1)->cameraId, 0);
  EXPECT_STREQ(GetCameraType(10)->name, "Cookbook 245");
  EXPECT_EQ(GetCameraType(10)->cameraId, 14);
  EXPECT_STREQ(GetCameraType(11)->name, "Cookbook 245 (simulated)");
  EXPECT_EQ(GetCameraType(11)->cameraId, 14);
  EXPECT_STREQ(GetCameraType(12)->name, "INDI Camera");
  EXPECT_EQ(GetFilterType(0), nullptr);
  EXPECT_EQ(GetFilterType(7), nullptr);
  EXPECT_STREQ(GetFilterType(6)->name, "INDI Filter Wheel");
  // Filter row 1 is the entry with no filter, kNoFilterId.
  EXPECT_EQ(GetFilterType(1)->filterId, kNoFilterId);
  EXPECT_STREQ(GetFilterType(5)->name, "PixCel 5-position color");
}

TEST_F(CameraTest, OutOfRangeRowsFailWithoutCallingAnyDriver) {
  const struct {
    int16_t cameraRow, filterRow;
  } cases[] = {{11, 1}, {0, 1}, {-3, 1}, {1, 0}, {1, 7}};
  for (const auto& c : cases) {
    GetRecorder() = {};
    const long live = CountLiveAllocations();
    EXPECT_EQ(OpenCameraOfType(RecordingCameraTable(), kRecordingTableRows, c.cameraRow,
                               c.filterRow, 1),
              nullptr);
    // Rejection must come before allocation and before the driver: no recorded call and an
    // unchanged live allocation count.
    EXPECT_TRUE(GetRecorder().calls.empty()) << c.cameraRow << "," << c.filterRow;
    EXPECT_EQ(CountLiveAllocations(), live);
  }
}

TEST_F(CameraTest, OpenSetsDefaultsAndPassesTheRowsIdsAndPort) {
  GetRecorder() = {};
  // Camera row 10, filter row 3 and port 11; the Camera takes its camera and filter ids from the
  // chosen rows and keeps the port number as given.
  Camera* camera = OpenCameraOfType(RecordingCameraTable(), kRecordingTableRows, 10, 3, 11);
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(GetRecorder().Commands(), std::vector<int16_t>{CAM_OPEN});
  EXPECT_EQ(camera->cameraId, 14);
  EXPECT_EQ(camera->filterId, 8);
  EXPECT_EQ(camera->portNumber, 11);
  EXPECT_EQ(camera->exposureMode, EXPOSURE_IMAGE);
  EXPECT_EQ(camera->darkFrameMode, DARK_NEVER);
  EXPECT_EQ(camera->exposureCount, 1);
  EXPECT_EQ(camera->saveFormat, 1);
  EXPECT_EQ(camera->exposureLength, 1.0f);
  EXPECT_EQ(camera->waitFlag, 1);
  EXPECT_EQ(camera->lightFrame, 1);
  EXPECT_EQ(camera->readoutModeIndex, 1);
  EXPECT_EQ(camera->antibloomIndex, 1);
  EXPECT_EQ(camera->exposureState, EXPOSURE_IDLE);
  // The default pattern numbers exposures with three zero-padded digits, for example
  // exposure_007.fit; there is no save path until one is set.
  EXPECT_STREQ(GetCameraFileNamePattern(camera), "exposure_%03d.fit");
  EXPECT_EQ(GetCameraSavePath(camera), nullptr);
  // A successful open while nothing is connected makes this camera the connected one.
  EXPECT_EQ(GetConnectedCamera(), camera);
}

TEST_F(CameraTest, FailedOpenLeavesNothingAllocatedAndNothingConnected) {
  const long live = CountLiveAllocations();
  GetRecorder() = {};
  // The driver refusing CAM_OPEN makes the open return null and leaves nothing connected.
  GetRecorder().results[CAM_OPEN] = 0;
  EXPECT_EQ(OpenCameraOfType(RecordingCameraTable(), kRecordingTableRows, 1, 1, 1), nullptr);
  EXPECT_EQ(GetConnectedCamera(), nullptr);

  GetRecorder() = {};
  // With the first allocation failing, the driver is never called, so the Camera is allocated
  // before CAM_OPEN is sent.
  SetAllocationFailureCountdown(0);
  EXPECT_EQ(OpenCameraOfType(RecordingCameraTable(), kRecordingTableRows, 1, 1, 1), nullptr);
  SetAllocationFailureCountdown(-1);
  EXPECT_TRUE(GetRecorder().calls.empty());
  // Covers both failures: neither the refused open nor the failed allocation leaves a block
  // behind.
  EXPECT_EQ(CountLiveAllocations(), live);
}

TEST_F(CameraTest, CameraTypesWithoutADriverInThisBuildFailToOpenCleanly) {
  const long live = CountLiveAllocations();
  // Every row from 2 to 10 of the built-in table is expected to fail to open on port 10 without
  // connecting anything or leaking memory.
  for (int16_t row = 2; row <= 10; ++row) {
    EXPECT_EQ(OpenCamera(row, 1, 10), nullptr) << GetCameraType(row)->name;
  }
  EXPECT_EQ(GetConnectedCamera(), nullptr);
  EXPECT_EQ(CountLiveAllocations(), live);
}

TEST_F(CameraTest, SecondCameraDoesNotReplaceTheConnectedOne) {
  Camera* first = OpenRecordingCamera();
  Camera* second = OpenRecordingCamera();
  ASSERT_NE(second, nullptr);
  // The first open stays connected; closing the second sends CAM_CLOSE to its driver but leaves
  // the connection with the first.
  EXPECT_EQ(GetConnectedCamera(), first);
  CloseCamera(second);
  EXPECT_EQ(GetConnectedCamera(), first);
  EXPECT_EQ(GetRecorder().Commands(), std::vector<int16_t>{CAM_CLOSE});
  CloseCamera(first);
  EXPECT_EQ(GetConnectedCamera(), nullptr);
}

TEST_F(CameraTest, WithoutAFilterTheFilterOperationsFailWithoutCallingTheDriver) {
  // kFilterRowNone picks the row without a filter, so each filter operation answers 0 before
  // reaching the driver and leaves its outputs and name buffer untouched.
  Camera* camera = OpenRecordingCamera(kFilterRowNone);
  ASSERT_NE(camera, nullptr);
  int16_t colour = -1, position = -1;
  char name[kCameraNameSize] = "kept";
  EXPECT_EQ(GetCameraFilterName(camera, 3, &colour, name), 0);
  EXPECT_EQ(QueryCameraFilter(camera, &position), 0);
  EXPECT_EQ(SetCameraFilter(camera, 3, 1), 0);
  EXPECT_TRUE(GetRecorder().calls.empty());
  EXPECT_EQ(colour, -1);
  EXPECT_EQ(position, -1);
  EXPECT_STREQ(name, "kept");
  // The filter position stays at its default of 1.
  EXPECT_EQ(camera->filterPosition, 1);
}

TEST_F(CameraTest, FilterOperationsPassPositionAndWaitToTheDriver) {
  Camera* camera = OpenRecordingCamera();
  // The wait flag 0 reaches the driver as given, not the Camera's waitFlag default of 1.
  EXPECT_EQ(SetCameraFilter(camera, 4, 0), 1);
  ASSERT_EQ(GetRecorder().calls.size(), 1u);
  EXPECT_EQ(GetRecorder().calls[0].command, CAM_SET_FILTER);
  EXPECT_EQ(GetRecorder().calls[0].filterPosition, 4);
  EXPECT_EQ(GetRecorder().calls[0].waitFlag, 0);
  int16_t position = 0;
  // QueryCameraFilter reports the position last set, 4.
  EXPECT_EQ(QueryCameraFilter(camera, &position), 1);
  EXPECT_EQ(position, 4);
  // A driver refusing the move makes SetCameraFilter answer 0.
  GetRecorder().results[CAM_SET_FILTER] = 0;
  EXPECT_EQ(SetCameraFilter(camera, 5, 1), 0);
}

// Each enumeration asks the driver about another entry, but the Camera's own
// selection must survive whether the driver finds the entry or not.
TEST_F(CameraTest, EnumerationsLeaveTheSelectedEntriesUnchanged) {
  // The whole check runs twice, with the driver answering 1 and then 0, each time on a freshly
  // opened camera that is closed at the end of the pass.
  for (int16_t answer : {1, 0}) {
    Camera* camera = OpenRecordingCamera();
    // Mode 2 is selected first so that its size, 32 by 24 here, can be told apart from mode 1's 64
    // by 48 afterwards.
    ASSERT_EQ(SetCameraReadoutMode(camera, 2), 1);
    SetCameraFilter(camera, 4, 1);
    SetCameraAntibloomIndex(camera, 3);
    // Only the three enumeration calls below are left in the log.
    GetRecorder().calls.clear();
    for (int16_t command : {CAM_FILTER_NAME, CAM_ANTIBLOOM_NAME, CAM_READOUT_MODE})
      GetRecorder().results[command] = answer;

    int16_t colour = 0, width = 0, height = 0;
    char name[kCameraNameSize] = "";
    EXPECT_EQ(GetCameraFilterName(camera, 2, &colour, name), answer);
    EXPECT_EQ(GetCameraAntibloomName(camera, 1, name), answer);
    EXPECT_EQ(GetCameraReadoutMode(camera, 1, &width, &height, name), answer);

    // The driver saw the asked entries...
    ASSERT_EQ(GetRecorder().calls.size(), 3u);
    // The asked index reaches the driver through the Camera's own field, so after each call the
    // Camera must put back filter 4, antibloom 3, readout mode 2 and mode 2's width and height.
    EXPECT_EQ(GetRecorder().calls[0].filterPosition, 2);
    EXPECT_EQ(GetRecorder().calls[1].antibloomIndex, 1);
    EXPECT_EQ(GetRecorder().calls[2].readoutModeIndex, 1);
    // ...and the selection is as before, the size still that of mode 2.
    EXPECT_EQ(camera->filterPosition, 4);
    EXPECT_EQ(GetCameraAntibloomIndex(camera), 3);
    EXPECT_EQ(GetCameraReadoutModeIndex(camera), 2);
    EXPECT_EQ(camera->width, 32);
    EXPECT_EQ(camera->height, 24);
    // The outputs are checked only when the driver answered 1.
    if (answer == 1) {
      EXPECT_EQ(colour, 2);
      EXPECT_EQ(width, 64);
      EXPECT_EQ(height, 48);
      EXPECT_STREQ(name, "mode 1");
    }
    CloseCamera(camera);
  }
}

TEST_F(CameraTest, FailedRegulationChangePutsFlagAndSetpointBack) {
  Camera* camera = OpenRecordingCamera();
  // Regulation is first set on at -10 so the failed change has a known state to return to.
  ASSERT_EQ(SetCameraRegulation(camera, 1, -10.0f), 1);
  GetRecorder().results[CAM_SET_REGULATION] = 0;
  // The driver refuses turning regulation off at 5; the Camera must restore both the flag and the
  // setpoint, so reading them gives on and -10.
  EXPECT_EQ(SetCameraRegulation(camera, 0, 5.0f), 0);
  int16_t on = 0;
  float setpoint = 0.0f;
  GetCameraRegulation(camera, &on, &setpoint);
  EXPECT_EQ(on, 1);
  EXPECT_EQ(setpoint, -10.0f);
}

// CameraHasShutter answers from shutterKind: kind 2 has a shutter even when the driver query
// returns 0, and kind 0 has none even when it returns 1.
TEST_F(CameraTest, ShutterAnswerComesFromTheKindNotTheDriverResult) {
  Camera* camera = OpenRecordingCamera();
  GetRecorder().results[CAM_QUERY_SHUTTER] = 0;
  camera->shutterKind = 2;
  EXPECT_TRUE(CameraHasShutter(camera));
  camera->shutterKind = 0;
  GetRecorder().results[CAM_QUERY_SHUTTER] = 1;
  EXPECT_FALSE(CameraHasShutter(camera));
}

// One state-changing operation: the only state it may run in, the driver command it sends, and the
// state a successful call moves to.
struct GuardCase {
  const char* name;
  std::function<int16_t(Camera*)> operation;
  int16_t allowedState;
  int16_t command;
  int16_t stateAfter;
};

// Every state-changing operation, in every state: outside its state it answers 0
// without a driver call; in its state a failing driver leaves the state alone.
TEST_F(CameraTest, StateGuardsAndTransitions) {
  // Eight floats hold ReadCameraLine's columns 0 to 7.
  float row[8] = {};
  const GuardCase cases[] = {
      {"start", [](Camera* c) { return StartCameraExposure(c, 0); }, EXPOSURE_IDLE,
       CAM_START_EXPOSURE, EXPOSURE_EXPOSING},
      {"end", EndCameraExposure, EXPOSURE_EXPOSING, CAM_END_EXPOSURE, EXPOSURE_DOWNLOADING},
      {"abort", AbortCameraExposure, EXPOSURE_EXPOSING, CAM_ABORT_EXPOSURE, EXPOSURE_IDLE},
      {"end readout", EndCameraReadout, EXPOSURE_DOWNLOADING, CAM_END_READOUT, EXPOSURE_IDLE},
      {"skip", [](Camera* c) { return SkipCameraLines(c, 3); }, EXPOSURE_DOWNLOADING,
       CAM_SKIP_LINES, EXPOSURE_DOWNLOADING},
      {"read", [&row](Camera* c) { return ReadCameraLine(c, 0, 7, row); }, EXPOSURE_DOWNLOADING,
       CAM_READ_LINE, EXPOSURE_DOWNLOADING},
  };
  Camera* camera = OpenRecordingCamera();
  for (const GuardCase& c : cases) {
    // Each operation is tried in all three states with the driver answering 0 and then 1, six runs
    // per operation.
    for (int16_t state : {EXPOSURE_IDLE, EXPOSURE_EXPOSING, EXPOSURE_DOWNLOADING}) {
      SCOPED_TRACE(std::string(c.name) + " in state " + std::to_string(state));
      for (int16_t answer : {0, 1}) {
        camera->exposureState = state;
        // Marker values let a refused call be shown to leave the start tick and the line count
        // alone.
        camera->exposureStart = 777;
        camera->linesRead = 5;
        GetRecorder().calls.clear();
        GetRecorder().results[c.command] = answer;
        const int16_t result = c.operation(camera);
        // Outside its allowed state the call is refused before the driver: it returns 0, makes no
        // call, and leaves state, start tick and line count as they were.
        if (state != c.allowedState) {
          EXPECT_EQ(result, 0);
          EXPECT_TRUE(GetRecorder().calls.empty());
          EXPECT_EQ(camera->exposureState, state);
          EXPECT_EQ(camera->exposureStart, 777u);
          EXPECT_EQ(camera->linesRead, 5);
        } else {
          EXPECT_EQ(result, answer);
          EXPECT_EQ(GetRecorder().Commands(), std::vector<int16_t>{c.command});
          // In the allowed state the result is the driver's answer, and the state moves on only
          // when the driver answered 1.
          EXPECT_EQ(camera->exposureState, answer ? c.stateAfter : state);
        }
      }
    }
  }
}

TEST_F(CameraTest, StateChangesResetOrCountAsTheExposureGoesOn) {
  Camera* camera = OpenRecordingCamera();
  ASSERT_EQ(StartCameraExposure(camera, 1), 1);
  // The wait flag 1 is passed on to the driver.
  EXPECT_EQ(GetRecorder().calls.back().waitFlag, 1);
  const uint32_t started = camera->exposureStart;
  // Elapsed seconds are the tick difference since the start: an exposure that
  // began 2.5 s ago reports at least 2.5 s, and not much more, however busy the
  // machine (the bound only catches a wrong unit or a wrapped difference).
  camera->exposureStart = GetTickCount() - 2500;
  double elapsed = -1.0;
  int16_t lines = -1;
  // While exposing, elapsed is computed from exposureStart, and the line count output is left as
  // the caller set it.
  EXPECT_EQ(GetCameraExposureState(camera, &elapsed, &lines), EXPOSURE_EXPOSING);
  EXPECT_GE(elapsed, 2.5);
  EXPECT_LT(elapsed, 2.5 + 600.0);
  EXPECT_EQ(lines, -1);  // not given while exposing
  // With the real start tick back, a second start while exposing is refused and leaves
  // exposureStart unchanged.
  camera->exposureStart = started;
  EXPECT_EQ(StartCameraExposure(camera, 0), 0);
  EXPECT_EQ(camera->exposureStart, started);

  ASSERT_EQ(EndCameraExposure(camera), 1);
  // Ending the exposure zeroes the start tick and moves to downloading.
  EXPECT_EQ(camera->exposureStart, 0u);
  ASSERT_EQ(SkipCameraLines(camera, 10), 1);
  EXPECT_EQ(GetRecorder().calls.back().lineCount, 10);
  float row[4];
  ASSERT_EQ(ReadCameraLine(camera, 0, 3, row), 1);
  elapsed = -1.0;
  EXPECT_EQ(GetCameraExposureState(camera, &elapsed, &lines), EXPOSURE_DOWNLOADING);
  // Skipping 10 lines and then reading one gives 11 lines read, which is what is reported while
  // downloading.
  EXPECT_EQ(lines, 11);
  EXPECT_EQ(elapsed, -1.0);  // not given while downloading

  ASSERT_EQ(EndCameraReadout(camera), 1);
  // Ending the readout returns to idle and resets the line count to 0.
  EXPECT_EQ(camera->linesRead, 0);
}

TEST_F(CameraTest, ReadLineFillsOnlyItsColumnsWithUnsignedSamples) {
  Camera* camera = OpenRecordingCamera();
  camera->exposureState = EXPOSURE_DOWNLOADING;
  // 65535 must come out as 65535.0, which shows the samples are taken as unsigned 16-bit values.
  GetRecorder().lineValue = 65535;
  float row[16];
  for (float& sample : row) sample = -7.0f;
  ASSERT_EQ(ReadCameraLine(camera, 5, 9, row), 1);
  EXPECT_EQ(GetRecorder().calls[0].firstColumn, 5);
  // Columns 5 to 9 inclusive make a pixelCount of 5.
  EXPECT_EQ(GetRecorder().calls[0].pixelCount, 5);
  // Only row[5] to row[9] are written; the rest keep the -7 fill.
  for (int c = 0; c < 16; ++c) EXPECT_EQ(row[c], c >= 5 && c <= 9 ? 65535.0f : -7.0f) << c;

  // A failing read leaves the row and the count of lines alone.
  GetRecorder().results[CAM_READ_LINE] = 0;
  GetRecorder().lineValue = 1;
  EXPECT_EQ(ReadCameraLine(camera, 0, 15, row), 0);
  EXPECT_EQ(row[0], -7.0f);
  // The line count stays at 1 from the earlier successful read.
  EXPECT_EQ(camera->linesRead, 1);
}

TEST_F(CameraTest, ReadLineReportsFailureWhenItsBufferCannotBeAllocated) {
  Camera* camera = OpenRecordingCamera();
  camera->exposureState = EXPOSURE_DOWNLOADING;
  float row[4] = {};
  // ReadCameraLine allocates its buffer before calling the driver; when that allocation fails it
  // answers 0 and the driver is never called.
  SetAllocationFailureCountdown(0);
  EXPECT_EQ(ReadCameraLine(camera, 0, 3, row), 0);
  SetAllocationFailureCountdown(-1);
  EXPECT_TRUE(GetRecorder().calls.empty());
}

TEST_F(CameraTest, PatternAndSavePathAreCopiedAndKeptWithinBounds) {
  Camera* camera = OpenRecordingCamera();
  std::string longPattern(300, 'p');
  SetCameraFileNamePattern(camera, longPattern.c_str());
  // A 300-character pattern is cut to 255 characters.
  EXPECT_EQ(std::strlen(GetCameraFileNamePattern(camera)), 255u);

  std::string longPath = "/tmp/" + std::string(400, 'd') + "/M42.fit";
  ASSERT_TRUE(SetCameraSavePath(camera, longPath.c_str()));
  // The save path, over 400 characters, is kept whole.
  EXPECT_EQ(GetCameraSavePath(camera), longPath);  // never cut short
  const char* buffer = GetCameraSavePath(camera);
  ASSERT_TRUE(SetCameraSavePath(camera, buffer));
  // These compare pointers, so setting the path from its own buffer keeps that very buffer.
  EXPECT_EQ(GetCameraSavePath(camera), buffer);

  SetAllocationFailureCountdown(0);
  // With the allocation failing, SetCameraSavePath returns false and the old buffer stays in
  // place.
  EXPECT_FALSE(SetCameraSavePath(camera, "/tmp/other.fit"));
  SetAllocationFailureCountdown(-1);
  EXPECT_EQ(GetCameraSavePath(camera), buffer);
  // nullptr clears the path and succeeds.
  ASSERT_TRUE(SetCameraSavePath(camera, nullptr));
  EXPECT_EQ(GetCameraSavePath(camera), nullptr);
}

struct LinkLog {
  // Static storage lets the captureless lambdas below record calls without any state of their own.
  static inline std::vector<std::pair<Window*, Camera*>> links, unlinks;
};

TEST_F(CameraTest, ExposureWindowLinksBothWaysAndCloseUnlinks) {
  LinkLog::links.clear();
  LinkLog::unlinks.clear();
  CameraUserInterface ui{};
  ui.linkExposureWindow = [](Window* w, Camera* c) { LinkLog::links.push_back({w, c}); };
  ui.unlinkExposureWindow = [](Window* w, Camera* c) { LinkLog::unlinks.push_back({w, c}); };
  SetCameraUserInterface(&ui);

  Camera* camera = OpenRecordingCamera();
  // Any non-null address serves, since the Camera only stores the window and hands it to the
  // callbacks.
  Window* window = reinterpret_cast<Window*>(&ui);  // opaque to the camera
  SetCameraExposureWindow(camera, window);
  EXPECT_EQ(GetCameraExposureWindow(camera), window);
  ASSERT_EQ(LinkLog::links.size(), 1u);
  // Setting a window calls linkExposureWindow once, with the window and the camera.
  EXPECT_EQ(LinkLog::links[0], std::make_pair(window, camera));

  SetCameraExposureWindow(camera, nullptr);  // only the Camera's side
  // Clearing the window only drops the Camera's pointer: neither callback runs.
  EXPECT_EQ(LinkLog::links.size(), 1u);
  EXPECT_TRUE(LinkLog::unlinks.empty());

  SetCameraExposureWindow(camera, window);
  CloseCamera(camera);
  // Closing a camera that has a window calls unlinkExposureWindow with that pair.
  ASSERT_EQ(LinkLog::unlinks.size(), 1u);
  EXPECT_EQ(LinkLog::unlinks[0], std::make_pair(window, camera));
}

}  // namespace
}  // namespace quillet
