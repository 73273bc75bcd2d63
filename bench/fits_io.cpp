// FITS reading and writing of 4096 x 4096 images by the program and by cfitsio
// (fits_read_pix / fits_write_pix to and from 32-bit floats), for BITPIX 16 with
// BZERO 32768 and for BITPIX -32.  Each pair runs in the same process on the same
// files, and the program's time over cfitsio's is printed as a ratio (goal: <= 1).
#include <benchmark/benchmark.h>
#include <fitsio.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "image/fits_file.h"
#include "image/fits_image.h"

using namespace quillet;

namespace {

constexpr int kSide = 4096;

struct Format {
  const char* name;
  int32_t bitpix;
  double bzero;
  int cfitsioImageType;
};
const Format kFormats[] = {{"u16", 16, 32768.0, USHORT_IMG}, {"f32", -32, 0.0, FLOAT_IMG}};

std::string PathFor(const char* who, const Format& format) {
  return std::string(QUILLET_BINARY_DIR) + "/bench/fits_io_" + who + "_" + format.name + ".fit";
}

// A star-field-like image: whole counts for the 16-bit file, fractions for floats.
FITSImage* MakeImage(const Format& format) {
  FITSImage* image = CreateFITSImage(format.bitpix, 2, kSide, kSide, 1, format.bzero, 1.0);
  if (!image) std::abort();
  uint32_t state = 12345;
  for (int r = 0; r < kSide; ++r)
    for (int c = 0; c < kSide; ++c) {
      state = state * 1664525u + 1013904223u;
      float value = 1000.0f + static_cast<float>(state >> 20);
      image->data[0][r][c] = format.bitpix == 16 ? value : value * 0.37f;
    }
  return image;
}

void WriteWithProgram(const FITSImage* image, const std::string& path) {
  std::FILE* stream = std::fopen(path.c_str(), "wb");
  if (!stream || !WriteFITSFile(stream, image) || std::fclose(stream) != 0) std::abort();
}

void ProgramRead(benchmark::State& state, const Format* format) {
  std::string path = PathFor("program", *format);
  for (auto _ : state) {
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    FITSImage* image = ReadFITSFile(stream);
    std::fclose(stream);
    if (!image) std::abort();
    benchmark::DoNotOptimize(image->data[0][kSide - 1][kSide - 1]);
    FreeFITSImage(image);
  }
}

void CfitsioRead(benchmark::State& state, const Format* format) {
  std::string path = PathFor("program", *format);
  for (auto _ : state) {
    fitsfile* file = nullptr;
    int status = 0;
    float* samples = static_cast<float*>(std::malloc(sizeof(float) * kSide * kSide));
    long first[2] = {1, 1};
    fits_open_file(&file, path.c_str(), READONLY, &status);
    fits_read_pix(file, TFLOAT, first, static_cast<LONGLONG>(kSide) * kSide, nullptr, samples, nullptr, &status);
    fits_close_file(file, &status);
    if (status) std::abort();
    benchmark::DoNotOptimize(samples[kSide * kSide - 1]);
    std::free(samples);
  }
}

void ProgramWrite(benchmark::State& state, const Format* format) {
  FITSImage* image = MakeImage(*format);
  std::string path = PathFor("written", *format);
  for (auto _ : state) WriteWithProgram(image, path);
  FreeFITSImage(image);
}

void CfitsioWrite(benchmark::State& state, const Format* format) {
  FITSImage* image = MakeImage(*format);
  // cfitsio writes from one contiguous buffer.
  float* samples = static_cast<float*>(std::malloc(sizeof(float) * kSide * kSide));
  for (int r = 0; r < kSide; ++r)
    for (int c = 0; c < kSide; ++c) samples[static_cast<std::size_t>(r) * kSide + c] = image->data[0][r][c];
  std::string path = std::string(1, '!').append(PathFor("written", *format));  // "!" overwrites
  for (auto _ : state) {
    fitsfile* file = nullptr;
    int status = 0;
    long axes[2] = {kSide, kSide};
    long first[2] = {1, 1};
    fits_create_file(&file, path.c_str(), &status);
    fits_create_img(file, format->cfitsioImageType, 2, axes, &status);
    fits_write_pix(file, TFLOAT, first, static_cast<LONGLONG>(kSide) * kSide, samples, &status);
    fits_close_file(file, &status);
    if (status) std::abort();
  }
  std::free(samples);
  FreeFITSImage(image);
}

// Collects the time per iteration of every run so that the ratios can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration) {
        seconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        cpuSeconds[run.benchmark_name()] = run.GetAdjustedCPUTime();
      }
  }
  std::map<std::string, double> seconds, cpuSeconds;
};

}  // namespace

int main(int argc, char** argv) {
  std::system((std::string("mkdir -p ") + QUILLET_BINARY_DIR + "/bench").c_str());
  for (const Format& format : kFormats) {
    FITSImage* image = MakeImage(format);
    WriteWithProgram(image, PathFor("program", format));
    FreeFITSImage(image);
    for (const char* operation : {"read", "write"}) {
      bool read = operation[0] == 'r';
      std::string suffix = std::string(operation) + "_" + format.name;
      benchmark::RegisterBenchmark(("program_" + suffix).c_str(), read ? ProgramRead : ProgramWrite, &format)
          ->Unit(benchmark::kMillisecond)->UseRealTime();
      benchmark::RegisterBenchmark(("cfitsio_" + suffix).c_str(), read ? CfitsioRead : CfitsioWrite, &format)
          ->Unit(benchmark::kMillisecond)->UseRealTime();
    }
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // CPU time is the steadier figure on a shared machine; real time includes the
  // kernel's file-cache work that both sides share.
  std::printf("\nprogram time / cfitsio time (goal <= 1.0):   real     cpu\n");
  for (const Format& format : kFormats)
    for (const char* operation : {"read", "write"}) {
      std::string suffix = std::string(operation) + "_" + format.name;
      auto program = reporter.seconds.find("program_" + suffix + "/real_time");
      auto cfitsio = reporter.seconds.find("cfitsio_" + suffix + "/real_time");
      if (program != reporter.seconds.end() && cfitsio != reporter.seconds.end())
        std::printf("  %-40s %.3f   %.3f\n", suffix.c_str(), program->second / cfitsio->second,
                    reporter.cpuSeconds[program->first] / reporter.cpuSeconds[cfitsio->first]);
    }
  return 0;
}
