// Downloading into an image: the skipped lines and columns of a selection, the
// combination of light and dark frames, the colour planes, Stop pressed while the
// user interface has its turn, and the failures with their alerts.
#include "camera/exposure/exposure_download.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/memory.h"
#include "base/ticks.h"
#include "camera/camera.h"
#include "camera/camera_user_interface.h"
#include "image/image.h"
#include "image/image_object.h"
#include "recording_driver.h"

namespace quillet {
namespace {

using testing::GetRecorder;

// What the user interface was asked to do.
struct UserInterfaceLog {
  static inline std::vector<std::string> alerts;
  static inline std::vector<uint32_t> refreshes;
  static inline int pumps = 0;
  static inline int stopAtPump = 0;  // 0: never press Stop
  static inline Camera* camera = nullptr;
  static inline ImageObject* freeAtPump = nullptr;  // Select None in the first turn
};

void LogAlert(int16_t, const char* text) { UserInterfaceLog::alerts.push_back(text); }
void LogRefresh(uint32_t interval) { UserInterfaceLog::refreshes.push_back(interval); }
// Stands for the message pump in which the user presses Stop: the sequence then
// ends the readout, as stopping a sequence does.
void PumpAndMaybeStop() {
  FreeImageObject(UserInterfaceLog::freeAtPump);
  UserInterfaceLog::freeAtPump = nullptr;
  if (++UserInterfaceLog::pumps == UserInterfaceLog::stopAtPump)
    EndCameraReadout(UserInterfaceLog::camera);
}

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UserInterfaceLog::alerts.clear();
    UserInterfaceLog::refreshes.clear();
    UserInterfaceLog::pumps = 0;
    UserInterfaceLog::stopAtPump = 0;
    UserInterfaceLog::freeAtPump = nullptr;
    CameraUserInterface ui{LogAlert, LogRefresh, PumpAndMaybeStop, nullptr, nullptr, nullptr};
    SetCameraUserInterface(&ui);
    live_ = CountLiveAllocations();
  }
  void TearDown() override {
    DestroyImage(image_);
    CloseCamera(camera_);
    SetCameraUserInterface(nullptr);
    EXPECT_EQ(CountLiveAllocations(), live_);
  }

  // A camera in the downloading state with a dark frame of the image's size, and an
  // image whose samples all start at `fill`.
  void Prepare(int16_t width, int16_t height, ImageType type = IMAGE_MONO, float fill = -1.0f,
               int16_t filterRow = testing::kFilterRowWheel) {
    camera_ = testing::OpenRecordingCamera(filterRow);
    ASSERT_NE(camera_, nullptr);
    UserInterfaceLog::camera = camera_;
    camera_->darkFrame = CreateFITSImage(16, 3, width, height, 1, 0.0, 1.0);
    ASSERT_NE(camera_->darkFrame, nullptr);
    image_ = CreateImage("New Exposure", type, type == IMAGE_RGB ? 3 : 1, height, width);
    ASSERT_NE(image_, nullptr);
    for (int16_t p = 0; p < GetImagePlaneCount(image_); ++p)
      for (int16_t r = 0; r < height; ++r)
        for (int16_t c = 0; c < width; ++c) GetImageRow(image_, p, r)[c] = fill;
    BeginReadout();
  }

  void BeginReadout() {
    camera_->exposureState = EXPOSURE_IDLE;
    ASSERT_EQ(StartCameraExposure(camera_, 0), 1);
    ASSERT_EQ(EndCameraExposure(camera_), 1);
    GetRecorder().calls.clear();
  }

  float Sample(int16_t plane, int16_t row, int16_t column) {
    return GetImageSample(image_, plane, row, column);
  }
  float Dark(int16_t row, int16_t column) { return camera_->darkFrame->data[0][row][column]; }

  Camera* camera_ = nullptr;
  Image* image_ = nullptr;
  long live_ = 0;
};

TEST_F(DownloadTest, ASelectionSkipsTheLinesAboveAndReadsOnlyItsColumns) {
  Prepare(40, 16);
  GetRecorder().lineValue = 500;
  ImageObject* selection = NewImageObject(OBJECT_RECTANGLE, 20, 10, 29, 15);
  ASSERT_EQ(DownloadExposure(camera_, image_, selection), 1);
  FreeImageObject(selection);

  const auto& calls = GetRecorder().calls;
  ASSERT_FALSE(calls.empty());
  int skips = 0, reads = 0;
  for (const auto& call : calls) {
    if (call.command == CAM_SKIP_LINES) {
      ++skips;
      EXPECT_EQ(call.lineCount, 10);
      EXPECT_EQ(reads, 0);  // before any line is read
    } else if (call.command == CAM_READ_LINE) {
      ++reads;
      EXPECT_EQ(call.firstColumn, 20);
      EXPECT_EQ(call.pixelCount, 10);
    }
  }
  EXPECT_EQ(skips, 1);
  EXPECT_EQ(reads, 6);
  for (int16_t r = 0; r < 16; ++r)
    for (int16_t c = 0; c < 40; ++c) {
      const bool inside = r >= 10 && c >= 20 && c <= 29;
      ASSERT_EQ(Sample(0, r, c), inside ? 500.0f : -1.0f) << r << "," << c;
    }
  EXPECT_TRUE(UserInterfaceLog::alerts.empty());
}

TEST_F(DownloadTest, FramesCombineByKindModeAndDarkFrameMode) {
  const struct {
    const char* name;
    int16_t light, mode, counter, darkMode;
    float target, dark;  // after the download, from 10 and 7 with a line of 3
  } cases[] = {
      {"light, mode 5 after the first", 1, EXPOSURE_MULTIPLE_COMBINED, 2, DARK_ALWAYS, 13, 7},
      {"light, mode 5 first", 1, EXPOSURE_MULTIPLE_COMBINED, 1, DARK_ALWAYS, 3, 7},
      {"light, image", 1, EXPOSURE_IMAGE, 2, DARK_ALWAYS, 3, 7},
      {"dark only, mode 5 after the first", 0, EXPOSURE_MULTIPLE_COMBINED, 2, DARK_ONLY, 10, 10},
      {"dark only, mode 5 first", 0, EXPOSURE_MULTIPLE_COMBINED, 1, DARK_ONLY, 3, 3},
      {"dark only, image", 0, EXPOSURE_IMAGE, 3, DARK_ONLY, 3, 3},
      {"dark always, mode 5", 0, EXPOSURE_MULTIPLE_COMBINED, 2, DARK_ALWAYS, 7, 3},
      {"dark always, image", 0, EXPOSURE_IMAGE, 1, DARK_ALWAYS, 7, 3},
  };
  Prepare(4, 2, IMAGE_MONO, 10.0f);
  GetRecorder().lineValue = 3;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int16_t r = 0; r < 2; ++r)
      for (int16_t col = 0; col < 4; ++col) {
        GetImageRow(image_, 0, r)[col] = 10.0f;
        camera_->darkFrame->data[0][r][col] = 7.0f;
      }
    camera_->lightFrame = c.light;
    camera_->exposureMode = c.mode;
    camera_->exposureCounter = c.counter;
    camera_->darkFrameMode = c.darkMode;
    BeginReadout();
    ASSERT_EQ(DownloadExposure(camera_, image_, nullptr), 1);
    EXPECT_EQ(Sample(0, 1, 3), c.target);
    EXPECT_EQ(Dark(1, 3), c.dark);
  }
}

// Mode 5 with "Always": the sum of the light frames minus the sum of the darks.
TEST_F(DownloadTest, CombinedSequenceSumsLightsAndSubtractsDarks) {
  Prepare(3, 2, IMAGE_MONO, 0.0f);
  camera_->exposureMode = EXPOSURE_MULTIPLE_COMBINED;
  camera_->darkFrameMode = DARK_ALWAYS;
  const struct {
    int16_t light;
    uint16_t value;
  } frames[] = {{1, 5}, {1, 6}, {1, 7}, {0, 1}, {0, 2}, {0, 3}};
  int16_t counter = 0;
  for (const auto& frame : frames) {
    camera_->exposureCounter = ++counter;
    camera_->lightFrame = frame.light;
    GetRecorder().lineValue = frame.value;
    BeginReadout();
    ASSERT_EQ(DownloadExposure(camera_, image_, nullptr), 1);
    if (counter == 3) {
      EXPECT_EQ(Sample(0, 0, 0), 18.0f);  // three light frames summed
    }
  }
  EXPECT_EQ(Sample(0, 1, 2), 18.0f - 1.0f - 2.0f - 3.0f);
  EXPECT_EQ(Dark(1, 2), 3.0f);  // the last dark frame
}

TEST_F(DownloadTest, ColourExposuresGoToTheirFilterPlane) {
  const struct {
    int16_t light, position;
    bool red, green, blue;  // which planes receive the frame
  } cases[] = {
      {1, FILTER_RED, true, false, false},   {1, FILTER_GREEN, false, true, false},
      {1, FILTER_BLUE, false, false, true},  {1, FILTER_CLEAR, true, true, true},
      {0, FILTER_RED, true, true, true},  // a dark frame counts as position 2
  };
  Prepare(3, 2, IMAGE_RGB, 0.0f);
  camera_->exposureMode = EXPOSURE_COLOR;
  camera_->darkFrameMode = DARK_ONLY;
  GetRecorder().lineValue = 9;
  for (const auto& c : cases) {
    SCOPED_TRACE("light " + std::to_string(c.light) + ", position " + std::to_string(c.position));
    for (int16_t p = 0; p < 3; ++p)
      for (int16_t r = 0; r < 2; ++r)
        for (int16_t col = 0; col < 3; ++col) GetImageRow(image_, p, r)[col] = 0.0f;
    camera_->lightFrame = c.light;
    ASSERT_EQ(SetCameraFilter(camera_, c.position, 1), 1);
    BeginReadout();
    ASSERT_EQ(DownloadExposure(camera_, image_, nullptr), 1);
    EXPECT_EQ(Sample(0, 1, 2), c.red ? 9.0f : 0.0f);
    EXPECT_EQ(Sample(1, 1, 2), c.green ? 9.0f : 0.0f);
    EXPECT_EQ(Sample(2, 1, 2), c.blue ? 9.0f : 0.0f);
  }
}

TEST_F(DownloadTest, WithoutAFilterAColourFrameFillsAllPlanes) {
  Prepare(2, 2, IMAGE_RGB, 0.0f, testing::kFilterRowNone);
  camera_->exposureMode = EXPOSURE_COLOR;
  GetRecorder().lineValue = 4;
  ASSERT_EQ(DownloadExposure(camera_, image_, nullptr), 1);
  for (int16_t p = 0; p < 3; ++p) EXPECT_EQ(Sample(p, 1, 1), 4.0f) << p;
}

TEST_F(DownloadTest, StopDuringTheDownloadKeepsTheRowsReadAndIsNoError) {
  Prepare(4, 5);
  GetRecorder().lineValue = 8;
  // Each line takes longer than the user interface's interval, so it gets its
  // turn after every row; Stop is pressed in the second turn.
  GetRecorder().readDelayMs = 101;
  UserInterfaceLog::stopAtPump = 2;
  ASSERT_EQ(DownloadExposure(camera_, image_, nullptr), 1);
  EXPECT_EQ(UserInterfaceLog::pumps, 2);
  EXPECT_EQ(camera_->exposureState, EXPOSURE_IDLE);
  for (int16_t r = 0; r < 5; ++r) EXPECT_EQ(Sample(0, r, 3), r < 2 ? 8.0f : -1.0f) << r;
  EXPECT_TRUE(UserInterfaceLog::alerts.empty());
  ASSERT_FALSE(UserInterfaceLog::refreshes.empty());
  EXPECT_EQ(UserInterfaceLog::refreshes[0], 100u);
}

// The region is the window's selection, which Edit > Select None frees while the
// user interface has its turn; the download goes on over the rectangle it began.
TEST_F(DownloadTest, TheSelectionFreedDuringTheDownloadIsNotReadAgain) {
  Prepare(4, 4);
  GetRecorder().lineValue = 3;
  GetRecorder().readDelayMs = 101;
  ImageObject* selection = NewImageObject(OBJECT_RECTANGLE, 1, 1, 2, 3);
  ASSERT_NE(selection, nullptr);
  UserInterfaceLog::freeAtPump = selection;
  ASSERT_EQ(DownloadExposure(camera_, image_, selection), 1);
  EXPECT_EQ(UserInterfaceLog::freeAtPump, nullptr);
  for (int16_t r = 0; r < 4; ++r)
    for (int16_t c = 0; c < 4; ++c)
      EXPECT_EQ(Sample(0, r, c), r >= 1 && c >= 1 && c <= 2 ? 3.0f : -1.0f) << r << "," << c;
}

TEST_F(DownloadTest, CameraFailuresAlertAndKeepTheRowsAlreadyRead) {
  Prepare(4, 4);
  ImageObject* selection = NewImageObject(OBJECT_RECTANGLE, 0, 2, 3, 3);
  GetRecorder().results[CAM_SKIP_LINES] = 0;
  EXPECT_EQ(DownloadExposure(camera_, image_, selection), 0);
  EXPECT_EQ(UserInterfaceLog::alerts, std::vector<std::string>{"Can't download image from camera!"});
  FreeImageObject(selection);

  UserInterfaceLog::alerts.clear();
  BeginReadout();
  GetRecorder().lineValue = 2;
  GetRecorder().failReadAfter = 1;  // the second line fails
  EXPECT_EQ(DownloadExposure(camera_, image_, nullptr), 0);
  EXPECT_EQ(UserInterfaceLog::alerts, std::vector<std::string>{"Can't download image from camera!"});
  EXPECT_EQ(Sample(0, 0, 0), 2.0f);
  EXPECT_EQ(Sample(0, 1, 0), -1.0f);
}

TEST_F(DownloadTest, MemoryFailuresAreReportedByStep) {
  Prepare(4, 4);
  const std::string noMemory =
      "Quillet can't allocate memory!  If you have other applications running, try quitting them.";
  // The whole-image rectangle can't be made: failure without a message.
  SetAllocationFailureCountdown(0);
  EXPECT_EQ(DownloadExposure(camera_, image_, nullptr), 0);
  SetAllocationFailureCountdown(-1);
  EXPECT_TRUE(UserInterfaceLog::alerts.empty());
  // The line can't be allocated: the memory message.
  SetAllocationFailureCountdown(1);
  EXPECT_EQ(DownloadExposure(camera_, image_, nullptr), 0);
  SetAllocationFailureCountdown(-1);
  EXPECT_EQ(UserInterfaceLog::alerts, std::vector<std::string>{noMemory});
  EXPECT_TRUE(GetRecorder().calls.empty());
}

TEST_F(DownloadTest, ADarkFrameNeedsADarkFrameBufferOfTheImageSize) {
  Prepare(4, 4);
  FreeFITSImage(camera_->darkFrame);
  camera_->darkFrame = CreateFITSImage(16, 3, 4, 3, 1, 0.0, 1.0);  // one row short
  camera_->lightFrame = 0;
  EXPECT_EQ(DownloadExposure(camera_, image_, nullptr), 0);
  EXPECT_EQ(UserInterfaceLog::alerts.size(), 1u);
  EXPECT_TRUE(GetRecorder().calls.empty());
  EXPECT_EQ(Sample(0, 0, 0), -1.0f);

  // A light frame does not touch the dark frame, so it downloads without one.
  FreeFITSImage(camera_->darkFrame);
  camera_->darkFrame = nullptr;
  camera_->lightFrame = 1;
  GetRecorder().lineValue = 6;
  EXPECT_EQ(DownloadExposure(camera_, image_, nullptr), 1);
  EXPECT_EQ(Sample(0, 3, 3), 6.0f);
}

TEST_F(DownloadTest, ARegionOutsideTheImageIsRefusedBeforeTheCameraIsTouched) {
  Prepare(4, 4);
  ImageObject* outside = NewImageObject(OBJECT_RECTANGLE, 2, 2, 4, 3);
  EXPECT_EQ(DownloadExposure(camera_, image_, outside), 0);
  FreeImageObject(outside);
  EXPECT_TRUE(GetRecorder().calls.empty());
  EXPECT_EQ(UserInterfaceLog::alerts, std::vector<std::string>{"Can't download image from camera!"});
}

}  // namespace
}  // namespace quillet
