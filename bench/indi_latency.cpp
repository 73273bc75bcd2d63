// How late an exposure's image is in hand through INDI, beside the
// demonstration camera: for 1-second exposures, the time from the moment the
// exposure is due (its start plus its length) to the moment its last line has
// been read through the Camera operations, polling as the idle loop does.
//
//   bench_indi_latency [count]     exposures per camera (default 5)
//
// The INDI camera is the CCD simulator on an INDI server this program starts on
// a free loopback port (indiserver and indi_simulator_ccd must be installed)
// and stops again.  The demonstration camera serves DemoImage.fit when it is
// found (run from the build folder) and simulates its download at 50,000 pixels
// a second, so its figure is mostly that simulated readout.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "base/ticks.h"
#include "camera/camera.h"
#include "camera/camera_tables.h"
#include "camera/exposure/exposure_steps.h"
#include "camera/drivers/indi/indi_camera.h"
#include "camera/drivers/indi/indi_settings.h"
#include "tests/camera/indi_test_server.h"

namespace {

using namespace quillet;
using Clock = std::chrono::steady_clock;

constexpr float kLengthSeconds = 1.0f;

int16_t RowOf(int16_t cameraId) {
  for (int16_t row = 1; row <= CountCameraTypes(); ++row)
    if (GetCameraType(row)->cameraId == cameraId) return row;
  return 0;
}

struct Latency {
  double arrivedMs = 0.0;  // due time to the frame ready to read
  double inHandMs = 0.0;   // due time to the last line read
};

// One exposure as the idle loop runs it; false when any step fails.
bool Expose(Camera* camera, Latency* latency) {
  SetCameraExposureLength(camera, kLengthSeconds);
  const Clock::time_point start = Clock::now();
  if (StartCameraExposure(camera, 0) != 1) return false;
  const Clock::time_point due = start + std::chrono::milliseconds(static_cast<int>(kLengthSeconds * 1000));
  while (!ExposureTimeIsUp(camera)) {
    if (camera->exposureState != EXPOSURE_EXPOSING) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (EndCameraExposure(camera) != 1) return false;
  const Clock::time_point arrived = Clock::now();
  std::vector<float> row(static_cast<std::size_t>(camera->width));
  for (int16_t line = 0; line < camera->height; ++line)
    if (ReadCameraLine(camera, 0, static_cast<int16_t>(camera->width - 1), row.data()) != 1) return false;
  const Clock::time_point inHand = Clock::now();
  EndCameraReadout(camera);
  latency->arrivedMs = std::chrono::duration<double, std::milli>(arrived - due).count();
  latency->inHandMs = std::chrono::duration<double, std::milli>(inHand - due).count();
  return true;
}

// The mean latency of `count` exposures of the camera in `row`; false on failure.
bool Measure(const char* name, int16_t row, int count, Latency* mean) {
  Camera* camera = OpenCamera(row, 1, 1);
  if (!camera) {
    std::fprintf(stderr, "%s: can't open the camera\n", name);
    return false;
  }
  *mean = {};
  bool ok = true;
  for (int k = 0; k < count && ok; ++k) {
    Latency latency;
    ok = Expose(camera, &latency);
    if (!ok) break;
    std::printf("  %-28s exposure %d: frame ready %7.1f ms, image in hand %7.1f ms after its due time (%d x %d)\n",
                name, k + 1, latency.arrivedMs, latency.inHandMs, camera->width, camera->height);
    mean->arrivedMs += latency.arrivedMs / count;
    mean->inHandMs += latency.inHandMs / count;
  }
  CloseCamera(camera);
  if (!ok) std::fprintf(stderr, "%s: an exposure failed\n", name);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  IndiTestServer server;
  if (!server.Start()) {
    std::fprintf(stderr, "%s\n", server.Error().c_str());
    return 1;
  }
  UseIndiSimulatorsOn(server.Port(), false);

  std::printf("1-second exposures, %d per camera:\n", count);
  Latency demo, indi;
  const bool measured = Measure("Demo Interface Only", RowOf(0), count, &demo) &&
                        Measure("INDI Camera (CCD Simulator)", RowOf(kIndiCameraId), count, &indi);
  server.Stop();
  if (!measured) return 1;
  std::printf("mean, due time to image in hand: demonstration %.1f ms, INDI %.1f ms (frame ready %.1f ms); "
              "INDI / demonstration = %.2f\n",
              demo.inHandMs, indi.inHandMs, indi.arrivedMs, demo.inHandMs > 0 ? indi.inHandMs / demo.inHandMs : 0.0);
  return 0;
}
