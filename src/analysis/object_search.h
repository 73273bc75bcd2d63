// Objects on an image: profile objects (a circle of radius 3σ around a real
// centre), Find Objects (stars found by source detection, or local peaks
// standing above their annulus background), Delete Objects, and the brightest
// pixel near a point used by the Mark tool.
//
// Invariants:
// - A profile object's rectangle lies within the image and its rounded centre
//   is a pixel of the image; slots 12..14 keep the unclipped centre and width.
// - A new object's name "Object N" is never one that an object of the same
//   image still carries: N is one more than the larger of the object count and
//   the highest N in use, so with no deletions objects are numbered 1, 2, 3 …
// - Nothing here marks an image modified or draws; callers repaint.
#pragma once

#include <cstdint>

#include "analysis/source_detection.h"
#include "image/fits_image.h"
#include "image/image.h"
#include "image/image_object.h"

namespace quillet {

// The width Find Objects and the Mark tool give their objects.
constexpr double kDefaultObjectWidth = 1.3;
// The radius within which the Mark tool looks for the brightest pixel.
constexpr int16_t kMarkSearchRadius = 3;

// The number the next new object of the image gets.
int32_t NextObjectNumber(const Image* image);

// A rectangle object around (x, y) with radius 3σ, clipped to the image, named
// "Object N", slots 12, 13, 14 = x, y, σ; not yet in the list.  nullptr when
// memory runs out or the centre (x, y) lies outside the image.
ImageObject* MakeProfileObject(const Image* image, double x, double y, double sigma);

// Background of the annulus 16 ≤ d² ≤ 49 around (column, row), clipped to the
// image, with iterative 3σ clipping until the mean repeats or the values taken
// are all equal.
void MeasureAnnulusBackground(SamplePlane plane, int16_t columns, int16_t rows, int16_t column, int16_t row,
                              double* mean, double* standardDeviation);

// How Find Objects tells a star: by source detection (a threshold in σ of the
// local sky noise over a minimum area, wings required), or by the strict local
// peak standing 3σ above its annulus, which marks every noise peak that
// happens to clear its neighbours' spread.
enum FindObjectsRule : int16_t { FIND_SOURCES = 1, FIND_LOCAL_PEAKS = 2 };

struct FindObjectsSettings {
  FindObjectsRule rule;
  DetectionSettings detection;  // for FIND_SOURCES
};

constexpr FindObjectsSettings kDefaultFindObjectsSettings = {FIND_SOURCES, kDefaultDetectionSettings};

// Scans every plane and adds a profile object of width 1.3 for each star found,
// at its centre (source detection) or its peak pixel (local peaks), in the scan
// order of the peaks.  Gives the number added.
int32_t FindObjects(Image* image, const FindObjectsSettings& settings);

// The local-peak rule alone: peaks above their background + 3σ.
int32_t FindLocalPeakObjects(Image* image);

// With a selection: removes and frees every object whose rounded centre lies in
// it; without one: clears the list.  Gives the number removed.
int32_t DeleteObjects(Image* image, const ImageObject* selection);

// Moves (*column, *row) to the brightest pixel within `radius` (a disc clipped
// to the plane); ties keep the given pixel or the earlier one in row order.
void FindBrightestPixelNear(SamplePlane plane, int16_t columns, int16_t rows, int16_t* column, int16_t* row,
                            int16_t radius);

// The Mark tool's object: a profile object of width 1.3 at the brightest pixel
// within 3 of (column, row) on plane 0, added to the list.  nullptr when the
// pixel lies outside the image or memory runs out.
ImageObject* MarkObject(Image* image, int16_t column, int16_t row);

}  // namespace quillet
