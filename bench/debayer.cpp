// Debayering speed on a 4096 x 4096 raw frame against OpenCV 4 in the same run:
// bilinear (the program on float samples, cv::cvtColor's Bayer conversion on
// 16-bit ones, the widest it takes) and VNG (cv::cvtColor's VNG takes 8-bit
// samples only).  Both sides write into arrays made beforehand.  Prints each
// ratio and its goal: below 1 the program is the faster.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <random>
#include <string>

#include "bench/ratio_reporter.h"
#include "process/debayer.h"

namespace quillet {
namespace {

constexpr int32_t kSide = 4096;

struct Frames {
  FITSImage* raw;
  FITSImage* rgb;
  cv::Mat raw16, raw8, out16, out8;
};

Frames& Shared() {
  static Frames frames = [] {
    Frames f{};
    f.raw = CreateFITSImage(-32, 2, kSide, kSide, 1, 0.0, 1.0);
    f.rgb = CreateFITSImage(-32, 3, kSide, kSide, 3, 0.0, 1.0);
    f.raw16.create(kSide, kSide, CV_16UC1);
    f.raw8.create(kSide, kSide, CV_8UC1);
    std::mt19937 random(7);
    std::normal_distribution<float> sky(1000.0f, 30.0f);
    for (int32_t r = 0; r < kSide; ++r)
      for (int32_t c = 0; c < kSide; ++c) {
        const float value = sky(random);
        f.raw->data[0][r][c] = value;
        f.raw16.at<uint16_t>(r, c) = static_cast<uint16_t>(value);
        f.raw8.at<uint8_t>(r, c) = static_cast<uint8_t>(static_cast<int>(value) & 0xFF);
      }
    f.out16.create(kSide, kSide, CV_16UC3);
    f.out8.create(kSide, kSide, CV_8UC3);
    return f;
  }();
  return frames;
}

void BM_BilinearQuillet(benchmark::State& state) {
  for (auto _ : state) DebayerSamples(Shared().raw, BAYER_RGGB, DEBAYER_BILINEAR, Shared().rgb);
}
void BM_BilinearOpenCV(benchmark::State& state) {
  for (auto _ : state) cv::cvtColor(Shared().raw16, Shared().out16, cv::COLOR_BayerBG2RGB);
}
void BM_VngQuillet(benchmark::State& state) {
  for (auto _ : state) DebayerSamples(Shared().raw, BAYER_RGGB, DEBAYER_VNG, Shared().rgb);
}
void BM_VngOpenCV(benchmark::State& state) {
  for (auto _ : state) cv::cvtColor(Shared().raw8, Shared().out8, cv::COLOR_BayerBG2BGR_VNG);
}

#define TIMED(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()
TIMED(BM_BilinearQuillet);
TIMED(BM_BilinearOpenCV);
TIMED(BM_VngQuillet);
TIMED(BM_VngOpenCV);
#undef TIMED

// What each printed ratio compares.
const RatioRow kRatios[] = {
    {"bilinear, float / cv::cvtColor 16-bit", "BM_BilinearQuillet", "BM_BilinearOpenCV", 2},
    {"VNG, float / cv::cvtColor VNG 8-bit", "BM_VngQuillet", "BM_VngOpenCV", 2},
};

}  // namespace
}  // namespace quillet

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  quillet::Shared();  // build the frames before any timing starts
  quillet::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  quillet::PrintRatioRows(reporter, "program / peer, 4096 x 4096 raw", quillet::kRatios);
  benchmark::Shutdown();
  return 0;
}
