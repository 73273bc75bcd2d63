// Rendering the project's star field (see star_field.h).
#include "camera/simulators/sky/star_field.h"

#include <cmath>

#include "base/random_numbers.h"

namespace quillet {

namespace {

constexpr int kColumns = kStarFieldColumns;
constexpr int kRows = kStarFieldRows;
constexpr double kPi = 3.14159265358979323846;

// Adds a circular Gaussian star of total `flux` at (x, y) with width `sigma`.
void AddStar(double* sky, double x, double y, double flux, double sigma) {
  double peak = flux / (2.0 * kPi * sigma * sigma);
  int reach = static_cast<int>(std::ceil(sigma * 6.0 + std::log10(1.0 + peak)));
  for (int r = static_cast<int>(y) - reach; r <= static_cast<int>(y) + reach; ++r)
    for (int c = static_cast<int>(x) - reach; c <= static_cast<int>(x) + reach; ++c) {
      if (r < 0 || r >= kRows || c < 0 || c >= kColumns) continue;
      double dx = c - x, dy = r - y;
      sky[r * kColumns + c] += peak * std::exp(-(dx * dx + dy * dy) / (2.0 * sigma * sigma));
    }
}

// An inclined spiral-less galaxy: exponential disk plus a compact bulge.
void AddGalaxy(double* sky, double x, double y) {
  const double angle = 0.52, cosA = std::cos(angle), sinA = std::sin(angle);
  const double axisRatio = 0.42, scale = 16.0;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      double dx = c - x, dy = r - y;
      double u = dx * cosA + dy * sinA, v = (-dx * sinA + dy * cosA) / axisRatio;
      double radius = std::sqrt(u * u + v * v);
      sky[r * kColumns + c] += 420.0 * std::exp(-radius / scale) + 900.0 * std::exp(-radius * radius / 18.0);
    }
}

}  // namespace

std::vector<float> RenderStarField() {
  std::vector<double> sky(static_cast<std::size_t>(kRows) * kColumns);
  RandomNumbers random{20250101};

  // Sky: a gentle gradient, as from light pollution toward one corner.
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) sky[r * kColumns + c] = 1150.0 + 0.25 * c + 0.15 * r;

  AddGalaxy(sky.data(), 352.0, 142.0);

  // Stars: brightness spread over about eight magnitudes, many faint, few bright.
  // A rich field (a Milky Way region) puts a few per cent of the pixels well above
  // the sky, which is what lets the automatic 2 %/98 % range stretch the sky and
  // the galaxy into view instead of falling back to the full range.
  const double seeing = 1.45;
  for (int i = 0; i < 420; ++i) {
    double x = random.Uniform() * kColumns, y = random.Uniform() * kRows;
    double flux = 400.0 * std::pow(10.0, 3.2 * std::pow(random.Uniform(), 2.2));
    AddStar(sky.data(), x, y, flux, seeing * (0.92 + 0.16 * random.Uniform()));
  }
  // A few bright stars that saturate the detector.
  const double bright[][2] = {{96.5, 71.2}, {431.3, 301.7}, {210.8, 260.4}, {55.1, 342.9}};
  for (const auto& star : bright) AddStar(sky.data(), star[0], star[1], 2.6e6 * (1.0 + random.Uniform()), seeing);

  // Photon noise with a gain of 1.5 electrons per count and a read noise of 9 counts.
  const double gain = 1.5, readNoise = 9.0;
  std::vector<float> samples(sky.size());
  for (std::size_t k = 0; k < sky.size(); ++k) {
    double value = sky[k] + random.Normal() * std::sqrt(readNoise * readNoise + sky[k] / gain);
    value = std::floor(value + 0.5);
    samples[k] = static_cast<float>(value < 0.0 ? 0.0 : value > 65535.0 ? 65535.0 : value);
  }
  return samples;
}

}  // namespace quillet
