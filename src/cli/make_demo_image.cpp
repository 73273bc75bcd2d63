// Writes DemoImage.fit, the star field that the demonstration camera serves and
// that tools/run describes: 512 x 384 16-bit samples (BITPIX 16, BZERO 32768) with
// a sky background and read noise, stars with Gaussian profiles over a wide range
// of brightness (a few saturated at 65535), and a faint inclined galaxy.
//
// The picture is the same on every machine: a fixed seed, the program's own
// random numbers (base/random_numbers.h), and counts rounded to whole numbers.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "base/file_paths.h"
#include "base/random_numbers.h"
#include "image/fits_file.h"
#include "image/fits_image.h"

namespace {

using namespace quillet;

constexpr int kColumns = 512;
constexpr int kRows = 384;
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

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quillet-make-demo-image OUTPUT.fit\n");
    return 1;
  }
  static double sky[kRows * kColumns];
  RandomNumbers random{20250101};

  // Sky: a gentle gradient, as from light pollution toward one corner.
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) sky[r * kColumns + c] = 1150.0 + 0.25 * c + 0.15 * r;

  AddGalaxy(sky, 352.0, 142.0);

  // Stars: brightness spread over about eight magnitudes, many faint, few bright.
  // A rich field (a Milky Way region) puts a few per cent of the pixels well above
  // the sky, which is what lets the automatic 2 %/98 % range stretch the sky and
  // the galaxy into view instead of falling back to the full range.
  const double seeing = 1.45;
  for (int i = 0; i < 420; ++i) {
    double x = random.Uniform() * kColumns, y = random.Uniform() * kRows;
    double flux = 400.0 * std::pow(10.0, 3.2 * std::pow(random.Uniform(), 2.2));
    AddStar(sky, x, y, flux, seeing * (0.92 + 0.16 * random.Uniform()));
  }
  // A few bright stars that saturate the detector.
  const double bright[][2] = {{96.5, 71.2}, {431.3, 301.7}, {210.8, 260.4}, {55.1, 342.9}};
  for (const auto& star : bright) AddStar(sky, star[0], star[1], 2.6e6 * (1.0 + random.Uniform()), seeing);

  FITSImage* image = CreateFITSImage(16, 2, kColumns, kRows, 1, 32768.0, 1.0);
  if (!image) {
    std::fprintf(stderr, "quillet-make-demo-image: out of memory\n");
    return 1;
  }
  // A note after BSCALE, then the END card again.
  SetFITSCard(&image->header, 7, "COMMENT   Quillet demonstration star field (synthetic)");
  PutKeywordCard(&image->header, 8, "END");

  // Photon noise with a gain of 1.5 electrons per count and a read noise of 9 counts.
  const double gain = 1.5, readNoise = 9.0;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      double signal = sky[r * kColumns + c];
      double value = signal + random.Normal() * std::sqrt(readNoise * readNoise + signal / gain);
      value = std::floor(value + 0.5);
      image->data[0][r][c] = static_cast<float>(value < 0.0 ? 0.0 : value > 65535.0 ? 65535.0 : value);
    }

  std::FILE* stream = OpenFileStream(argv[1], "wb", "FITS");
  bool written = stream && WriteFITSFile(stream, image);
  if (stream) written = (std::fclose(stream) == 0) && written;
  FreeFITSImage(image);
  if (!written) {
    std::fprintf(stderr, "quillet-make-demo-image: can't write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
