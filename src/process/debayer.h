// Debayering: a one-shot-colour camera's raw frame, one sample of one colour per
// pixel, made into an RGB image by estimating each pixel's two missing colours.
//
// Invariants:
// - Bilinear: a missing colour is the mean of the nearest samples of that colour
//   (the two beside or above and below, or the four around or diagonal), as
//   OpenCV's cvtColor Bayer conversions give it; the outermost rows and columns
//   repeat their inner neighbours' results, as OpenCV's do.
// - VNG (variable number of gradients): at each pixel, eight directional
//   gradients are summed from same-colour differences in the 5 x 5 window; the
//   directions whose gradient is at most 1.5 x the least + 0.5 x (the greatest -
//   the least) are smooth enough to take part.  In each such direction every
//   colour is estimated by its samples nearest to the neighbouring pixel in that
//   direction, and a missing colour is the pixel's own sample plus the mean,
//   over those directions, of the missing colour's estimate minus the own
//   colour's: colour differences vary slowly, so the estimate follows edges
//   instead of blurring across them.  Pixels within two of the border are done
//   bilinearly.
// - A pixel's own colour is its sample unchanged; arithmetic is in double,
//   rounded once.  Frames narrower or lower than 3 pixels are not debayered.
// - No user-interface dependency; rows are independent and split between threads.
#pragma once

#include <cstdint>

#include "image/fits_image.h"
#include "process/bayer_pattern.h"

namespace quillet {

enum DebayerMethod : int16_t {
  DEBAYER_BILINEAR = 1,
  DEBAYER_VNG = 2,
};

constexpr int32_t kMinDebayerSize = 3;

// "bilinear" or "vng" → the method, or 0.
DebayerMethod FindDebayerMethod(const char* name);
const char* DebayerMethodName(DebayerMethod method);

// Plane 0 of `raw` into the three planes of `rgb` (of raw's size).  False, with
// nothing written, when the frame is smaller than kMinDebayerSize either way or
// the pattern is BAYER_NONE.
bool DebayerSamples(const FITSImage* raw, BayerPattern pattern, DebayerMethod method, FITSImage* rgb);

// A new RGB BITPIX -32 frame with the raw frame's cards, no longer saying
// BAYERPAT, XBAYROFF or YBAYROFF, and a HISTORY line; nullptr when the frame
// can't be debayered or memory runs out.
FITSImage* DebayerFrame(const FITSImage* raw, BayerPattern pattern, DebayerMethod method);

}  // namespace quillet
