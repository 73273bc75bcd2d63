// Sky coordinates through wcslib; see sky_coordinates.h.
#include "analysis/sky_coordinates.h"

#include <cmath>
#include <cstring>

extern "C" {
#include <wcslib/wcs.h>
#include <wcslib/wcshdr.h>
}

#include "base/memory.h"

namespace quillet {

struct SkyCoordinates {
  int count;           // coordinate systems wcspih made
  struct wcsprm* all;  // freed together
  struct wcsprm* celestial;
};

namespace {

// The cards up to and including END, as the one string wcspih reads.
char* JoinCards(const FITSHeader header, int* cards) {
  int count = 0;
  while (header[count]) {
    ++count;
    if (std::strncmp(header[count - 1], "END     ", 8) == 0 || std::strcmp(header[count - 1], "END") == 0) break;
  }
  char* text = AllocateElements<char>(static_cast<size_t>(count) * kFITSCardLength + 1);
  if (!text) return nullptr;
  for (int i = 0; i < count; ++i) {
    char* card = text + static_cast<size_t>(i) * kFITSCardLength;
    const size_t length = std::strlen(header[i]);
    std::memset(card, ' ', kFITSCardLength);
    std::memcpy(card, header[i], length < kFITSCardLength ? length : kFITSCardLength);
  }
  *cards = count;
  return text;
}

}  // namespace

SkyCoordinates* CreateSkyCoordinates(const FITSHeader header) {
  if (!header) return nullptr;
  int cards = 0;
  char* text = JoinCards(header, &cards);
  if (!text) return nullptr;
  int rejected = 0, count = 0;
  struct wcsprm* all = nullptr;
  const int status = wcspih(text, cards, WCSHDR_all, 0, &rejected, &count, &all);
  FreeMemory(text);
  if (status != 0 || count < 1) {
    if (all) wcsvfree(&count, &all);
    return nullptr;
  }
  // The primary system (alternate ' ') comes first.
  struct wcsprm* primary = &all[0];
  if (wcsset(primary) != 0 || primary->lng < 0 || primary->lat < 0) {
    wcsvfree(&count, &all);
    return nullptr;
  }
  auto* sky = AllocateRecord<SkyCoordinates>();
  if (!sky) {
    wcsvfree(&count, &all);
    return nullptr;
  }
  *sky = {count, all, primary};
  return sky;
}

void FreeSkyCoordinates(SkyCoordinates* sky) {
  if (!sky) return;
  wcsvfree(&sky->count, &sky->all);
  FreeMemory(sky);
}

bool ImagePointToSky(SkyCoordinates* sky, double column, double row, double* rightAscension,
                     double* declination) {
  struct wcsprm* wcs = sky->celestial;
  const int n = wcs->naxis;
  if (n < 2 || n > 9) return false;
  double pixel[9], image[9], world[9], phi, theta;
  int status = 0;
  // Axes beyond the first two (a plane axis) sit at their first pixel.
  for (int i = 0; i < n; ++i) pixel[i] = 1.0;
  pixel[0] = column + 1.0;
  pixel[1] = row + 1.0;
  if (wcsp2s(wcs, 1, n, pixel, image, &phi, &theta, world, &status) != 0 || status != 0) return false;
  double alpha = world[wcs->lng], delta = world[wcs->lat];
  if (!std::isfinite(alpha) || !std::isfinite(delta)) return false;
  alpha = std::fmod(alpha, 360.0);
  if (alpha < 0.0) alpha += 360.0;
  *rightAscension = alpha;
  *declination = delta;
  return true;
}

}  // namespace quillet
