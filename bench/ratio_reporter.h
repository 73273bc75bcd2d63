// The benchmarks' reporter: Google Benchmark's console output, plus each
// benchmark's real and CPU time per iteration, so that a program can print its
// operations as ratios to their peer or floor measured in the same run.  With
// --benchmark_repetitions a time is the median of the repetitions, so that one
// repetition slowed by other work on the machine does not decide a ratio.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace quillet {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration) {
        realTimes_[run.benchmark_name()].push_back(run.GetAdjustedRealTime());
        cpuTimes_[run.benchmark_name()].push_back(run.GetAdjustedCPUTime());
      }
    ConsoleReporter::ReportRuns(runs);
  }
  // Real (wall-clock) time; 0 when the benchmark did not run (filtered out on
  // the command line).
  double Time(const std::string& name) const { return Median(realTimes_, name); }
  // CPU time: the main thread's, or every thread's for a benchmark that asks
  // for MeasureProcessCPUTime.
  double CPUTime(const std::string& name) const { return Median(cpuTimes_, name); }

 private:
  using Times = std::map<std::string, std::vector<double>>;
  static double Median(const Times& times, const std::string& name) {
    auto found = times.find(name);
    if (found == times.end()) return 0.0;
    std::vector<double> sorted = found->second;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t middle = sorted.size() / 2;
    return sorted.size() % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2.0;
  }
  Times realTimes_, cpuTimes_;
};

}  // namespace quillet
