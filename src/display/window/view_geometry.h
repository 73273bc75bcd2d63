// The arithmetic of an image window's view along one axis: converting between
// window pixels and image pixels or real image coordinates at a power-of-two
// magnification around a centre, and the window size that shows a whole axis.
//
// Pure functions, the same for columns (x) and rows (y).  f = 2^|m|; the centre
// of the image area is `areaCentre`; integer divisions truncate toward zero, so
// at reductions (m < 0) one window pixel stands for f image pixels and the view
// moves in steps of f.  At 100 % and above, pixel c is centred on real point c.
#pragma once

#include <cstdint>

namespace quillet {

// 2^|m|.
int32_t MagnificationFactor(int16_t magnification);
// Window coordinate of the top-left edge of image pixel `pixel`.
int32_t ImageToWindowAxis(int16_t magnification, int32_t centre, int32_t areaCentre, int32_t pixel);
// Image pixel under window coordinate `window`.
int32_t WindowToImageAxis(int16_t magnification, int32_t centre, int32_t areaCentre, int32_t window);
// Window coordinate of real image coordinate `value`, truncated.
int32_t RealImageToWindowAxis(int16_t magnification, int32_t centre, int32_t areaCentre, double value);
// Real image coordinate of window coordinate `window`.
double WindowToRealImageAxis(int16_t magnification, int32_t centre, int32_t areaCentre, int32_t window);
// Window pixels that `pixels` image pixels take at the magnification (reductions
// round down).
int32_t ZoomedLength(int16_t magnification, int32_t pixels);
// How far the view moves, in image pixels, for a page (`areaLength` window pixels)
// or line step; negative backward.
int32_t PageScrollAmount(int16_t magnification, int32_t areaLength, bool forward);
int32_t LineScrollAmount(int16_t magnification, bool forward);
// Window pixels the picture moves when the centre moves by `delta` image pixels.
int32_t ScrollDistance(int16_t magnification, int32_t delta);

}  // namespace quillet
