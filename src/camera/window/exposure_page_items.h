// Item numbers of the Exposure page (dialog template 203), shared by the page
// itself, the exposure sequence that drives its status and Start/Stop button, and
// the demonstration that clicks it.  They must match the template's items.
#pragma once

#include <cstdint>

namespace quillet {

constexpr int16_t kExposureStartItem = 3;  // "Start" / "Stop"
constexpr int16_t kExposureModeItem = 5;
constexpr int16_t kExposureDarkItem = 7;
constexpr int16_t kExposureReadoutItem = 9;
constexpr int16_t kExposureAntibloomItem = 11;
constexpr int16_t kExposureFilterItem = 13;
constexpr int16_t kExposureFilterColorItem = 14;
constexpr int16_t kExposureLengthTrackbar = 16;
constexpr int16_t kExposureLengthItem = 17;
constexpr int16_t kExposureStatusItem = 19;
constexpr int16_t kExposureProgressItem = 20;
constexpr int16_t kExposureNewWindowItem = 21;  // "Open each new exposure in a new window"

}  // namespace quillet
