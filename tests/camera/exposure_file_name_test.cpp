// File names of separately saved exposures: the user's pattern is numbered without
// ever being used as a format, and the path goes where the user can expect it.
#include "camera/exposure/exposure_file_name.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "camera/camera.h"
#include "recording_driver.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

TEST(ExposureFileName, ReplacesTheFirstIntegerPlaceholderAndKeepsTheRestLiteral) {
  const struct {
    const char* pattern;
    int16_t number;
    const char* name;
  } cases[] = {
      {"M42_%hd.fit", 3, "M42_3.fit"},
      {"M42_%d", 12, "M42_12"},
      {"img%03d.fit", 7, "img007.fit"},
      {"img%03hd.fit", 1234, "img1234.fit"},
      {"%5i", 42, "   42"},
      {"%-4u|", 42, "42  |"},
      {"%lld", 9, "9"},
      {"%d_%d.fit", 5, "5_%d.fit"},        // a second conversion is text
      {"%s_%d.fit", 5, "%s_5.fit"},        // so is %s
      {"100%%_%d", 2, "100%%_2"},          // and %%
      // Without an integer placeholder the number goes before the extension.
      {"M42.fit", 3, "M42_3.fit"},
      {"New Exposure", 1, "New Exposure_1"},
      {"a.b.fit", 2, "a.b_2.fit"},
      {".hidden", 2, ".hidden_2"},
      {"%s_%n.fit", 5, "%s_%n_5.fit"},
      {"%x.fit", 2, "%x_2.fit"},
      {"%100d", 1, "%100d_1"},  // wider than any sensible padding: not a placeholder
      {"%", 4, "%_4"},
      {"", 4, "_4"},
  };
  for (const auto& c : cases) {
    char name[300];
    ASSERT_TRUE(FormatExposureFileName(c.pattern, c.number, name, sizeof name)) << c.pattern;
    EXPECT_STREQ(name, c.name) << c.pattern;
  }
}

TEST(ExposureFileName, ANameThatDoesNotFitIsRefusedNotCut) {
  char name[8];
  EXPECT_FALSE(FormatExposureFileName("abcdef%d", 123, name, sizeof name));
  EXPECT_STREQ(name, "");
  EXPECT_FALSE(FormatExposureFileName("%99d", 1, name, sizeof name));
  EXPECT_TRUE(FormatExposureFileName("abc%d", 123, name, sizeof name));
  EXPECT_STREQ(name, "abc123");
}

class ExposureFilePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    camera_ = testing::OpenRecordingCamera();
    ASSERT_NE(camera_, nullptr);
    SetCameraFileNamePattern(camera_, "M42_%02d.fit");
    char folder[] = "/tmp/quillet-save-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
  }
  void TearDown() override {
    CloseCamera(camera_);
    fs::remove_all(folder_);
  }
  Camera* camera_ = nullptr;
  std::string folder_;
};

TEST_F(ExposureFilePathTest, WithoutASavePathFilesGoIntoTheWorkingFolder) {
  char path[4200];
  ASSERT_TRUE(MakeExposureFilePath(camera_, 3, path, sizeof path));
  EXPECT_EQ(std::string(path), (fs::current_path() / "M42_03.fit").string());
}

TEST_F(ExposureFilePathTest, ASavePathNamingAFolderReceivesTheFileInside) {
  // What the Multiple Exposure Setup dialog stores when Browse was not used.
  ASSERT_TRUE(SetCameraSavePath(camera_, folder_.c_str()));
  char path[4200];
  ASSERT_TRUE(MakeExposureFilePath(camera_, 4, path, sizeof path));
  EXPECT_EQ(std::string(path), folder_ + "/M42_04.fit");
}

TEST_F(ExposureFilePathTest, AChosenFileKeepsItsFolderAndTakesThePatternName) {
  const std::string chosen = folder_ + "/chosen.fit";
  ASSERT_TRUE(SetCameraSavePath(camera_, chosen.c_str()));
  char path[4200];
  ASSERT_TRUE(MakeExposureFilePath(camera_, 12, path, sizeof path));
  EXPECT_EQ(std::string(path), folder_ + "/M42_12.fit");
  EXPECT_FALSE(MakeExposureFilePath(camera_, 12, path, folder_.size() + 5));
}

}  // namespace
}  // namespace quillet
