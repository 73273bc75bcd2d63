// Quitting (File > Exit, the frame's close box) with unsaved images and a
// connected camera: every unsaved image is asked about first, Cancel or a save
// that doesn't happen keeps the program running with everything open, and only
// a quit that goes on lets the camera and the images go.
#include <QMainWindow>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/document_commands.h"
#include "camera/window/camera_control_window.h"
#include "camera_window_support.h"
#include "display/window/image_window.h"
#include "display/window/image_window_list.h"
#include "resources/string_table.h"
#include "toolkit/dialogs.h"
#include "toolkit/test_harness.h"
#include "toolkit/toolkit_internal.h"

namespace quillet {
namespace {

constexpr int16_t kStart = 3, kMode = 5, kDark = 7, kLength = 17;
constexpr int16_t kExit = 11;

std::string SaveChangesQuestion(const char* title) {
  char text[256];
  std::snprintf(text, sizeof text, FindStringResource(STR_SAVE_CHANGES), title);
  return text;
}

std::vector<Window*> OpenImageWindows() {
  std::vector<Window*> windows;
  for (Window* window = FirstImageWindow(); window; window = NextImageWindow(window)) windows.push_back(window);
  return windows;
}

// Records the application's answers to EVT_QUIT while it lives.  The test
// program's frame must outlive the test, so the platform is always told to keep
// it, whatever the application answered.
class QuitAnswers {
 public:
  QuitAnswers() {
    answers_.clear();
    Toolkit().applicationCallback = &Record;
  }
  ~QuitAnswers() { Toolkit().applicationCallback = &ApplicationCallback; }
  const std::vector<int32_t>& Answers() const { return answers_; }

 private:
  static int32_t Record(int16_t event, Window* window, int32_t p1, int32_t p2) {
    const int32_t result = ApplicationCallback(event, window, p1, p2);
    if (event != EVT_QUIT) return result;
    answers_.push_back(result);
    return 0;
  }
  static inline std::vector<int32_t> answers_;
};

using QuitTest = CameraWindowTest;

TEST_F(QuitTest, QuittingAsksAboutEveryUnsavedImageAndCancelKeepsEverything) {
  // Oldest first: an exposure (unsaved), File > New (unsaved), and an image
  // saved to a file, which needs no question.
  Window* page = ShowTab(3);
  ChooseComboItem(page, kMode, EXPOSURE_IMAGE);
  ChooseComboItem(page, kDark, DARK_NEVER);
  TypeItemText(page, kLength, "0.05");
  ClickItem(page, kStart);
  ASSERT_NE(camera->exposureWindow, nullptr);
  NewDocument();
  NewDocument();
  const std::string saved = WorkingFolder() + "/Saved.fit";
  ScriptSaveFile(saved.c_str(), 1);
  ASSERT_EQ(SaveDocument(FirstImageWindow()), 1);
  const std::vector<Window*> open = OpenImageWindows();
  ASSERT_EQ(open.size(), 3u);

  QuitAnswers quit;
  // No for "New Image", then Cancel for the exposure: nothing goes.
  ScriptAlert(ALERT_ANSWER_NO);
  ScriptAlert(ALERT_ANSWER_CANCEL);
  DispatchMenuCommand(MENU_FILE, kExit);
  EXPECT_EQ(CountPendingScripts(), 0);
  EXPECT_EQ(LastAlertText(), SaveChangesQuestion("New Exposure"));
  EXPECT_EQ(quit.Answers(), std::vector<int32_t>{0});
  EXPECT_EQ(OpenImageWindows(), open);
  EXPECT_EQ(GetConnectedCamera(), camera);

  // The close box, Yes for "New Image" and then Save As cancelled: the quit
  // stops there, without asking about the exposure.
  ScriptAlert(ALERT_ANSWER_OK);
  ScriptSaveFile(nullptr);
  Toolkit().frame->close();
  EXPECT_EQ(CountPendingScripts(), 0);
  EXPECT_EQ(LastAlertText(), SaveChangesQuestion("New Image"));
  EXPECT_EQ(quit.Answers(), (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(OpenImageWindows(), open);
  EXPECT_EQ(GetConnectedCamera(), camera);

  // Yes with a file named, then No for the exposure: the quit goes on.
  const std::string named = WorkingFolder() + "/Named.fit";
  ScriptAlert(ALERT_ANSWER_OK);
  ScriptSaveFile(named.c_str(), 1);
  ScriptAlert(ALERT_ANSWER_NO);
  DispatchMenuCommand(MENU_FILE, kExit);
  EXPECT_EQ(CountPendingScripts(), 0);
  EXPECT_EQ(quit.Answers(), (std::vector<int32_t>{0, 0, 1}));
  EXPECT_TRUE(std::filesystem::exists(named));
  EXPECT_EQ(FirstImageWindow(), nullptr);
  EXPECT_EQ(GetConnectedCamera(), nullptr);
  camera = nullptr;
}

}  // namespace
}  // namespace quillet
