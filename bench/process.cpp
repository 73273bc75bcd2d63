// Processing speed on 4096 x 4096 float images of one and three planes, against
// OpenCV 4 in the same run: convolution 3 x 3 and 5 x 5 (cv::filter2D), an
// arbitrary rotation with nearest-neighbour lookup (cv::warpAffine), flips
// (cv::flip), adding and multiplying by a constant (cv::add, cv::multiply); and
// one Clip preview step (clip, statistics, render) against memcpy of the samples.
// Both sides write into arrays made beforehand.  Prints every ratio, what it
// compares and its goal: below 1 the program is the faster.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "display/display_view.h"
#include "process/arithmetic.h"
#include "process/filters.h"
#include "process/geometry.h"

namespace quillet {
namespace {

constexpr int32_t kSide = 4096;
constexpr double kAngle = 30.0;

// A sky-like frame: noisy background and a sprinkling of bright stars, as the
// program's planes (separate rows) and as OpenCV's matrix (planes interleaved
// for three, as OpenCV keeps colour).
struct Frame {
  FITSImage* samples;
  FITSImage* target;
  cv::Mat matrix;
  cv::Mat matrixTarget;
};

Frame MakeFrame(int32_t planes) {
  Frame frame{};
  frame.samples = CreateFITSImage(-32, 3, kSide, kSide, planes, 0.0, 1.0);
  frame.target = CreateFITSImage(-32, 3, kSide, kSide, planes, 0.0, 1.0);
  frame.matrix.create(kSide, kSide, CV_32FC(planes));
  frame.matrixTarget.create(kSide, kSide, CV_32FC(planes));
  std::mt19937 random(7);
  std::normal_distribution<float> sky(1000.0f, 30.0f);
  std::uniform_int_distribution<int> star(0, 999);
  for (int32_t p = 0; p < planes; ++p)
    for (int32_t r = 0; r < kSide; ++r) {
      float* row = frame.matrix.ptr<float>(r);
      for (int32_t c = 0; c < kSide; ++c) {
        const float value = sky(random) + (star(random) == 0 ? 30000.0f : 0.0f);
        frame.samples->data[p][r][c] = value;
        row[c * planes + p] = value;
      }
    }
  frame.matrix.copyTo(frame.matrixTarget);
  for (int32_t p = 0; p < planes; ++p)
    for (int32_t r = 0; r < kSide; ++r) std::memcpy(frame.target->data[p][r], frame.samples->data[p][r], 4 * kSide);
  return frame;
}

struct Fixture {
  Frame frames[2];  // one plane, three planes
  RotationFrame rotation;
  FITSImage* rotated[2];
  cv::Mat rotatedMatrix[2];
  cv::Mat affine;
  DisplayView clipView{};
  FITSImage* clipSource;
  std::vector<float> copy;

  Fixture() {
    frames[0] = MakeFrame(1);
    frames[1] = MakeFrame(3);
    rotation = ComputeRotationFrame(kSide, kSide, kAngle);
    for (int i = 0; i < 2; ++i) {
      rotated[i] = CreateFITSImage(-32, 3, int32_t(rotation.columns), int32_t(rotation.rows), i ? 3 : 1, 0.0, 1.0);
      rotatedMatrix[i].create(int(rotation.rows), int(rotation.columns), CV_32FC(i ? 3 : 1));
    }
    // The same mapping for OpenCV: destination (i, j) reads source
    // (minX + i) cos + (maxY - j) sin, (minX + i) sin - (maxY - j) cos.
    const double c = rotation.cosine, s = rotation.sine;
    affine = (cv::Mat_<double>(2, 3) << c, -s, rotation.minX * c + rotation.maxY * s, s, c,
              rotation.minX * s - rotation.maxY * c);
    // Clip: the image shows the target while the source is kept, as in the dialog.
    clipView.image = CreateImage("clip", IMAGE_MONO, 1, kSide, kSide);
    clipSource = frames[0].samples;
    InitDisplaySettings(&clipView.settings);
    RecreateDisplayBitmap(&clipView);
    UpdateDisplayScaling(&clipView);
    RenderDisplayBitmap(&clipView);
    copy.resize(std::size_t{kSide} * kSide);
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

Frame& FrameOf(const benchmark::State& state) { return Shared().frames[state.range(0) == 3 ? 1 : 0]; }

Kernel KernelOf(const benchmark::State& state) {
  Kernel kernel{};
  GetConvolutionKernel(static_cast<int16_t>(state.range(1)), &kernel);
  return kernel;
}

void BM_ConvolveQuillet(benchmark::State& state) {
  const Kernel kernel = KernelOf(state);
  Frame& frame = FrameOf(state);
  for (auto _ : state) ConvolveSamples(frame.samples, frame.target, &kernel);
}

// The same kernel as OpenCV's float matrix (filter2D correlates, as the program does).
void BM_ConvolveOpenCV(benchmark::State& state) {
  const Kernel kernel = KernelOf(state);
  cv::Mat matrix(kernel.size, kernel.size, CV_32F);
  for (int m = 0; m < kernel.size; ++m)
    for (int n = 0; n < kernel.size; ++n) matrix.at<float>(m, n) = kernel.values[m][n];
  Frame& frame = FrameOf(state);
  for (auto _ : state) cv::filter2D(frame.matrix, frame.matrixTarget, -1, matrix);
}

void BM_RotateQuillet(benchmark::State& state) {
  Frame& frame = FrameOf(state);
  FITSImage* target = Shared().rotated[state.range(0) == 3 ? 1 : 0];
  for (auto _ : state) RotateSamples(frame.samples, target, &Shared().rotation);
}

void BM_RotateOpenCV(benchmark::State& state) {
  Frame& frame = FrameOf(state);
  cv::Mat& target = Shared().rotatedMatrix[state.range(0) == 3 ? 1 : 0];
  for (auto _ : state)
    cv::warpAffine(frame.matrix, target, Shared().affine, target.size(), cv::INTER_NEAREST | cv::WARP_INVERSE_MAP,
                   cv::BORDER_CONSTANT, cv::Scalar());
}

void BM_FlipQuillet(benchmark::State& state) {
  Frame& frame = FrameOf(state);
  for (auto _ : state) FlipSamples(frame.samples, frame.target, state.range(1) == 1);
}

void BM_FlipOpenCV(benchmark::State& state) {
  Frame& frame = FrameOf(state);
  for (auto _ : state) cv::flip(frame.matrix, frame.matrixTarget, state.range(1) == 1 ? 1 : 0);
}

// Constants that keep the values finite however often they are applied.
void BM_ArithmeticQuillet(benchmark::State& state) {
  Frame& frame = FrameOf(state);
  const bool add = state.range(1) == 1;
  for (auto _ : state)
    ArithmeticWithConstant(frame.target, add ? ARITHMETIC_ADD : ARITHMETIC_MULTIPLY, add ? 1.0f : -1.0f);
}

void BM_ArithmeticOpenCV(benchmark::State& state) {
  Frame& frame = FrameOf(state);
  const bool add = state.range(1) == 1;
  const cv::Scalar constant = cv::Scalar::all(add ? 1.0 : -1.0);
  for (auto _ : state) {
    if (add)
      cv::add(frame.matrixTarget, constant, frame.matrixTarget);
    else
      cv::multiply(frame.matrixTarget, constant, frame.matrixTarget);
  }
}

// One Clip preview step as the dialog runs it: clip from the kept source into
// the shown target, statistics and automatic range, render.
void BM_ClipPreviewStep(benchmark::State& state) {
  Fixture& fixture = Shared();
  FITSImage* target = GetImageFITS(fixture.clipView.image);
  for (auto _ : state) {
    ClipSamples(fixture.clipSource, target, 1500.0f, 1500.0f, 900.0f, 900.0f);
    UpdateDisplayScaling(&fixture.clipView);
    RenderDisplayBitmap(&fixture.clipView);
  }
}

void BM_CopyMono(benchmark::State& state) {
  float* out = Shared().copy.data();
  const FITSImage* samples = Shared().clipSource;
  for (auto _ : state) {
    for (int32_t r = 0; r < kSide; ++r) std::memcpy(out + std::size_t{kSide} * r, samples->data[0][r], 4 * kSide);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
}

// Arguments: planes, then the kernel number (1 Soft Smooth 3 x 3, 2 Hard Smooth
// 5 x 5, 3 Soft Sharpen 3 x 3, 4 Hard Sharpen 5 x 5, 5 Gradient 5 x 5) / flip
// direction (1 horizontal, 0 vertical) / operation (1 add, 0 multiply).  Every
// benchmark's CPU column counts all threads of the process.
#define PAIR(name, ...)                                                                                   \
  BENCHMARK(BM_##name##Quillet)                                                                           \
      ->ArgsProduct(__VA_ARGS__)                                                                          \
      ->Unit(benchmark::kMillisecond)                                                                     \
      ->UseRealTime()                                                                                     \
      ->MeasureProcessCPUTime();                                                                          \
  BENCHMARK(BM_##name##OpenCV)->ArgsProduct(__VA_ARGS__)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()
PAIR(Convolve, {{1, 3}, {1, 2, 3, 4, 5}});
PAIR(Rotate, {{1, 3}});
PAIR(Flip, {{1, 3}, {1, 0}});
PAIR(Arithmetic, {{1, 3}, {1, 0}});
#undef PAIR
BENCHMARK(BM_CopyMono)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_ClipPreviewStep)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// What each printed ratio compares.
const RatioRow kRatios[] = {
    {"Soft Smooth 3x3, 1 plane / cv::filter2D", "BM_ConvolveQuillet/1/1", "BM_ConvolveOpenCV/1/1", 1},
    {"Soft Smooth 3x3, 3 planes / cv::filter2D", "BM_ConvolveQuillet/3/1", "BM_ConvolveOpenCV/3/1", 1},
    {"Hard Smooth 5x5, 1 plane / cv::filter2D", "BM_ConvolveQuillet/1/2", "BM_ConvolveOpenCV/1/2", 1},
    {"Hard Smooth 5x5, 3 planes / cv::filter2D", "BM_ConvolveQuillet/3/2", "BM_ConvolveOpenCV/3/2", 1},
    {"Soft Sharpen 3x3, 1 plane / cv::filter2D", "BM_ConvolveQuillet/1/3", "BM_ConvolveOpenCV/1/3", 1},
    {"Soft Sharpen 3x3, 3 planes / cv::filter2D", "BM_ConvolveQuillet/3/3", "BM_ConvolveOpenCV/3/3", 1},
    {"Hard Sharpen 5x5, 1 plane / cv::filter2D", "BM_ConvolveQuillet/1/4", "BM_ConvolveOpenCV/1/4", 1},
    {"Hard Sharpen 5x5, 3 planes / cv::filter2D", "BM_ConvolveQuillet/3/4", "BM_ConvolveOpenCV/3/4", 1},
    {"Gradient 5x5, 1 plane / cv::filter2D", "BM_ConvolveQuillet/1/5", "BM_ConvolveOpenCV/1/5", 1},
    {"Gradient 5x5, 3 planes / cv::filter2D", "BM_ConvolveQuillet/3/5", "BM_ConvolveOpenCV/3/5", 1},
    {"rotate 30 deg, 1 plane / cv::warpAffine", "BM_RotateQuillet/1", "BM_RotateOpenCV/1", 1},
    {"rotate 30 deg, 3 planes / cv::warpAffine", "BM_RotateQuillet/3", "BM_RotateOpenCV/3", 1},
    {"flip horizontal, 1 plane / cv::flip", "BM_FlipQuillet/1/1", "BM_FlipOpenCV/1/1", 1},
    {"flip horizontal, 3 planes / cv::flip", "BM_FlipQuillet/3/1", "BM_FlipOpenCV/3/1", 1},
    {"flip vertical, 1 plane / cv::flip", "BM_FlipQuillet/1/0", "BM_FlipOpenCV/1/0", 1},
    {"flip vertical, 3 planes / cv::flip", "BM_FlipQuillet/3/0", "BM_FlipOpenCV/3/0", 1},
    {"add constant, 1 plane / cv::add", "BM_ArithmeticQuillet/1/1", "BM_ArithmeticOpenCV/1/1", 1},
    {"add constant, 3 planes / cv::add", "BM_ArithmeticQuillet/3/1", "BM_ArithmeticOpenCV/3/1", 1},
    {"multiply constant, 1 plane / cv::multiply", "BM_ArithmeticQuillet/1/0", "BM_ArithmeticOpenCV/1/0", 1},
    {"multiply constant, 3 planes / cv::multiply", "BM_ArithmeticQuillet/3/0", "BM_ArithmeticOpenCV/3/0", 1},
    {"clip preview step / memcpy of the samples", "BM_ClipPreviewStep", "BM_CopyMono", 5},
};

}  // namespace
}  // namespace quillet

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  quillet::Shared();  // build the frames before any timing starts
  std::printf("OpenCV %s with %d threads; the program splits convolution between 2\n", CV_VERSION,
              cv::getNumThreads());
  quillet::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf(
      "\nEach ratio is the program's time over its peer's for the same work on the same\n"
      "frame in this run (medians over --benchmark_repetitions); below 1 the program is\n"
      "the faster.  \"real\" is wall-clock time, the goal: the program splits convolution\n"
      "between two threads, OpenCV runs filter2D, flip, add and multiply on one and\n"
      "warpAffine on all.  \"cpu\" is the CPU time of all threads, the work done; under\n"
      "`taskset -c 0` both sides have one core and the two agree.  The clip preview step\n"
      "is measured against memcpy of the samples, the floor for touching every sample.\n\n");
  quillet::PrintRatioRows(reporter, "program / peer, 4096 x 4096 float", quillet::kRatios);
  benchmark::Shutdown();
  return 0;
}
