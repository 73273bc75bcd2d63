// Statistics of a rectangle of samples: count, sum, minimum and maximum with
// their first positions, mean and standard deviation; and the selection's
// ImageObject slots that hold them.
//
// Invariants:
// - The rectangle is inclusive (left..right, top..bottom) and is read in row
//   order, each row from left to right; a minimum or maximum keeps the first
//   pixel that reached it (ties keep the earlier pixel).
// - Samples that are not finite (NaN, +inf, -inf) are left out of everything
//   and only counted: one of them would otherwise make the sums infinite or NaN
//   and the standard deviation meaningless.
// - The standard deviation is computed about the mean in a second pass, so it is
//   never negative and never NaN for finite data, however flat the data.
#pragma once

#include <cstdint>

#include "image/fits_image.h"
#include "image/image.h"
#include "image/image_object.h"

namespace quillet {

struct SelectionStatistics {
  int32_t count;      // finite samples measured
  int32_t nonfinite;  // samples left out: NaN or infinite
  double sum;
  double minimum;  // +infinity when no sample compared below it
  int16_t minimumColumn, minimumRow;
  double maximum;  // -infinity likewise
  int16_t maximumColumn, maximumRow;
  double mean;               // 0 without finite samples
  double standardDeviation;  // 0 with fewer than two samples
};

// Slots of the selection's first value array (the standard deviation is slot
// SLOT_STDDEV of the second array, the count of non-finite samples its slot
// kNonFiniteSlot).
enum StatisticsSlot : int {
  STAT_COUNT = 1,
  STAT_SUM = 2,
  STAT_MINIMUM = 3,
  STAT_MINIMUM_COLUMN = 4,
  STAT_MINIMUM_ROW = 5,
  STAT_MAXIMUM = 6,
  STAT_MAXIMUM_COLUMN = 7,
  STAT_MAXIMUM_ROW = 8,
  STAT_MEAN = 9,
};
constexpr int kNonFiniteSlot = 10;

// Measures plane rows top..bottom, columns left..right; the caller keeps the
// rectangle within the plane.
void MeasureRectangle(SamplePlane plane, int16_t left, int16_t top, int16_t right, int16_t bottom,
                      SelectionStatistics* statistics);

// Measures plane 0 of the image under the rectangle object (clipped to the
// image) and stores the results in its slots.  False when the object is not a
// rectangle or does not overlap the image (the slots are then untouched).
bool ComputeSelectionStatistics(const Image* image, ImageObject* selection);

// The statistics as stored in an object's slots.
void ReadSelectionStatistics(const ImageObject* selection, SelectionStatistics* statistics);

}  // namespace quillet
