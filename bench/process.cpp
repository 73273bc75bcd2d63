// Processing speed on 4096 x 4096 float images of one and three planes, against
// OpenCV 4 in the same run: convolution 3 x 3 and 5 x 5 (cv::filter2D), an
// arbitrary rotation with nearest-neighbour lookup (cv::warpAffine), flips
// (cv::flip), adding and multiplying by a constant (cv::add, cv::multiply); and
// one Clip preview step (clip, statistics, render) against memcpy of the samples.
// Both sides write into arrays made beforehand.  Prints every ratio (goal in
// brackets): below 1 the program is the faster.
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

void BM_ConvolveQuillet(benchmark::State& state) {
  Kernel kernel;
  GetConvolutionKernel(state.range(1) == 3 ? KERNEL_SOFT_SMOOTH : KERNEL_HARD_SMOOTH, &kernel);
  Frame& frame = FrameOf(state);
  for (auto _ : state) ConvolveSamples(frame.samples, frame.target, &kernel);
}

void BM_ConvolveOpenCV(benchmark::State& state) {
  const int size = static_cast<int>(state.range(1));
  const cv::Mat kernel(size, size, CV_32F, cv::Scalar(size == 3 ? 1.0f / 9.0f : 0.04f));
  Frame& frame = FrameOf(state);
  for (auto _ : state) cv::filter2D(frame.matrix, frame.matrixTarget, -1, kernel);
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

// Arguments: planes, then the kernel size / flip direction (1 horizontal, 0
// vertical) / operation (1 add, 0 multiply).
#define PAIR(name, ...)                                                                                 \
  BENCHMARK(BM_##name##Quillet)->ArgsProduct(__VA_ARGS__)->Unit(benchmark::kMillisecond)->UseRealTime(); \
  BENCHMARK(BM_##name##OpenCV)->ArgsProduct(__VA_ARGS__)->Unit(benchmark::kMillisecond)->UseRealTime()
PAIR(Convolve, {{1, 3}, {3, 5}});
PAIR(Rotate, {{1, 3}});
PAIR(Flip, {{1, 3}, {1, 0}});
PAIR(Arithmetic, {{1, 3}, {1, 0}});
#undef PAIR
BENCHMARK(BM_CopyMono)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_ClipPreviewStep)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace
}  // namespace quillet

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  quillet::Shared();  // build the frames before any timing starts
  std::printf("OpenCV %s with %d threads\n", CV_VERSION, cv::getNumThreads());
  quillet::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  struct Pair {
    const char* label;
    std::string quillet, peer;
    double goal;
  };
  std::vector<Pair> pairs;
  auto name = [](const char* base, const char* args) { return std::string(base) + "/" + args + "/real_time"; };
  const char* arguments[] = {"1/3", "1/5", "3/3", "3/5"};
  for (const char* args : arguments)
    pairs.push_back({"convolve planes/size", name("BM_ConvolveQuillet", args), name("BM_ConvolveOpenCV", args), 1.0});
  for (const char* args : {"1", "3"})
    pairs.push_back({"rotate 30 deg planes", name("BM_RotateQuillet", args), name("BM_RotateOpenCV", args), 1.0});
  for (const char* args : {"1/1", "1/0", "3/1", "3/0"})
    pairs.push_back({"flip planes/horizontal", name("BM_FlipQuillet", args), name("BM_FlipOpenCV", args), 1.0});
  for (const char* args : {"1/1", "1/0", "3/1", "3/0"})
    pairs.push_back({"constant planes/add", name("BM_ArithmeticQuillet", args), name("BM_ArithmeticOpenCV", args), 1.0});
  pairs.push_back({"clip preview step", "BM_ClipPreviewStep/real_time", "BM_CopyMono/real_time", 5.0});
  std::printf("\nratio of the program's time to the peer's (goal in brackets):\n");
  for (const Pair& pair : pairs) {
    const double mine = reporter.Time(pair.quillet), theirs = reporter.Time(pair.peer);
    if (mine <= 0.0 || theirs <= 0.0) continue;  // filtered out on the command line
    std::printf("  %-24s %-30s %6.2f x  (<= %.0f x)\n", pair.label, pair.quillet.c_str() + 3, mine / theirs, pair.goal);
  }
  // Its work in processor time of all threads, which a busy machine does not inflate.
  const double clip = reporter.CpuTime("BM_ClipPreviewStep/real_time"), copy = reporter.CpuTime("BM_CopyMono/real_time");
  if (clip > 0.0 && copy > 0.0) std::printf("  clip preview step, processor time: %.2f x memcpy\n", clip / copy);
  benchmark::Shutdown();
  return 0;
}
