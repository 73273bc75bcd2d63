// Checking and making samples fit a FITS data type (see fits_type_fit.h).
//
// The check writes each row as the file would hold it and reads it back with the
// same conversions the reader uses, so "fits" means exactly "a file written now
// reads back to these samples".
#include "image/fits_type_fit.h"

#include <cmath>
#include <limits>

#include "base/memory.h"
#include "image/fits_samples.h"

namespace quillet {
namespace {

bool IsIntegerType(int32_t bitpix) { return bitpix == 8 || bitpix == 16 || bitpix == 32 || bitpix == 64; }

// The smallest and largest value of an integer type.
void TypeRange(int32_t bitpix, int64_t* lowest, int64_t* highest) {
  switch (bitpix) {
    case 8: *lowest = 0, *highest = 255; break;
    case 16: *lowest = INT16_MIN, *highest = INT16_MAX; break;
    case 32: *lowest = INT32_MIN, *highest = INT32_MAX; break;
    default: *lowest = INT64_MIN, *highest = INT64_MAX; break;
  }
}

// The sample that the file value `value` of the image's type reads as.
float SampleOfFileValue(const FITSImage* image, int64_t value) {
  const int width = static_cast<int>(FITSElementBytes(image->bitpix));
  unsigned char bytes[8];
  for (int k = 0; k < width; ++k) bytes[k] = static_cast<unsigned char>(static_cast<uint64_t>(value) >> (8 * (width - 1 - k)));
  float sample = 0.0f;
  DecodeSampleRow(bytes, image->bitpix, image->bzero, image->bscale, &sample, 1);
  return sample;
}

// Rewrites (or adds) the BITPIX card.
bool SetBitpixCard(FITSImage* image, int32_t bitpix) {
  int32_t index = 0;
  if (!FindFITSCard(image->header, "BITPIX  ", &index)) index = PrepareFITSKeywordCard(&image->header, "BITPIX");
  if (index < 0 || !PutIntegerCard(&image->header, index, "BITPIX", bitpix)) return false;
  image->bitpix = bitpix;
  return true;
}

// Replaces every sample by what the file will hold for it; NaN stays NaN.
bool RoundTripSamples(FITSImage* image) {
  const int32_t columns = image->naxis1;
  unsigned char* bytes = AllocateElements<unsigned char>(static_cast<std::size_t>(FITSElementBytes(image->bitpix)) * columns);
  float* back = AllocateElements<float>(static_cast<std::size_t>(columns));
  const bool ok = bytes && back;
  for (int32_t p = 0; ok && p < image->naxis3; ++p)
    for (int32_t r = 0; r < image->naxis2; ++r) {
      float* row = image->data[p][r];
      EncodeSampleRow(row, image->bitpix, image->bzero, image->bscale, 0, bytes, columns);
      DecodeSampleRow(bytes, image->bitpix, image->bzero, image->bscale, back, columns);
      for (int32_t c = 0; c < columns; ++c)
        if (!std::isnan(row[c])) row[c] = back[c];
    }
  FreeMemory(bytes);
  FreeMemory(back);
  return ok;
}

}  // namespace

FITSTypeFit CheckFITSTypeFit(const FITSImage* image) {
  FITSTypeFit fit{true, false, 0};
  if (!IsIntegerType(image->bitpix) || !image->data) return fit;
  int64_t lowest = 0, highest = 0;
  TypeRange(image->bitpix, &lowest, &highest);
  const float lowestSample = SampleOfFileValue(image, lowest), highestSample = SampleOfFileValue(image, highest);
  const bool blankInRange = image->hasBlank && image->blank >= lowest && image->blank <= highest;
  const float blankSample = blankInRange ? SampleOfFileValue(image, image->blank) : 0.0f;
  const int32_t columns = image->naxis1;
  unsigned char* bytes = AllocateElements<unsigned char>(static_cast<std::size_t>(FITSElementBytes(image->bitpix)) * columns);
  float* back = AllocateElements<float>(static_cast<std::size_t>(columns));
  // Without the memory to check, the samples are taken not to fit: the safe answer.
  fit.fits = bytes && back;
  bool undefined = false, usesLowest = false, usesHighest = false;
  for (int32_t p = 0; fit.fits && p < image->naxis3; ++p)
    for (int32_t r = 0; fit.fits && r < image->naxis2; ++r) {
      const float* row = image->data[p][r];
      EncodeSampleRow(row, image->bitpix, image->bzero, image->bscale, 0, bytes, columns);
      DecodeSampleRow(bytes, image->bitpix, image->bzero, image->bscale, back, columns);
      for (int32_t c = 0; c < columns; ++c) {
        const float sample = row[c];
        if (std::isnan(sample)) {
          undefined = true;
          continue;
        }
        // A sample that reads back as another, or as BLANK's undefined value, does not fit.
        if (back[c] != sample || (blankInRange && sample == blankSample)) fit.fits = false;
        usesLowest |= sample == lowestSample;
        usesHighest |= sample == highestSample;
      }
    }
  FreeMemory(bytes);
  FreeMemory(back);
  if (fit.fits && undefined && !image->hasBlank) {
    fit.needsBlank = true;
    if (!usesLowest) fit.blank = lowest;
    else if (!usesHighest) fit.blank = highest;
    else fit.fits = fit.needsBlank = false;  // every candidate is a real value
  }
  if (fit.fits && undefined && image->hasBlank && !blankInRange) fit.fits = false;
  return fit;
}

bool AddChosenBlank(FITSImage* image, const FITSTypeFit& fit) {
  if (!fit.needsBlank) return true;
  const int32_t index = PrepareFITSKeywordCard(&image->header, "BLANK");
  if (index < 0 || !PutLongIntegerCard(&image->header, index, "BLANK", fit.blank)) return false;
  image->hasBlank = 1;
  image->blank = fit.blank;
  return true;
}

bool ConvertFITSToFloat(FITSImage* image, int32_t bitpix) {
  if (!SetBitpixCard(image, bitpix)) return false;
  RemoveFITSKeyword(image->header, "BZERO");
  RemoveFITSKeyword(image->header, "BSCALE");
  RemoveFITSKeyword(image->header, "BLANK");
  image->bzero = 0.0;
  image->bscale = 1.0;
  image->hasBlank = 0;
  image->blank = 0;
  return true;
}

bool ClampFITSToInteger(FITSImage* image, int32_t bitpix) {
  const int32_t previous = image->bitpix;
  image->bitpix = bitpix;
  if (!RoundTripSamples(image)) {
    image->bitpix = previous;
    return false;
  }
  FITSTypeFit fit = CheckFITSTypeFit(image);
  if (!fit.fits) {
    // NaN samples, and both extreme values in use: the lowest becomes BLANK and
    // the samples that held it move one step up.
    int64_t lowest = 0, highest = 0;
    TypeRange(bitpix, &lowest, &highest);
    const float lowestSample = SampleOfFileValue(image, lowest), nextSample = SampleOfFileValue(image, lowest + 1);
    for (int32_t p = 0; p < image->naxis3; ++p)
      for (int32_t r = 0; r < image->naxis2; ++r)
        for (int32_t c = 0; c < image->naxis1; ++c)
          if (image->data[p][r][c] == lowestSample) image->data[p][r][c] = nextSample;
    if (image->hasBlank) RemoveFITSKeyword(image->header, "BLANK");
    image->hasBlank = 0;
    fit = {true, true, lowest};
  }
  return SetBitpixCard(image, bitpix) && AddChosenBlank(image, fit);
}

bool FitFITSTypeForWriting(FITSImage* image, int32_t bitpix, bool* changedType) {
  if (changedType) *changedType = false;
  if (bitpix != 0) {
    if (!IsFITSSampleType(bitpix)) return false;
    return bitpix < 0 ? ConvertFITSToFloat(image, bitpix) : ClampFITSToInteger(image, bitpix);
  }
  const FITSTypeFit fit = CheckFITSTypeFit(image);
  if (fit.fits) return AddChosenBlank(image, fit);
  if (changedType) *changedType = true;
  return ConvertFITSToFloat(image, -32);
}

}  // namespace quillet
