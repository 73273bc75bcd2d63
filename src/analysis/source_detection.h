// Source detection as a source extractor does it: the sky's level and noise are
// estimated on a coarse grid and interpolated under every pixel, pixels standing
// more than a threshold (in units of that noise, after smoothing with a 3 × 3
// matched filter, as SExtractor and SEP do by default) above the sky are joined into
// 8-connected groups, groups smaller than a minimum area are dropped, groups
// holding several clearly separate peaks are split between them, and peaks
// without wings (hot pixels, cosmic-ray hits) are refused.  Find Objects, the
// star measurements and the plate solver all start from these sources.
//
// Invariants:
// - Positions are image coordinates: x is the column and y the row, counted
//   from 0 at the centre of the first pixel.
// - Sources come in the scan order of their peak pixel (row, then column), so
//   that objects made from them are numbered as a scan of the frame meets them.
// - A plateau of equal samples (a saturated star's flat top) is one source.
// - Non-finite samples are never above the threshold and are left out of the
//   sky estimate.
// - The result does not depend on how many threads the work was split over.
// - No user-interface dependency; nothing here allocates an Image or draws.
#pragma once

#include <cstdint>
#include <vector>

#include "image/fits_image.h"

namespace quillet {

struct DetectionSettings {
  double thresholdSigmas;  // a pixel counts when it stands this many σ above the sky
  int32_t minimumArea;     // a source needs at least this many connected pixels
};

constexpr double kDefaultDetectionSigmas = 5.0;
constexpr int32_t kDefaultMinimumArea = 5;
constexpr DetectionSettings kDefaultDetectionSettings = {kDefaultDetectionSigmas, kDefaultMinimumArea};

// The sky of one plane on a grid of square cells: each cell's level and noise
// (σ) after clipping away the stars in it and smoothing over its neighbours.
struct SkyMap {
  int32_t columns = 0, rows = 0;          // of the plane
  int32_t cell = 0;                       // side of a cell in pixels
  int32_t gridColumns = 0, gridRows = 0;  // cells across and down
  std::vector<float> level, noise;        // gridRows × gridColumns, row by row
};

// Side of a sky cell: large against a star, small against a gradient.
constexpr int32_t kSkyCell = 64;

// Estimates the sky of the plane.  1 on success, 0 when memory runs out.
int MeasureSky(SamplePlane plane, int32_t columns, int32_t rows, SkyMap* sky);

// The sky level and noise under every pixel of one row, interpolated linearly
// between cell centres and carried on in a straight line beyond the outer ones.
void InterpolateSkyRow(const SkyMap& sky, int32_t row, float* level, float* noise);

// The median of the cells' levels and of their noise: one figure for the frame.
void SummarizeSky(const SkyMap& sky, double* level, double* noise);

struct DetectedSource {
  double x, y;                        // windowed centroid
  double flux;                        // sum above the sky over the source's pixels
  double peak;                        // highest sample above the sky
  double sky, noise;                  // at the peak pixel
  int32_t area;                       // pixels above the threshold
  int32_t peakColumn, peakRow;        // the peak pixel (the first of a plateau)
  int32_t left, top, right, bottom;   // the pixels' bounding box, inclusive
};

// Detects the sources of a plane.  `sky` receives the sky map when not null.
// 1 on success, 0 when memory runs out (then `sources` is empty).
int DetectSources(SamplePlane plane, int32_t columns, int32_t rows, const DetectionSettings& settings,
                  std::vector<DetectedSource>* sources, SkyMap* sky = nullptr);

}  // namespace quillet
