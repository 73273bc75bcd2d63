// Display mapping speed on a 4096 x 4096 float image: statistics, automatic
// scaling and rendering (8-bit index path and 32-bit RGB path), each measured
// against the floor of copying the same samples with memcpy, in the same run.
// Prints each operation's time as a ratio to its floor, in real time and in
// processor time of all the threads.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "display/display_render.h"
#include "display/display_view.h"
#include "display/image_statistics.h"
#include "image/image.h"

namespace quillet {
namespace {

constexpr int16_t kSide = 4096;

// A sky-like image: a noisy background with a sprinkling of bright stars.
Image* MakeSky(ImageType type, int16_t planes) {
  Image* image = CreateImage("bench", type, planes, kSide, kSide);
  std::mt19937 random(7);
  std::normal_distribution<float> sky(1000.0f, 30.0f);
  std::uniform_int_distribution<int> star(0, 999);
  for (int16_t p = 0; p < planes; ++p)
    for (int16_t r = 0; r < kSide; ++r)
      for (int16_t c = 0; c < kSide; ++c)
        image->fits->data[p][r][c] = sky(random) + (star(random) == 0 ? 30000.0f : 0.0f);
  return image;
}

struct Fixture {
  DisplayView mono{};
  DisplayView color{};
  std::vector<float> copy;

  Fixture() {
    mono.image = MakeSky(IMAGE_MONO, 1);
    color.image = MakeSky(IMAGE_RGB, 3);
    for (DisplayView* view : {&mono, &color}) {
      InitDisplaySettings(&view->settings);
      RecreateDisplayBitmap(view);
      UpdateDisplayScaling(view);
      // A window renders its bitmap many times; the first render also pays for
      // mapping the fresh bitmap's pages, which is not what is measured here.
      RenderDisplayBitmap(view);
    }
    copy.resize(std::size_t{3} * kSide * kSide);
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

// The floor: a plain copy of the samples the operation reads.
void CopySamples(benchmark::State& state, const Image* image) {
  float* out = Shared().copy.data();
  for (auto _ : state) {
    float* next = out;
    for (int16_t p = 0; p < GetImagePlaneCount(image); ++p)
      for (int16_t r = 0; r < kSide; ++r, next += kSide)
        std::memcpy(next, GetImageRow(image, p, r), sizeof(float) * kSide);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
}

void BM_CopyMono(benchmark::State& state) { CopySamples(state, Shared().mono.image); }
void BM_CopyRGB(benchmark::State& state) { CopySamples(state, Shared().color.image); }

void BM_ComputeImageStatistics(benchmark::State& state) {
  for (auto _ : state) ComputeImageStatistics(Shared().mono.image);
}

void BM_UpdateDisplayScaling(benchmark::State& state) {
  for (auto _ : state) UpdateDisplayScaling(&Shared().mono);
}

void BM_RenderIndex(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(RenderDisplayBitmap(&Shared().mono));
}

void BM_RenderRGB(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(RenderDisplayBitmap(&Shared().color));
}

BENCHMARK(BM_CopyMono)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_ComputeImageStatistics)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_UpdateDisplayScaling)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_RenderIndex)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_CopyRGB)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_RenderRGB)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace
}  // namespace quillet

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  quillet::Shared();  // build the images before any timing starts
  quillet::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  struct Ratio {
    const char* operation;
    const char* floor;
    double goal;
  } ratios[] = {
      {"BM_ComputeImageStatistics/real_time", "BM_CopyMono/real_time", 4.0},
      {"BM_UpdateDisplayScaling/real_time", "BM_CopyMono/real_time", 4.0},
      {"BM_RenderIndex/real_time", "BM_CopyMono/real_time", 3.0},
      {"BM_RenderRGB/real_time", "BM_CopyRGB/real_time", 3.0},
  };
  std::printf("\nratio to memcpy of the same samples, real time (goal in brackets) and processor time:\n");
  for (const auto& ratio : ratios) {
    double operation = reporter.Time(ratio.operation), floor = reporter.Time(ratio.floor);
    if (operation <= 0.0 || floor <= 0.0) continue;  // filtered out on the command line
    std::printf("  %-36s %6.2f x  (<= %.0f x)  processor %6.2f x\n", ratio.operation, operation / floor, ratio.goal,
                reporter.CpuTime(ratio.operation) / reporter.CpuTime(ratio.floor));
  }
  benchmark::Shutdown();
  return 0;
}
