// Whether an image's samples can be written in its FITS data type without any of
// them changing, and the two ways of making them fit: 32-bit (or 64-bit)
// floating point, or clamping and rounding to the integer type.
//
// A sample fits when the value the file will hold reads back as that very
// sample: integer types hold whole steps of BSCALE from BZERO within the type's
// range, so fractions of a step and values beyond the range don't fit.  NaN fits
// an integer type through BLANK: the header's own, or one chosen among the
// type's extreme values that no sample uses.  Floating-point types hold every
// sample.
#pragma once

#include <cstdint>

#include "image/fits_image.h"

namespace quillet {

struct FITSTypeFit {
  bool fits;        // every sample reads back unchanged
  bool needsBlank;  // NaN samples, and the header has no BLANK: `blank` is the one to add
  int64_t blank;
};

// Checks every sample against the image's BITPIX, BZERO, BSCALE and BLANK.
FITSTypeFit CheckFITSTypeFit(const FITSImage* image);

// Adds the BLANK card that CheckFITSTypeFit chose, when it needs one.  False when
// the header can't grow.
bool AddChosenBlank(FITSImage* image, const FITSTypeFit& fit);

// Switches the image to a floating-point type (-32 or -64): BITPIX rewritten,
// BZERO, BSCALE and BLANK cards removed.  The samples stay as they are.
bool ConvertFITSToFloat(FITSImage* image, int32_t bitpix);

// Switches the image to the integer type `bitpix` (8, 16, 32, 64), keeping its
// BZERO and BSCALE, and sets every sample to the value the file will hold: the
// nearest step, clamped to the type's range (NaN stays NaN through BLANK).  False
// when memory runs out; the image is then unchanged.
bool ClampFITSToInteger(FITSImage* image, int32_t bitpix);

// Makes the image writable without a silent change, for programs without a user
// to ask: with `bitpix` 0 the image keeps its type when every sample fits (adding
// BLANK where needed) and becomes BITPIX -32 otherwise; a nonzero `bitpix` asks
// for that type, clamping and rounding.  *changedType (when given) tells whether
// the type was changed because the samples did not fit.  False when memory runs
// out or `bitpix` is not a FITS sample type.
bool FitFITSTypeForWriting(FITSImage* image, int32_t bitpix, bool* changedType);

}  // namespace quillet
