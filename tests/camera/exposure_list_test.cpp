// Planning: every exposure mode with every dark frame mode, empty plans, and plans
// that run out of memory.
#include "camera/exposure/exposure_list.h"

#include <gtest/gtest.h>

#include <string>

#include "base/memory.h"
#include "camera/camera.h"
#include "recording_driver.h"

namespace quillet {
namespace {

// The plan as text: "L4" a light item at filter position 4, "D2" a dark one at 2.
std::string Describe(const ExposureItem* item) {
  std::string text;
  for (; item; item = item->next) {
    if (!text.empty()) text += ' ';
    text += (item->lightFrame ? 'L' : 'D') + std::to_string(item->filterPosition);
  }
  return text;
}

class ExposureListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    camera_ = testing::OpenRecordingCamera();
    ASSERT_NE(camera_, nullptr);
    camera_->exposureCount = 3;
    camera_->selectedFilterPosition = 4;
    camera_->exposureLength = 2.5f;
    camera_->readoutModeIndex = 2;
  }
  void TearDown() override { CloseCamera(camera_); }
  Camera* camera_ = nullptr;
};

TEST_F(ExposureListTest, PlansEveryModeWithEveryDarkFrameMode) {
  const struct {
    int16_t mode, dark;
    const char* plan;
  } cases[] = {
      {EXPOSURE_FOCUS, DARK_NEVER, "L4"},
      {EXPOSURE_FOCUS, DARK_ONLY, "D2"},
      {EXPOSURE_FOCUS, DARK_ALWAYS, "L4 D2"},
      {EXPOSURE_FOCUS, DARK_AUTOMATIC, "L4"},
      {EXPOSURE_IMAGE, DARK_NEVER, "L4"},
      {EXPOSURE_IMAGE, DARK_ONLY, "D2"},
      {EXPOSURE_IMAGE, DARK_ALWAYS, "L4 D2"},
      {EXPOSURE_IMAGE, DARK_AUTOMATIC, "L4"},
      {EXPOSURE_COLOR, DARK_NEVER, "L3 L4 L5"},
      {EXPOSURE_COLOR, DARK_ONLY, "D2"},
      {EXPOSURE_COLOR, DARK_ALWAYS, "D2 L3 L4 L5"},
      {EXPOSURE_COLOR, DARK_AUTOMATIC, "L3 L4 L5"},
      {EXPOSURE_MULTIPLE_FILES, DARK_NEVER, "L4 L4 L4"},
      {EXPOSURE_MULTIPLE_FILES, DARK_ONLY, "D2 D2 D2"},
      {EXPOSURE_MULTIPLE_FILES, DARK_ALWAYS, "L4 L4 L4 D2 D2 D2"},
      {EXPOSURE_MULTIPLE_FILES, DARK_AUTOMATIC, "L4 L4 L4"},
      {EXPOSURE_MULTIPLE_COMBINED, DARK_NEVER, "L4 L4 L4"},
      {EXPOSURE_MULTIPLE_COMBINED, DARK_ONLY, "D2 D2 D2"},
      {EXPOSURE_MULTIPLE_COMBINED, DARK_ALWAYS, "L4 L4 L4 D2 D2 D2"},
      {EXPOSURE_MULTIPLE_COMBINED, DARK_AUTOMATIC, "L4 L4 L4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + ", dark frame mode " + std::to_string(c.dark));
    camera_->exposureMode = c.mode;
    camera_->darkFrameMode = c.dark;
    ASSERT_EQ(PlanExposureList(camera_), 1);
    EXPECT_EQ(Describe(GetCameraExposureList(camera_)), c.plan);
    EXPECT_EQ(GetCameraExposureItem(camera_), GetCameraExposureList(camera_));
    for (const ExposureItem* item = camera_->exposureList; item; item = item->next) {
      EXPECT_EQ(item->readoutModeIndex, 2);
      EXPECT_EQ(item->exposureLength, 2.5f);
    }
  }
}

TEST_F(ExposureListTest, ACountBelowOneLeavesNoListAndFreesTheOldOne) {
  const long live = CountLiveAllocations();
  camera_->exposureMode = EXPOSURE_IMAGE;
  ASSERT_EQ(PlanExposureList(camera_), 1);
  for (int16_t mode : {EXPOSURE_MULTIPLE_FILES, EXPOSURE_MULTIPLE_COMBINED}) {
    for (int16_t count : {0, -2}) {
      camera_->exposureMode = mode;
      camera_->exposureCount = count;
      camera_->darkFrameMode = DARK_ALWAYS;
      EXPECT_EQ(PlanExposureList(camera_), 0);
      EXPECT_EQ(GetCameraExposureList(camera_), nullptr);
      EXPECT_EQ(GetCameraExposureItem(camera_), nullptr);
    }
  }
  EXPECT_EQ(CountLiveAllocations(), live);
}

TEST_F(ExposureListTest, RunningOutOfMemoryLeavesNoPartialPlan) {
  camera_->exposureMode = EXPOSURE_MULTIPLE_COMBINED;
  camera_->darkFrameMode = DARK_ALWAYS;
  const long live = CountLiveAllocations();
  for (long successes = 0; successes < 6; ++successes) {
    SetAllocationFailureCountdown(successes);
    EXPECT_EQ(PlanExposureList(camera_), 0) << successes;
    SetAllocationFailureCountdown(-1);
    EXPECT_EQ(GetCameraExposureList(camera_), nullptr);
    EXPECT_EQ(CountLiveAllocations(), live);
  }
  ASSERT_EQ(PlanExposureList(camera_), 1);
  EXPECT_EQ(CountExposureItems(GetCameraExposureList(camera_)), 6);
  FreeExposureList(camera_);
  EXPECT_EQ(GetCameraExposureItem(camera_), nullptr);
  EXPECT_EQ(CountLiveAllocations(), live);
}

}  // namespace
}  // namespace quillet
