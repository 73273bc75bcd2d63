// Generated star fields for the detection and measurement tests: Gaussian stars
// of known position, width and flux over a sloping sky, with read noise and the
// stars' own photon noise, hot pixels, saturated stars and close pairs, and the
// list of what was put in.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "base/random_numbers.h"
#include "image/image.h"

namespace quillet::generated_field {

constexpr double kPi = 3.14159265358979323846;

struct TrueStar {
  double x, y, sigma, flux;
  bool isolated;  // no other star within 12 pixels
};

struct FieldRecipe {
  int16_t columns = 512, rows = 512;
  int stars = 150;          // isolated stars
  int pairs = 6;            // close pairs, 5 to 7 pixels apart
  int saturated = 4;        // stars whose top is cut at kSaturation
  int hotPixels = 40;       // single bright pixels away from the stars
  double readNoise = 10.0;  // ADU
  double gain = 2.0;        // electrons per ADU, for the stars' photon noise
  double sigmaLow = 1.3, sigmaHigh = 2.2;
  uint64_t seed = 1;
};

constexpr double kSaturation = 65535.0;
constexpr double kSkyLevel = 1000.0;

// The sky at a pixel: a level with a gradient across the frame.
inline double SkyAt(double x, double y) { return kSkyLevel + 0.15 * x + 0.1 * y; }

// Signal-to-noise of a star against the read noise over its effective area.
inline double StarSnr(const TrueStar& s, double readNoise) {
  return s.flux / (readNoise * std::sqrt(4.0 * kPi * s.sigma * s.sigma));
}

struct Field {
  Image* image;
  std::vector<TrueStar> stars;
};

inline void AddGaussian(std::vector<double>& signal, int columns, int rows, const TrueStar& s) {
  const int reach = static_cast<int>(std::ceil(6 * s.sigma));
  const double amplitude = s.flux / (2 * kPi * s.sigma * s.sigma);
  for (int r = std::max(0, static_cast<int>(s.y) - reach); r <= std::min(rows - 1, static_cast<int>(s.y) + reach); ++r)
    for (int c = std::max(0, static_cast<int>(s.x) - reach); c <= std::min(columns - 1, static_cast<int>(s.x) + reach);
         ++c) {
      // Integrated over the pixel by 4 × 4 subsamples, as a detector sees it.
      double sum = 0.0;
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
          const double dx = c - 0.375 + 0.25 * j - s.x, dy = r - 0.375 + 0.25 * i - s.y;
          sum += std::exp(-(dx * dx + dy * dy) / (2 * s.sigma * s.sigma));
        }
      signal[static_cast<size_t>(r) * columns + c] += amplitude * sum / 16.0;
    }
}

inline Field MakeField(const FieldRecipe& recipe) {
  RandomNumbers random{recipe.seed};
  const int columns = recipe.columns, rows = recipe.rows;
  std::vector<TrueStar> stars;
  auto farFromAll = [&](double x, double y, double distance) {
    for (const TrueStar& s : stars)
      if (std::hypot(s.x - x, s.y - y) < distance) return false;
    return true;
  };
  auto place = [&](double margin, double apart, double* x, double* y) {
    for (int tries = 0; tries < 10000; ++tries) {
      *x = margin + random.Uniform() * (columns - 2 * margin);
      *y = margin + random.Uniform() * (rows - 2 * margin);
      if (farFromAll(*x, *y, apart)) return true;
    }
    return false;
  };
  auto width = [&] { return recipe.sigmaLow + random.Uniform() * (recipe.sigmaHigh - recipe.sigmaLow); };
  double x, y;
  for (int i = 0; i < recipe.saturated && place(20, 30, &x, &y); ++i)
    stars.push_back({x, y, width(), 3e6 * (1.0 + random.Uniform()), true});
  for (int i = 0; i < recipe.pairs && place(20, 20, &x, &y); ++i) {
    const double sigma = width(), flux = 3000.0 * std::exp(random.Uniform() * std::log(20.0));
    const double angle = 2 * kPi * random.Uniform(), apart = 5.0 + 2.0 * random.Uniform();
    stars.push_back({x, y, sigma, flux, false});
    stars.push_back({x + apart * std::cos(angle), y + apart * std::sin(angle), sigma,
                     flux * (0.5 + 0.5 * random.Uniform()), false});
  }
  for (int i = 0; i < recipe.stars && place(12, 12, &x, &y); ++i) {
    // SNR from about 3 to 3000, evenly in its logarithm.
    const double sigma = width();
    const double snr = 3.0 * std::exp(random.Uniform() * std::log(1000.0));
    stars.push_back({x, y, sigma, snr * recipe.readNoise * std::sqrt(4 * kPi * sigma * sigma), true});
  }
  std::vector<double> signal(static_cast<size_t>(columns) * rows, 0.0);
  for (const TrueStar& s : stars) AddGaussian(signal, columns, rows, s);
  std::vector<std::pair<int, int>> hot;
  for (int i = 0; i < recipe.hotPixels && place(2, 10, &x, &y); ++i) hot.emplace_back(int(x), int(y));

  Image* image = CreateImage("Field", IMAGE_MONO, 1, recipe.rows, recipe.columns);
  for (int r = 0; r < rows; ++r) {
    float* row = GetImageRow(image, 0, static_cast<int16_t>(r));
    for (int c = 0; c < columns; ++c) {
      const double star = signal[static_cast<size_t>(r) * columns + c];
      const double sd = std::sqrt(recipe.readNoise * recipe.readNoise + star / recipe.gain);
      row[c] = static_cast<float>(std::min(kSaturation, SkyAt(c, r) + star + sd * random.Normal()));
    }
  }
  for (const auto& [c, r] : hot)
    GetImageRow(image, 0, static_cast<int16_t>(r))[c] += static_cast<float>(500.0 + 20000.0 * random.Uniform());
  return {image, stars};
}

// "x y snr isolated" per star, for the oracle.
inline void WriteTruth(const std::string& path, const Field& field, double readNoise) {
  std::ofstream out(path);
  out.precision(10);
  for (const TrueStar& s : field.stars) out << s.x << ' ' << s.y << ' ' << StarSnr(s, readNoise) << ' ' << s.isolated << '\n';
}

}  // namespace quillet::generated_field
