// The INDI camera through the Camera Control window: chosen and connected on the
// Setup page, exposed from the Exposure page, against the INDI simulators on a
// server each test starts (or, for the connection failure, on none).
#include <gtest/gtest.h>

#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/ticks.h"
#include "camera/camera_tables.h"
#include "camera/drivers/indi/indi_camera.h"
#include "camera/drivers/indi/indi_settings.h"
#include "camera/window/camera_control_window.h"
#include "camera_window_support.h"
#include "display/window/image_window.h"
#include "image/image.h"
#include "indi_test_server.h"
#include "toolkit/dialogs.h"
#include "toolkit/test_harness.h"

namespace quillet {
namespace {

constexpr int16_t kConnect = 3, kCameraType = 5, kFilterType = 7, kPort = 9, kIndiServer = 10, kIndiSummary = 11;
constexpr int16_t kStart = 3, kLength = 17;

int16_t IndiRow() {
  for (int16_t row = 1; row <= CountCameraTypes(); ++row)
    if (GetCameraType(row)->cameraId == kIndiCameraId) return row;
  return 0;
}

// Starts from the demonstration camera the fixture connects, and leaves the
// Setup page's remembered choices on it for the tests that follow.
class IndiCameraWindowTest : public CameraWindowTest {
 protected:
  void SetUp() override {
    CameraWindowTest::SetUp();
    DisconnectCamera();
    camera = nullptr;
  }
  void TearDown() override {
    DisconnectCamera();
    Window* setup = ShowTab(1);
    ChooseComboItem(setup, kCameraType, 1);
    ChooseComboItem(setup, kFilterType, 1);
    server.Stop();
    CameraWindowTest::TearDown();
  }
  // Connects the INDI camera from the Setup page; the connected camera.
  Camera* ConnectIndi() {
    Window* setup = ShowTab(1);
    ChooseComboItem(setup, kCameraType, IndiRow());
    ChooseComboItem(setup, kFilterType, 1);
    ClickItem(setup, kConnect);
    return GetConnectedCamera();
  }
  IndiTestServer server;
};

std::string ItemText(Window* page, int16_t item) {
  char text[256];
  return GetItemText(page, item, text);
}

// The INDI camera has no port: the page hides the port list and offers its
// server and devices instead.
TEST_F(IndiCameraWindowTest, ChoosingTheIndiCameraOffersItsServerInsteadOfAPort) {
  UseIndiSimulatorsOn(7777, false);
  Window* setup = ShowTab(1);
  EXPECT_TRUE(IsItemEnabled(setup, kPort));
  EXPECT_FALSE(IsItemEnabled(setup, kIndiServer));
  EXPECT_EQ(ItemText(setup, kIndiSummary), "");
  EXPECT_TRUE(reinterpret_cast<QWidget*>(GetItemControl(setup, kPort))->isVisible());
  ChooseComboItem(setup, kCameraType, IndiRow());
  EXPECT_FALSE(IsItemEnabled(setup, kPort));
  EXPECT_FALSE(reinterpret_cast<QWidget*>(GetItemControl(setup, kPort))->isVisible()) << "no port for INDI";
  EXPECT_TRUE(IsItemEnabled(setup, kIndiServer));
  EXPECT_EQ(ItemText(setup, kIndiSummary), "Server 127.0.0.1:7777; CCD: CCD Simulator.");
}

// Find Devices lists what the server offers; OK keeps the choice for this run
// and writes it to the settings file for the next.
TEST_F(IndiCameraWindowTest, TheServerDialogListsTheServersDevicesAndKeepsTheChoice) {
  ASSERT_TRUE(server.Start()) << server.Error();
  setenv("XDG_CONFIG_HOME", server.Folder().c_str(), 1);
  UseIndiSimulatorsOn(1, false);
  Window* setup = ShowTab(1);
  ChooseComboItem(setup, kCameraType, IndiRow());
  ChooseComboItem(setup, kFilterType, 6);  // INDI Filter Wheel
  std::vector<std::string> offered;
  ScriptDialog([this, &offered](Window* dialog) {
    TypeItemText(dialog, 4, ("127.0.0.1:" + std::to_string(server.Port())).c_str());
    ClickItem(dialog, 5);  // Find Devices
    SetItemValue(dialog, 7, 2);  // the first CCD listed
    // The CCD simulator has a wheel of its own: pick the wheel by its name.
    for (int16_t entry = 2; entry <= 3 && ItemText(dialog, 9) != kSimulatedWheel; ++entry)
      SetItemValue(dialog, 9, entry);
    offered.push_back(ItemText(dialog, 10));
    ClickItem(dialog, 1);
  });
  ClickItem(setup, kIndiServer);
  ASSERT_FALSE(offered.empty());
  EXPECT_EQ(offered.back().rfind("The server offers 1 camera(s) and ", 0), 0u) << offered.back();
  EXPECT_EQ(GetIndiSettings().port, server.Port());
  EXPECT_EQ(GetIndiSettings().ccdDevice, kSimulatedCcd);
  EXPECT_EQ(GetIndiSettings().wheelDevice, kSimulatedWheel);
  EXPECT_EQ(ItemText(setup, kIndiSummary), "Server 127.0.0.1:" + std::to_string(server.Port()) +
                                               "; CCD: CCD Simulator; wheel: Filter Simulator.");
  SetIndiSettings(IndiSettings{});
  ASSERT_TRUE(LoadIndiSettings(IndiSettingsPath()));
  EXPECT_EQ(GetIndiSettings().wheelDevice, kSimulatedWheel);
  unsetenv("XDG_CONFIG_HOME");
}

TEST_F(IndiCameraWindowTest, WithoutAServerTheSetupPageCantConnectWithinFiveSeconds) {
  const int port = FreeLoopbackPort();
  UseIndiSimulatorsOn(port, false);
  ScriptAlert(ALERT_ANSWER_OK);
  const uint32_t start = GetTickCount();
  EXPECT_EQ(ConnectIndi(), nullptr);
  EXPECT_LT(GetTickCount() - start, 5000u);
  EXPECT_EQ(std::string(LastAlertText()), "Can't open camera connection!\n\nThe INDI server at 127.0.0.1:" +
                                               std::to_string(port) +
                                               " is not answering: is indiserver running there?");
}

TEST_F(IndiCameraWindowTest, ACameraTheServerLacksIsNamedWithTheCamerasItOffers) {
  ASSERT_TRUE(server.Start()) << server.Error();
  UseIndiSimulatorsOn(server.Port(), false);
  IndiSettings settings = GetIndiSettings();
  settings.ccdDevice = "No Such CCD";
  SetIndiSettings(settings);
  ScriptAlert(ALERT_ANSWER_OK);
  EXPECT_EQ(ConnectIndi(), nullptr);
  EXPECT_NE(std::string(LastAlertText()).find("has no camera \"No Such CCD\"; it offers CCD Simulator"),
            std::string::npos)
      << LastAlertText();
}

TEST_F(IndiCameraWindowTest, AnExposureFillsTheWindowAndAServerThatDiesEndsTheNextWithAMessage) {
  ASSERT_TRUE(server.Start()) << server.Error();
  UseIndiSimulatorsOn(server.Port(), false);
  camera = ConnectIndi();
  ASSERT_NE(camera, nullptr);

  Window* page = ShowTab(3);
  TypeItemText(page, kLength, "1");
  ClickItem(page, kStart);
  RunUntilIdle(camera);
  ASSERT_NE(camera->exposureWindow, nullptr);
  EXPECT_TRUE(IsWindowShown(camera->exposureWindow));
  const Image* image = GetImageWindowImage(camera->exposureWindow);
  EXPECT_EQ(GetImageWidth(image), 1280);
  EXPECT_EQ(GetImageHeight(image), 1024);
  float brightest = 0.0f;
  for (int row = 0; row < 1024; row += 8)
    for (int column = 0; column < 1280; column += 8) brightest = std::max(brightest, GetImageSample(image, 0, row, column));
  EXPECT_GT(brightest, 0.0f);  // the simulated sky, not a black frame

  TypeItemText(page, kLength, "30");
  ScriptDialog([](Window* dialog) { ClickItem(dialog, 4); });  // Discard the frame on show
  ClickItem(page, kStart);
  EXPECT_TRUE(RunIdleTurnsUntil([this] { return camera->exposureState == EXPOSURE_EXPOSING; }));
  const uint32_t killed = GetTickCount();
  server.Stop();
  ScriptAlert(ALERT_ANSWER_OK);
  RunUntilIdle(camera);
  EXPECT_LT(GetTickCount() - killed, 30000u) << "the sequence waited out the exposure's length";
  EXPECT_STREQ(LastAlertText(), "Can't download image from camera!");
  EXPECT_EQ(camera->exposureState, EXPOSURE_IDLE);
}

}  // namespace
}  // namespace quillet
