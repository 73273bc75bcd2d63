// Star measurements for focusing and for judging a frame: for every star the
// source detection finds, its half-flux radius, the FWHM, ellipticity and
// position angle of an elliptical Gaussian fitted to it, its flux and its
// signal-to-noise ratio; for a frame, the medians over its stars.
//
// Invariants:
// - Positions are image coordinates (column, row), 0 at the first pixel's centre.
// - The half-flux radius is the radius of the circle round the star's centre
//   that holds half the flux within its aperture (radius `aperture`), each
//   pixel split into 5 × 5 parts, as sep.flux_radius measures it.
// - The signal-to-noise ratio counts the sky noise over the aperture only: the
//   camera's gain, which the stars' own photon noise needs, is not known.
// - A star whose fit fails keeps its half-flux radius and flux; its FWHM,
//   ellipticity and angle are 0 and it is left out of the frame's FWHM and
//   ellipticity medians.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/source_detection.h"
#include "image/fits_image.h"

namespace quillet {

struct StarMeasurement {
  double x, y;         // the detection's centre
  double aperture;     // radius of the circle measured
  double flux;         // above the sky within the aperture
  double snr;          // flux over the sky noise of the aperture
  double hfr;          // half-flux radius, pixels
  double fwhm;         // of the fitted Gaussian, geometric mean of its axes; 0 when the fit failed
  double ellipticity;  // 1 − minor / major axis of the fitted Gaussian
  double angle;        // of the major axis, degrees from the +column axis towards +row, 0 ≤ angle < 180
};

struct FrameMeasurement {
  int32_t stars;
  double hfr, fwhm, ellipticity;  // medians over the stars (0 with none)
  double background, noise;       // medians of the sky grid
};

// Measures one detected source.  0 when it has no positive flux within its aperture.
int MeasureStar(SamplePlane plane, int32_t columns, int32_t rows, const DetectedSource& source,
                StarMeasurement* star);

// Detects the stars of a plane and measures them; `stars` may be null when only
// the frame's medians are wanted.  1 on success, 0 when memory runs out.
int MeasureFrame(SamplePlane plane, int32_t columns, int32_t rows, const DetectionSettings& settings,
                 std::vector<StarMeasurement>* stars, FrameMeasurement* frame);

// MeasureFrame on the rectangle left..right, top..bottom (inclusive, within the
// plane) alone: a chosen star or part of the frame.  Positions stay those of
// the whole plane.
int MeasureRegion(SamplePlane plane, int32_t left, int32_t top, int32_t right, int32_t bottom,
                  const DetectionSettings& settings, std::vector<StarMeasurement>* stars, FrameMeasurement* frame);

}  // namespace quillet
