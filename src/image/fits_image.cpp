// FITSImage records and their sample arrays: creation with a standard header,
// the three-level sample array (one allocation per row), and resizing.
#include <algorithm>
#include <cstring>

#include "base/memory.h"
#include "image/fits_image.h"

namespace quillet {

namespace {

void FreePlane(SamplePlane plane) {
  if (!plane) return;
  for (SamplePlane row = plane; *row; ++row) FreeMemory(*row);
  FreeMemory(plane);
}

// The sample array with its rows zero-filled or left for overwriting.
SampleArray AllocateSamples(int32_t columns, int32_t rows, int32_t planes, bool zeroFilled) {
  if (columns < 1 || columns > kMaxAxisLength || rows < 1 || rows > kMaxAxisLength || planes < 0 ||
      planes > kMaxAxisLength)
    return nullptr;
  SampleArray data = AllocateElements<SamplePlane>(static_cast<std::size_t>(planes) + 1);
  if (!data) return nullptr;
  for (int32_t p = 0; p < planes; ++p) {
    data[p] = AllocateElements<SampleRow>(static_cast<std::size_t>(rows) + 1);
    if (!data[p]) {
      FreeSampleArray(data);
      return nullptr;
    }
    for (int32_t r = 0; r < rows; ++r) {
      data[p][r] = zeroFilled ? AllocateElements<float>(columns) : AllocateElementsForOverwrite<float>(columns);
      if (!data[p][r]) {
        FreeSampleArray(data);
        return nullptr;
      }
    }
  }
  return data;
}

}  // namespace

SampleArray AllocateSampleArray(int32_t columns, int32_t rows, int32_t planes) {
  return AllocateSamples(columns, rows, planes, true);
}

SampleArray AllocateSampleArrayForOverwrite(int32_t columns, int32_t rows, int32_t planes) {
  return AllocateSamples(columns, rows, planes, false);
}

void FreeSampleArray(SampleArray data) {
  if (!data) return;
  for (SampleArray plane = data; *plane; ++plane) FreePlane(*plane);
  FreeMemory(data);
}

FITSImage* NewFITSImage(int32_t bitpix, int32_t naxis, int32_t naxis1, int32_t naxis2,
                        int32_t naxis3, double bzero, double bscale) {
  FITSImage* image = AllocateRecord<FITSImage>();
  if (!image) return nullptr;
  image->bitpix = bitpix;
  image->naxis = naxis;
  image->naxis1 = naxis1;
  image->naxis2 = naxis2;
  image->naxis3 = naxis3;
  image->bzero = bzero;
  image->bscale = bscale;
  if (!BuildStandardHeader(&image->header, bitpix, naxis, naxis1, naxis2, naxis3, bzero, bscale)) {
    FreeFITSImage(image);
    return nullptr;
  }
  return image;
}

FITSImage* CreateFITSImage(int32_t bitpix, int32_t naxis, int32_t naxis1, int32_t naxis2,
                           int32_t naxis3, double bzero, double bscale) {
  FITSImage* image = NewFITSImage(bitpix, naxis, naxis1, naxis2, naxis3, bzero, bscale);
  if (!image) return nullptr;
  image->data = AllocateSampleArray(naxis1, naxis2, naxis3);
  if (!image->data) {
    FreeFITSImage(image);
    return nullptr;
  }
  return image;
}

void FreeFITSImage(FITSImage* image) {
  if (!image) return;
  FreeFITSHeader(image->header);
  FreeSampleArray(image->data);
  FreeMemory(image);
}

FITSImage* ResizeFITSImage(const FITSImage* source, int32_t columns, int32_t rows, int32_t planes,
                           bool copy) {
  FITSImage* resized = AllocateRecord<FITSImage>();
  if (!resized) return nullptr;
  *resized = *source;
  resized->header = nullptr;
  resized->data = AllocateSampleArray(columns, rows, planes);
  if (!resized->data) {
    FreeMemory(resized);
    return nullptr;
  }
  // The sample array accepts only counts of 0..32767, so these fit 16 bits.
  resized->naxis1 = static_cast<int16_t>(columns);
  resized->naxis2 = static_cast<int16_t>(rows);
  resized->naxis3 = static_cast<int16_t>(planes);

  if (copy && planes > 0 && source->data) {
    int32_t commonPlanes = std::min(planes, source->naxis3);
    int32_t commonRows = std::min(rows, source->naxis2);
    int32_t commonColumns = std::min(columns, source->naxis1);
    for (int32_t p = 0; p < commonPlanes; ++p)
      for (int32_t r = 0; r < commonRows; ++r)
        std::memcpy(resized->data[p][r], source->data[p][r], sizeof(float) * std::max(commonColumns, 0));
  }

  if (source->header) {
    resized->header = CopyFITSHeader(source->header);
    if (!resized->header) {
      FreeFITSImage(resized);
      return nullptr;
    }
    // One index carried from search to search, as the axis cards come in order.
    // Rewriting an existing card can't grow the header, so it can't fail.
    int32_t index = 0;
    if (FindFITSCard(resized->header, "NAXIS1", &index))
      PutIntegerCard(&resized->header, index, "NAXIS1", resized->naxis1);
    if (FindFITSCard(resized->header, "NAXIS2", &index))
      PutIntegerCard(&resized->header, index, "NAXIS2", resized->naxis2);
    if (FindFITSCard(resized->header, "NAXIS3", &index))
      PutIntegerCard(&resized->header, index, "NAXIS3", resized->naxis3);
  }
  return resized;
}

}  // namespace quillet
