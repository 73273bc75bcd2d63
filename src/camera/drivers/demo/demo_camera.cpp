// The demonstration camera driver (see demo_camera.h).
#include "camera/drivers/demo/demo_camera.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/data_files.h"
#include "base/file_paths.h"
#include "base/random_numbers.h"
#include "base/ticks.h"
#include "camera/camera.h"
#include "camera/camera_user_interface.h"
#include "camera/simulators/sky/star_field.h"
#include "image/fits_file.h"
#include "image/fits_image.h"

namespace quillet {

namespace {

constexpr int16_t kDefaultWidth = 320;
constexpr int16_t kDefaultHeight = 240;
constexpr float kRoomTemperature = 20.0f;
constexpr int16_t kReadoutModeCount = 2;
constexpr uint32_t kPixelsPerMillisecond = 50;

const char* const kFilterNames[] = {"Clear", "Dark", "Red", "Green", "Blue"};
const char* const kAntibloomNames[] = {"Off", "Low", "Medium", "High"};

// The sensor's own signal, which a dark frame (shutter closed) reads: a bias
// pedestal, read noise, and dark current building up with the exposure length.
// The noise of each pixel comes from a fixed seed and the pixel's place, so every
// dark frame of a given length is the same.
constexpr double kReadNoiseCounts = 9.0;
constexpr double kDarkCountsPerSecond = 0.5;
constexpr uint64_t kDarkNoiseSeed = 0x5155494C4C4554ull;

// Module-wide like the one camera it simulates: the image row the next line comes from.
int16_t gDemoLineCounter = 0;
// The bias pedestal: the picture's smallest sample, the level its darkest pixels
// sit on however little light reaches them.  Set when a picture is read.
float gDemoPedestal = 0.0f;

FITSImage* DemoImage(const Camera* camera) { return static_cast<FITSImage*>(camera->driverData); }

// NaNs are passed over (a picture of nothing else gives NaN, read as 0).
float SmallestSample(const FITSImage* image) {
  if (image->naxis3 < 1) return 0.0f;
  float smallest = image->data[0][0][0];
  for (int32_t r = 0; r < image->naxis2; ++r)
    for (int32_t c = 0; c < image->naxis1; ++c) smallest = std::fmin(smallest, image->data[0][r][c]);
  return smallest;
}

// The converter delivers nothing below 0 or above 65535.
float DarkSample(const Camera* camera, int row, int column) {
  RandomNumbers random{kDarkNoiseSeed ^ (static_cast<uint64_t>(row) << 32 | static_cast<uint32_t>(column))};
  const double signal =
      gDemoPedestal + kReadNoiseCounts * random.Normal() + kDarkCountsPerSecond * camera->exposureLength;
  return static_cast<float>(std::clamp(signal, 0.0, 65535.0));
}

}  // namespace

namespace {

FITSImage* ReadDemoImage(const char* path) {
  std::FILE* file = OpenFileStream(path, "rb");
  if (!file) return nullptr;
  FITSImage* image = ReadFITSFile(file);
  std::fclose(file);
  if (image && (image->naxis1 < 1 || image->naxis2 < 1 || image->naxis3 < 1)) {
    FreeFITSImage(image);
    image = nullptr;
  }
  return image;
}

FITSImage* StarFieldImage() {
  FITSImage* image = CreateFITSImage(16, 2, kStarFieldColumns, kStarFieldRows, 1, 32768.0, 1.0);
  if (!image) return nullptr;
  const std::vector<float> samples = RenderStarField();
  for (int r = 0; r < kStarFieldRows; ++r)
    std::copy_n(&samples[static_cast<std::size_t>(r) * kStarFieldColumns], kStarFieldColumns, image->data[0][r]);
  return image;
}

}  // namespace

FITSImage* LoadDemoSky() {
  char path[4096];
  char notice[4096 + 64];
  FITSImage* image = FindDataFile(kDemoImageFileName, path, sizeof path) ? ReadDemoImage(path) : nullptr;
  if (image) {
    std::snprintf(notice, sizeof notice, "Simulated sky: %s", path);
  } else {
    image = StarFieldImage();
    std::snprintf(notice, sizeof notice, "Simulated sky: the built-in star field (no readable %s found)",
                  kDemoImageFileName);
  }
  if (image) ReportCameraNotice(notice);
  return image;
}

namespace {

int16_t OpenDemoCamera(Camera* camera) {
  camera->regulationOn = 0;
  camera->coolerPower = 0.0f;
  camera->setpoint = 0.0f;
  camera->imagerTemperature = kRoomTemperature;
  camera->ambientTemperature = kRoomTemperature;
  camera->filterPosition = 1;
  camera->antibloomIndex = 1;
  camera->readoutModeIndex = 1;
  camera->lightFrame = 1;
  camera->width = kDefaultWidth;
  camera->height = kDefaultHeight;
  camera->driverData = nullptr;
  // Only memory running out leaves no sky; the camera then delivers black frames.
  if (FITSImage* image = LoadDemoSky()) {
    gDemoPedestal = SmallestSample(image);
    camera->width = static_cast<int16_t>(image->naxis1);
    camera->height = static_cast<int16_t>(image->naxis2);
    camera->driverData = image;
  }
  return 1;
}

int16_t DescribeReadoutMode(Camera* camera) {
  const int16_t index = camera->readoutModeIndex;
  if (index < 1 || index > kReadoutModeCount) return 0;
  const FITSImage* image = DemoImage(camera);
  const int32_t width = image ? image->naxis1 : kDefaultWidth;
  const int32_t height = image ? image->naxis2 : kDefaultHeight;
  camera->width = static_cast<int16_t>(width / index);
  camera->height = static_cast<int16_t>(height / index);
  std::snprintf(camera->name, sizeof camera->name, "%hd x %hd", camera->width, camera->height);
  return 1;
}

int16_t ReadDemoLine(Camera* camera) {
  WaitTicks(DemoLineWaitMilliseconds(camera->pixelCount));
  const FITSImage* image = DemoImage(camera);
  const int row = gDemoLineCounter;
  const bool rowInImage = image && image->naxis3 > 0 && row >= 0 && row < image->naxis2;
  const float* samples = rowInImage ? image->data[0][row] : nullptr;
  for (int k = 0; k < camera->pixelCount; ++k) {
    const int column = camera->firstColumn + k;
    const bool inImage = samples && column >= 0 && column < image->naxis1;
    if (!inImage)
      camera->lineBuffer[k] = 0;
    else
      camera->lineBuffer[k] = CameraSampleValue(camera->lightFrame ? samples[column] : DarkSample(camera, row, column));
  }
  gDemoLineCounter = static_cast<int16_t>(gDemoLineCounter < INT16_MAX ? gDemoLineCounter + 1
                                                                      : INT16_MAX);
  return 1;
}

}  // namespace

uint32_t DemoLineWaitMilliseconds(int16_t pixelCount) {
  const uint32_t wait = pixelCount > 0 ? static_cast<uint32_t>(pixelCount) / kPixelsPerMillisecond : 0;
  return wait > 0 ? wait : 1;
}

int16_t DemoCameraDriver(int16_t command, Camera* camera) {
  switch (command) {
    case CAM_OPEN:
      return OpenDemoCamera(camera);
    case CAM_CLOSE:
      FreeFITSImage(DemoImage(camera));
      camera->driverData = nullptr;
      return 1;
    case CAM_SET_REGULATION:
      camera->coolerPower = camera->regulationOn ? 1.0f : 0.0f;
      camera->imagerTemperature = camera->regulationOn ? camera->setpoint : camera->ambientTemperature;
      return 1;
    case CAM_QUERY_TEMPERATURE:  // the fields already hold the simulated values
    case CAM_SET_FILTER:         // the position stays as last set
    case CAM_QUERY_FILTER:
    case CAM_START_EXPOSURE:
    case CAM_ABORT_EXPOSURE:
    case CAM_END_READOUT:
      return 1;
    case CAM_END_EXPOSURE:
      gDemoLineCounter = 0;
      return 1;
    case CAM_SKIP_LINES: {
      const int next = gDemoLineCounter + camera->lineCount;
      gDemoLineCounter = static_cast<int16_t>(std::clamp(next, 0, INT16_MAX));
      return 1;
    }
    case CAM_READ_LINE:
      return ReadDemoLine(camera);
    case CAM_QUERY_SHUTTER:
      camera->shutterKind = 0;
      return 1;
    case CAM_FILTER_NAME:
      if (!CopyCameraListName(camera, kFilterNames, 5, camera->filterPosition)) return 0;
      camera->filterColorCode = camera->filterPosition;
      return 1;
    case CAM_QUERY_REGULATION:
      camera->regulationAvailable = 1;
      return 1;
    case CAM_READOUT_MODE:
      return DescribeReadoutMode(camera);
    case CAM_ANTIBLOOM_NAME:
      return CopyCameraListName(camera, kAntibloomNames, 4, camera->antibloomIndex);
    default:
      return 0;
  }
}

}  // namespace quillet
