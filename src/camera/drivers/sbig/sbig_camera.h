// The CameraDriver of the vendor cameras (the ST-7, ST-8, ST-5C and ST-237 and the
// PixCel 255 and 237) and of their filter devices (the CFW-6A and CFW-8 wheels,
// the PixCel vane and colour filter).  Every command becomes records for the
// driver library's `ParDrvCommand` entry point (sbig_library.h, sbig_records.h).
//
// Invariants:
// - The library is opened and linked at CAM_OPEN and closed at CAM_CLOSE; the
//   390-byte CCD information record is the Camera's driver data in between.  A
//   CAM_OPEN that fails releases what it acquired, in reverse order.
// - The tracking cameras (ids 6 and 8) address CCD 1 in every CCD command,
//   including the end of the readout after an abort; every other camera CCD 0.
// - Only readout modes the record really holds (at most 20) and whose code is 0
//   to 2 are offered.
// - Waits (an exposure started with the wait flag, a filter move) go through
//   SbigTiming; a filter that doesn't arrive within its timeout ends the wait
//   with a message instead of hanging the program.
#pragma once

#include <cstdint>

namespace quillet {

struct Camera;

int16_t SbigCameraDriver(int16_t command, Camera* camera);

// The clock the driver's waits use.  `pause` blocks for about the milliseconds
// given; between polls of a moving filter the user interface's pending input is
// handled as well.
struct SbigTiming {
  uint32_t (*now)();
  void (*pause)(uint32_t milliseconds);
  uint32_t filterTimeoutMs;
};

constexpr uint32_t kFilterTimeoutMs = 30000;
constexpr const char* kFilterTimeoutMessage =
    "The filter did not reach its position within 30 seconds; check the filter's cable and power.";

// Replaces the clock (the tests' is simulated); null restores the system's tick
// count, a real sleep and the 30-second filter timeout.
void SetSbigTiming(const SbigTiming* timing);

}  // namespace quillet
