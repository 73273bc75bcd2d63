// One axis of the image window's view arithmetic; see view_geometry.h.  The
// expressions are kept in exactly this form (division before multiplication at
// reductions) because painting, the mouse tools and the readout must all agree
// on which window pixel shows which image pixel.
#include "display/window/view_geometry.h"

namespace quillet {

int32_t MagnificationFactor(int16_t magnification) {
  return int32_t{1} << (magnification < 0 ? -magnification : magnification);
}

int32_t ImageToWindowAxis(int16_t magnification, int32_t centre, int32_t areaCentre, int32_t pixel) {
  const int32_t f = MagnificationFactor(magnification);
  if (magnification >= 0) return areaCentre + f * (pixel - centre);
  return pixel / f + areaCentre - centre / f;
}

int32_t WindowToImageAxis(int16_t magnification, int32_t centre, int32_t areaCentre, int32_t window) {
  const int32_t f = MagnificationFactor(magnification);
  if (magnification >= 0) return (f * centre + window - areaCentre) / f;
  return f * (centre / f - areaCentre + window);
}

int32_t RealImageToWindowAxis(int16_t magnification, int32_t centre, int32_t areaCentre, double value) {
  const int32_t f = MagnificationFactor(magnification);
  if (magnification >= 0) return static_cast<int32_t>(f / 2 + areaCentre - f * centre + value * f);
  return static_cast<int32_t>(areaCentre - centre / f + value / f);
}

double WindowToRealImageAxis(int16_t magnification, int32_t centre, int32_t areaCentre, int32_t window) {
  const int32_t f = MagnificationFactor(magnification);
  if (magnification >= 0) return static_cast<double>(window - (f / 2 + areaCentre - f * centre)) / f;
  return static_cast<double>(f) * (window - (areaCentre - centre / f));
}

int32_t ZoomedLength(int16_t magnification, int32_t pixels) {
  if (magnification >= 0) return pixels * MagnificationFactor(magnification);
  return pixels >> -magnification;
}

int32_t PageScrollAmount(int16_t magnification, int32_t areaLength, bool forward) {
  const int32_t f = MagnificationFactor(magnification);
  const int32_t amount = forward ? areaLength : -areaLength;
  return magnification >= 0 ? amount / f : amount * f;
}

int32_t LineScrollAmount(int16_t magnification, bool forward) {
  const int32_t step = magnification > 0 ? 1 : MagnificationFactor(magnification);
  return forward ? step : -step;
}

int32_t ScrollDistance(int16_t magnification, int32_t delta) {
  const int32_t f = MagnificationFactor(magnification);
  return magnification >= 0 ? delta * f : delta / f;
}

}  // namespace quillet
