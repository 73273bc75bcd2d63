// RGB kernels: building a colour sample set from three monochrome ones, taking
// one plane out, and weighting the planes.
//
// Invariants: copies are exact; a weighted sample is the double product of the
// sample and its plane's weight rounded to a 32-bit float.
#pragma once

#include "image/fits_image.h"

namespace quillet {

// Plane 0 of red, green and blue into planes 0, 1 and 2 of `target` (all the
// same size; one source may be given more than once).
void CombineRGBSamples(const FITSImage* red, const FITSImage* green, const FITSImage* blue, FITSImage* target);
// Plane `plane` of `source` into plane 0 of `target` of the same size.
void CopyPlaneSamples(const FITSImage* source, int32_t plane, FITSImage* target);
// Plane p times weights[p mod 3].
void BalanceSamples(FITSImage* image, const double weights[3]);

}  // namespace quillet
