// A full frame of the Cookbook 245 in its full-width mode (mode 1: 242 rows, each
// a triple read of 759 conversions), read by the driver from the register-level
// simulator, beside the floor its converter timing sets: the 4 us and 7 us waits
// of every conversion, busy-waited the same way in the same run.  Prints the
// driver's time per conversion over the floor's (goal: close to 1.0; what is
// above 1 is port traffic, the simulation and the driver's own work).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "camera/drivers/cookbook/cookbook_camera.h"
#include "camera/simulators/cookbook/cookbook_simulator.h"
#include "camera/hardware/parallel_port.h"

using namespace quillet;

namespace {

constexpr int kRows = 242;
constexpr int kConversionsPerRow = 759;
constexpr int kWidth = 755;

void DriverFrame(benchmark::State& state) {
  CookbookSimulator simulator(CookbookSimulator::SkyFromDemoImage());
  UsePortBackend(&simulator);
  if (OpenCookbookDriver(0x378) != 1) state.SkipWithError("the simulated port did not open");
  UsePortBackend(nullptr);
  SetCookbookReadoutMode(1);
  std::vector<uint16_t> row(kWidth);
  for (auto _ : state) {
    state.PauseTiming();
    StartCookbookExposure(1);
    state.ResumeTiming();
    EndCookbookExposure();
    for (int y = 0; y < kRows; ++y) GetCookbookImageDataRow(row.data());
    benchmark::DoNotOptimize(row.data());
  }
  CloseCookbookDriver();
  if (!simulator.Violations().empty()) state.SkipWithError(simulator.Violations().front().c_str());
}

void DelayFloor(benchmark::State& state) {
  for (auto _ : state)
    for (int k = 0; k < kRows * kConversionsPerRow; ++k) {
      DelayMicroseconds(4);
      DelayMicroseconds(7);
    }
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        seconds[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
  }
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("driver_mode1_frame", DriverFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
  benchmark::RegisterBenchmark("delay_floor_mode1_frame", DelayFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double samples = static_cast<double>(kRows) * kConversionsPerRow;
  const auto driver = reporter.seconds.find("driver_mode1_frame/iterations:3/real_time");
  const auto floor = reporter.seconds.find("delay_floor_mode1_frame/iterations:3/real_time");
  if (driver == reporter.seconds.end() || floor == reporter.seconds.end()) {
    std::printf("\nno ratio: a run is missing\n");
    return 1;
  }
  std::printf("\nper conversion: driver %.2f us, delay floor %.2f us (nominal 11 us); driver / floor %.3f\n",
              driver->second / samples * 1e6, floor->second / samples * 1e6, driver->second / floor->second);
  return 0;
}
