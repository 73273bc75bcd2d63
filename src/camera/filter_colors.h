// Which filter position holds which colour, for exposures that need a colour
// (the planes of a colour image, dark frames) and for texts that name a filter.
//
// A filter device says what each of its positions is through CAM_FILTER_NAME's
// colour code, so the answer comes from the device, not from fixed numbers: a
// wheel whose slots are Red, Green, Blue, H_Alpha, SII has its red filter at
// position 1.  Without a filter device, positions keep their fixed meanings
// (2 dark, 3 red, 4 green, 5 blue); moving such a "filter" fails and the
// exposure is taken where the filter stands.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillet {

struct Camera;

// The first position whose colour is `colorCode`; 0 when the device has none
// (a position of 0 means "leave the filter where it is").
int16_t FindFilterForColor(Camera* camera, int16_t colorCode);

// The colour code of `position`: what the device says, or the fixed meaning of
// the number when the camera has no filter device.
int16_t FilterColorAt(Camera* camera, int16_t position);

// True when a colour image can be taken: the device has red, green and blue
// positions, or the camera has no filter device at all.
bool CanTakeColorImage(Camera* camera);

// The word that names the filter at `position` in status texts: "dark", "red",
// "green" or "blue" for those colours, "clear" for a position named Clear or
// None or not named at all, and otherwise the position's own name (such as
// "H_Alpha" or "Luminance").
void DescribeFilter(Camera* camera, int16_t position, char* word, std::size_t capacity);

}  // namespace quillet
