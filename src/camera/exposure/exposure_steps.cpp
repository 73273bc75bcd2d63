// The user-interface-free steps of an exposure sequence (see exposure_steps.h).
#include "camera/exposure/exposure_steps.h"

#include "camera/camera.h"
#include "camera/exposure/exposure_list.h"
#include "image/fits_image.h"
#include "resources/string_table.h"

namespace quillet {

bool PrepareDarkFrame(Camera* camera, int16_t width, int16_t height) {
  FITSImage* dark = camera->darkFrame;
  if (dark && dark->naxis1 == width && dark->naxis2 == height) return true;
  if (dark) FreeFITSImage(dark);
  camera->darkFrame = CreateFITSImage(16, 3, width, height, 1, 0.0, 1.0);
  return camera->darkFrame != nullptr;
}

int ShutterRequestFor(Camera* camera, const ExposureItem* item) {
  if (CameraHasShutter(camera) || item->lightFrame == camera->lightFrame) return 0;
  return item->lightFrame ? STR_UNCOVER_CAMERA : STR_COVER_CAMERA;
}

int16_t StartExposureItem(Camera* camera, const ExposureItem* item, bool* timedByDriver) {
  camera->exposureLength = item->exposureLength;
  camera->lightFrame = item->lightFrame;
  SetCameraReadoutMode(camera, item->readoutModeIndex);
  camera->exposureCounter = static_cast<int16_t>(camera->exposureCounter + 1);
  *timedByDriver = camera->exposureLength < kShortExposureSeconds;
  return StartCameraExposure(camera, *timedByDriver ? 1 : 0);
}

bool ExposureTimeIsUp(Camera* camera) {
  double elapsed = 0.0;
  if (GetCameraExposureState(camera, &elapsed, nullptr) != EXPOSURE_EXPOSING) return false;
  switch (GetCameraFrameStatus(camera)) {
    case FRAME_ON_ITS_WAY: return false;
    case FRAME_ENDED: return true;
    default: return elapsed >= camera->exposureLength;
  }
}

ExposureItem* AdvanceExposureList(Camera* camera) {
  ExposureItem* next = camera->currentExposureItem ? camera->currentExposureItem->next : nullptr;
  camera->currentExposureItem = next;
  if (!next && camera->exposureMode == EXPOSURE_FOCUS) {
    PlanExposureList(camera);
    next = camera->currentExposureItem;
  }
  return next;
}

void EndExposureSequence(Camera* camera) {
  if (camera->exposureState == EXPOSURE_EXPOSING) AbortCameraExposure(camera);
  if (camera->exposureState == EXPOSURE_DOWNLOADING) EndCameraReadout(camera);
  FreeExposureList(camera);
  camera->exposureCounter = 0;
}

}  // namespace quillet
