// The measuring kernels against their peer and floor, in one run:
// - Find Objects on a 4096 x 4096 float star field with Gaussian noise against
//   SEP's sep.extract (Debian python3-sep) on the same samples at the same 5σ
//   threshold and minimum area; the time ratio (goal ≤ 1; SEP's sky map, which
//   Find Objects makes too, once left out and once counted) and, for both, the
//   recall of the injected stars and the detections that match none.
// - The star measurements of the frame (quillet-cli measure) against
//   sep.Background + sep.extract + sep.flux_radius (goal ≤ 1).
// - Selection statistics over the full frame against memcpy of the samples
//   (goal ≤ 2).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "analysis/object_search.h"
#include "analysis/selection_statistics.h"
#include "analysis/star_measurement.h"
#include "bench/ratio_reporter.h"
#include "image/image.h"

using namespace quillet;

namespace {

constexpr int kSide = 4096;
constexpr int kStars = 3000;
constexpr double kSky = 1000.0, kNoise = 10.0;
constexpr double kMatchRadius = 1.5;  // pixels between a detection and an injected star

struct Star {
  double x, y;
};

struct Field {
  Image* image;
  std::vector<Star> stars;
};

// Stars of peak signal-to-noise 5 .. 500 and σ 1.2 .. 2.5 on a flat sky with noise.
Field MakeField() {
  Field field{CreateImage("Field", IMAGE_MONO, 1, kSide, kSide), {}};
  if (!field.image) std::abort();
  std::mt19937 random(2024);
  std::normal_distribution<float> noise(0.0f, static_cast<float>(kNoise));
  for (int r = 0; r < kSide; ++r) {
    float* row = GetImageRow(field.image, 0, static_cast<int16_t>(r));
    for (int c = 0; c < kSide; ++c) row[c] = static_cast<float>(kSky) + noise(random);
  }
  std::uniform_real_distribution<double> where(12.0, kSide - 12.0), width(1.2, 2.5), logSnr(std::log(5.0), std::log(500.0));
  for (int i = 0; i < kStars; ++i) {
    const Star star{where(random), where(random)};
    const double sigma = width(random), amplitude = kNoise * std::exp(logSnr(random));
    field.stars.push_back(star);
    const int reach = static_cast<int>(std::ceil(5 * sigma));
    for (int r = static_cast<int>(star.y) - reach; r <= static_cast<int>(star.y) + reach; ++r) {
      float* row = GetImageRow(field.image, 0, static_cast<int16_t>(r));
      for (int c = static_cast<int>(star.x) - reach; c <= static_cast<int>(star.x) + reach; ++c) {
        const double q = (c - star.x) * (c - star.x) + (r - star.y) * (r - star.y);
        row[c] += static_cast<float>(amplitude * std::exp(-q / (2 * sigma * sigma)));
      }
    }
  }
  return field;
}

Field& TheField() {
  static Field field = MakeField();
  return field;
}

struct Score {
  size_t detections, found, spurious;
};

// Recall and false detections against the injected stars, through a grid of cells.
Score ScoreDetections(const std::vector<Star>& detections, const std::vector<Star>& stars) {
  constexpr int kCell = 8;
  constexpr int kCells = kSide / kCell + 1;
  std::vector<std::vector<int>> grid(kCells * kCells);
  for (size_t i = 0; i < stars.size(); ++i)
    grid[static_cast<int>(stars[i].y / kCell) * kCells + static_cast<int>(stars[i].x / kCell)].push_back(static_cast<int>(i));
  std::vector<bool> matched(stars.size(), false);
  size_t spurious = 0;
  for (const Star& d : detections) {
    bool any = false;
    const int cx = static_cast<int>(d.x / kCell), cy = static_cast<int>(d.y / kCell);
    for (int gy = std::max(cy - 1, 0); gy <= std::min(cy + 1, kCells - 1); ++gy)
      for (int gx = std::max(cx - 1, 0); gx <= std::min(cx + 1, kCells - 1); ++gx)
        for (int i : grid[gy * kCells + gx])
          if (std::hypot(stars[i].x - d.x, stars[i].y - d.y) <= kMatchRadius) {
            matched[i] = true;
            any = true;
          }
    if (!any) ++spurious;
  }
  return {detections.size(), static_cast<size_t>(std::count(matched.begin(), matched.end(), true)), spurious};
}

void PrintScore(const char* who, const Score& s, size_t stars) {
  std::printf("  %-13s %7zu detections, recall %.3f (%zu of %zu stars), %zu match no star (precision %.4f)\n", who,
              s.detections, static_cast<double>(s.found) / stars, s.found, stars, s.spurious,
              s.detections ? 1.0 - static_cast<double>(s.spurious) / s.detections : 0.0);
}

double Seconds(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Find Objects and the star measurements (best of three each) against SEP;
// prints the times, the scores and the ratios.
void CompareWithSep() {
  Field& field = TheField();
  const std::string raw = std::string(QUILLET_BINARY_DIR) + "/bench/analysis_field.raw";
  const std::string sepOut = std::string(QUILLET_BINARY_DIR) + "/bench/analysis_sep.txt";
  {
    std::ofstream out(raw, std::ios::binary);
    for (int r = 0; r < kSide; ++r)
      out.write(reinterpret_cast<const char*>(GetImageRow(field.image, 0, static_cast<int16_t>(r))), sizeof(float) * kSide);
  }
  const FindObjectsSettings settings = kDefaultFindObjectsSettings;
  double ours = 1e30, measuring = 1e30;
  std::vector<Star> found;
  for (int run = 0; run < 3; ++run) {
    ClearImageObjects(field.image);
    const auto start = std::chrono::steady_clock::now();
    FindObjects(field.image, settings);
    ours = std::min(ours, Seconds(start));
  }
  for (const ImageObject* o = GetImageObjects(field.image); o; o = GetNextObject(o))
    found.push_back({GetObjectValue(o, SLOT_CENTER_X), GetObjectValue(o, SLOT_CENTER_Y)});
  ClearImageObjects(field.image);
  FrameMeasurement frame{};
  for (int run = 0; run < 3; ++run) {
    std::vector<StarMeasurement> stars;
    const auto start = std::chrono::steady_clock::now();
    MeasureFrame(GetImagePlane(field.image, 0), kSide, kSide, settings.detection, &stars, &frame);
    measuring = std::min(measuring, Seconds(start));
  }

  const std::string command = "/usr/bin/python3 " + std::string(QUILLET_SOURCE_DIR) + "/bench/find_objects_sep.py " +
                              raw + " " + std::to_string(kSide) + " " + sepOut + " " +
                              std::to_string(settings.detection.thresholdSigmas) + " " +
                              std::to_string(settings.detection.minimumArea);
  std::FILE* pipe = popen(command.c_str(), "r");
  double sepSky = 0.0, sepExtract = 0.0, sepRadius = 0.0;
  if (!pipe || std::fscanf(pipe, "%lf %lf %lf", &sepSky, &sepExtract, &sepRadius) != 3 || pclose(pipe) != 0 ||
      sepExtract <= 0) {
    std::printf("find objects: sep did not run (%s)\n", command.c_str());
    return;
  }
  std::vector<Star> sepFound;
  std::ifstream in(sepOut);
  for (Star s; in >> s.x >> s.y;) sepFound.push_back(s);
  std::printf("find objects on %d x %d floats with %d injected stars (noise %.0f), %.0f sigma, area %d:\n", kSide,
              kSide, kStars, kNoise, settings.detection.thresholdSigmas, settings.detection.minimumArea);
  std::printf("  Find Objects  %.3f s (sky map included)\n  sep.Background %.3f s, sep.extract %.3f s\n", ours,
              sepSky, sepExtract);
  PrintScore("Find Objects", ScoreDetections(found, field.stars), field.stars.size());
  PrintScore("sep.extract", ScoreDetections(sepFound, field.stars), field.stars.size());
  std::printf("ratio find objects / (sep.Background + sep.extract): %.2f (goal <= 1); / sep.extract alone: %.2f\n",
              ours / (sepSky + sepExtract), ours / sepExtract);
  std::printf("measure (%d stars, median HFR %.3f, FWHM %.3f) %.3f s; sep.Background + extract + flux_radius %.3f s\n",
              frame.stars, frame.hfr, frame.fwhm, measuring, sepSky + sepExtract + sepRadius);
  std::printf("ratio measure / sep: %.2f (goal <= 1)\n", measuring / (sepSky + sepExtract + sepRadius));
  std::remove(raw.c_str());
}

void BM_SelectionStatistics(benchmark::State& state) {
  Field& field = TheField();
  SelectionStatistics s;
  for (auto _ : state) {
    MeasureRectangle(GetImagePlane(field.image, 0), 0, 0, kSide - 1, kSide - 1, &s);
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kSide} * kSide * 4);
}
BENCHMARK(BM_SelectionStatistics)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The floor: copying the same samples, row by row, into one buffer.
void BM_MemcpySamples(benchmark::State& state) {
  Field& field = TheField();
  std::vector<float> copy(size_t{kSide} * kSide);
  for (auto _ : state) {
    for (int r = 0; r < kSide; ++r)
      std::memcpy(copy.data() + size_t{kSide} * r, GetImageRow(field.image, 0, static_cast<int16_t>(r)), sizeof(float) * kSide);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kSide} * kSide * 4);
}
BENCHMARK(BM_MemcpySamples)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double stats = reporter.Time("BM_SelectionStatistics/real_time"),
               copy = reporter.Time("BM_MemcpySamples/real_time");
  if (stats > 0 && copy > 0)
    std::printf("ratio selection statistics / memcpy: %.2f (goal <= 2), processor time %.2f\n", stats / copy,
                reporter.CpuTime("BM_SelectionStatistics/real_time") / reporter.CpuTime("BM_MemcpySamples/real_time"));
  CompareWithSep();
  benchmark::Shutdown();
  return 0;
}
