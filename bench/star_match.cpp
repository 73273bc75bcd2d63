// Automatic alignment of a 4096 x 4096 frame pair — star detection in both
// frames, triangle matching, and the Lanczos-3 warp of one frame onto the other
// — against astroalign.register (Debian python3-astroalign) doing the same on
// the same samples, in one run; prints both times (best of three), the ratio
// (goal ≤ 1) and how far our map lies from the true one.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "analysis/star_matching.h"
#include "image/image.h"
#include "process/resample.h"

using namespace quillet;

namespace {

constexpr int kSide = 4096;
constexpr int kStars = 2500;
constexpr double kSky = 1000.0, kNoise = 10.0;
// The true map from reference positions to positions in the other frame: a
// turn of 1.5 degrees about the centre, 1 % larger, shifted by (37.3, -21.8).
constexpr double kAngle = 1.5 * 3.14159265358979 / 180, kScale = 1.01, kShiftX = 37.3, kShiftY = -21.8;

void TrueMap(double x, double y, double* mx, double* my) {
  const double c = kScale * std::cos(kAngle), s = kScale * std::sin(kAngle), h = kSide / 2.0;
  *mx = h + c * (x - h) - s * (y - h) + kShiftX;
  *my = h + s * (x - h) + c * (y - h) + kShiftY;
}

// The same stars (σ 1.5 .. 2.5, peak signal-to-noise 5 .. 500) seen in both
// frames, the second through the true map, each with its own noise.
void MakeFrames(Image* reference, Image* other) {
  std::mt19937 random(77);
  std::uniform_real_distribution<double> where(0, kSide), width(1.5, 2.5), logSnr(std::log(5.0), std::log(500.0));
  std::normal_distribution<float> noise(0.0f, static_cast<float>(kNoise));
  for (Image* image : {reference, other})
    for (int r = 0; r < kSide; ++r) {
      float* row = GetImageRow(image, 0, static_cast<int16_t>(r));
      for (int c = 0; c < kSide; ++c) row[c] = static_cast<float>(kSky) + noise(random);
    }
  for (int i = 0; i < kStars; ++i) {
    const double x = where(random), y = where(random), sigma = width(random);
    const double amplitude = kNoise * std::exp(logSnr(random));
    double positions[2][2] = {{x, y}, {0, 0}};
    TrueMap(x, y, &positions[1][0], &positions[1][1]);
    Image* images[2] = {reference, other};
    for (int k = 0; k < 2; ++k) {
      const double sx = positions[k][0], sy = positions[k][1];
      const int reach = static_cast<int>(std::ceil(5 * sigma));
      for (int r = std::max(0, int(sy) - reach); r <= std::min(kSide - 1, int(sy) + reach); ++r) {
        float* row = GetImageRow(images[k], 0, static_cast<int16_t>(r));
        for (int c = std::max(0, int(sx) - reach); c <= std::min(kSide - 1, int(sx) + reach); ++c) {
          const double q = (c - sx) * (c - sx) + (r - sy) * (r - sy);
          row[c] += static_cast<float>(amplitude * std::exp(-q / (2 * sigma * sigma)));
        }
      }
    }
  }
}

void WriteRaw(const Image* image, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  for (int r = 0; r < kSide; ++r)
    out.write(reinterpret_cast<const char*>(GetImageRow(image, 0, static_cast<int16_t>(r))), sizeof(float) * kSide);
}

double Seconds(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Root mean square distance of the found map from the true one over the frame.
double MapError(const StarMatch& match) {
  double sum = 0;
  int n = 0;
  for (int y = 0; y < kSide; y += 64)
    for (int x = 0; x < kSide; x += 64) {
      double fx, fy, tx, ty;
      MapPoint(match.matrix, x, y, &fx, &fy);
      TrueMap(x, y, &tx, &ty);
      sum += (fx - tx) * (fx - tx) + (fy - ty) * (fy - ty);
      ++n;
    }
  return std::sqrt(sum / n);
}

}  // namespace

int main() {
  Image* reference = CreateImage("Reference", IMAGE_MONO, 1, kSide, kSide);
  Image* other = CreateImage("Other", IMAGE_MONO, 1, kSide, kSide);
  FITSImage* warped = CreateFITSImage(-32, 3, kSide, kSide, 1, 0.0, 1.0);
  if (!reference || !other || !warped) return 1;
  MakeFrames(reference, other);

  double best = 1e30;
  StarMatch match{};
  bool found = false;
  for (int run = 0; run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    found = MatchImages(reference, other, &match);
    if (found) ResampleLanczos(GetImageFITS(other), warped, match.matrix);
    best = std::min(best, Seconds(start));
  }
  if (!found) {
    std::printf("no transform found\n");
    return 1;
  }

  const std::string folder = QUILLET_BINARY_DIR "/bench/";
  WriteRaw(reference, folder + "star_match_reference.raw");
  WriteRaw(other, folder + "star_match_other.raw");
  // astroalign.register(source, target) warps source onto target: the other
  // frame onto the reference, as above.
  const std::string command = "/usr/bin/python3 " QUILLET_SOURCE_DIR "/bench/align_astroalign.py " + folder +
                              "star_match_other.raw " + folder + "star_match_reference.raw " + std::to_string(kSide);
  double peer = 0;
  int peerPairs = 0;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    if (std::fscanf(pipe, "%lf %d", &peer, &peerPairs) != 2) peer = 0;
    pclose(pipe);
  }
  std::printf("automatic alignment of a %d x %d frame pair (%d stars), best of three:\n", kSide, kSide, kStars);
  std::printf("  quillet (DetectStars x2, MatchStars, ResampleLanczos)  %8.3f s  pairs %d, rms %.3f px, map off %.4f px\n",
              best, match.pairs, match.rmsPixels, MapError(match));
  if (peer > 0) {
    std::printf("  astroalign.register                                    %8.3f s  matched %d stars\n", peer, peerPairs);
    std::printf("  ratio quillet / astroalign = %.3f (goal <= 1)\n", best / peer);
  } else {
    std::printf("  astroalign.register did not run (%s)\n", command.c_str());
  }
  FreeFITSImage(warped);
  DestroyImage(reference);
  DestroyImage(other);
  return 0;
}
