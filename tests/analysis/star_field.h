// Generated star frames for the alignment tests: one list of stars drawn on
// frames moved by known offsets, over a sky background with read noise.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "base/random_numbers.h"
#include "image/image.h"

namespace quillet::star_field {

struct FieldStar {
  double x, y, flux;
};

// Stars at least 10 pixels apart, so that no two blend into one.
inline std::vector<FieldStar> RandomStars(int count, int columns, int rows, uint64_t seed) {
  RandomNumbers random{seed};
  std::vector<FieldStar> stars;
  for (int tries = 0; static_cast<int>(stars.size()) < count && tries < 100 * count; ++tries) {
    const FieldStar star{4.0 + random.Uniform() * (columns - 8), 4.0 + random.Uniform() * (rows - 8),
                         2000.0 + 20000.0 * random.Uniform()};
    bool apart = true;
    for (const FieldStar& other : stars)
      apart = apart && std::hypot(star.x - other.x, star.y - other.y) >= 10.0;
    if (apart) stars.push_back(star);
  }
  return stars;
}

// A frame whose every star lies at its listed position plus (dx, dy): background
// 100, Gaussian profiles of sigma 1.5, noise of sigma `noise`; every plane alike.
inline Image* MakeStarFrame(const char* title, int16_t columns, int16_t rows, const std::vector<FieldStar>& stars,
                            double dx, double dy, uint64_t seed, double noise = 3.0, int16_t planes = 1) {
  constexpr double kPi = 3.14159265358979323846, kSigma = 1.5;
  Image* image = CreateImage(title, planes == 3 ? IMAGE_RGB : IMAGE_MONO, planes, rows, columns);
  RandomNumbers random{seed};
  for (int16_t r = 0; r < rows; ++r)
    for (int16_t c = 0; c < columns; ++c) {
      double value = 100.0 + noise * random.Normal();
      for (const FieldStar& star : stars) {
        const double ex = c - (star.x + dx), ey = r - (star.y + dy);
        if (std::fabs(ex) < 8 && std::fabs(ey) < 8)
          value += star.flux / (2 * kPi * kSigma * kSigma) * std::exp(-(ex * ex + ey * ey) / (2 * kSigma * kSigma));
      }
      for (int16_t p = 0; p < planes; ++p) GetImageFITS(image)->data[p][r][c] = static_cast<float>(value);
    }
  return image;
}

}  // namespace quillet::star_field
