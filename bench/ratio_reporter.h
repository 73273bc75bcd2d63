// The benchmarks' reporter: Google Benchmark's console output, plus each
// benchmark's real and processor time per iteration, so that a program can print
// its operations as ratios to their peer or floor measured in the same run.
// With --benchmark_repetitions the median of the repetitions is kept.
//
// On a busy machine the real time is mostly time spent waiting for a core; the
// processor time (of every thread of the process, for benchmarks that measure
// it so) is the work done, and its ratio says how the code compares there.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace quillet {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration) {
        real_[Key(run)].push_back(run.GetAdjustedRealTime());
        cpu_[Key(run)].push_back(run.GetAdjustedCPUTime());
      }
    ConsoleReporter::ReportRuns(runs);
  }
  // Benchmarks are named as run, without the "/process_time" that measuring the
  // processor time of all threads adds ("BM_Copy/real_time").
  // Real time; 0 when the benchmark did not run (filtered out on the command line).
  double Time(const std::string& name) const { return Median(real_, name); }
  // Processor time, likewise.
  double CpuTime(const std::string& name) const { return Median(cpu_, name); }

 private:
  static std::string Key(const Run& run) {
    std::string name = run.benchmark_name();
    const std::string tag = "/process_time";
    if (const size_t at = name.find(tag); at != std::string::npos) name.erase(at, tag.size());
    return name;
  }
  using Times = std::map<std::string, std::vector<double>>;
  static double Median(const Times& times, const std::string& name) {
    auto found = times.find(name);
    if (found == times.end() || found->second.empty()) return 0.0;
    std::vector<double> sorted = found->second;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  }
  Times real_, cpu_;
};

// One printed ratio: what it compares, the program's and the peer's benchmark
// (run with UseRealTime), and the goal the ratio should stay below.
struct RatioRow {
  const char* meaning;
  const char* quillet;
  const char* peer;
  double goal;
};

// Prints a table of the rows' real and processor time ratios under `heading`;
// rows filtered out on the command line are left out.
template <std::size_t N>
void PrintRatioRows(const RatioReporter& reporter, const char* heading, const RatioRow (&rows)[N]) {
  std::printf("  %-44s %7s %7s  goal\n", heading, "real", "cpu");
  for (const RatioRow& row : rows) {
    const std::string mine = std::string(row.quillet) + "/real_time", theirs = std::string(row.peer) + "/real_time";
    const double real = reporter.Time(mine) / reporter.Time(theirs), cpu = reporter.CpuTime(mine) / reporter.CpuTime(theirs);
    if (!(real > 0.0 && cpu > 0.0)) continue;
    std::printf("  %-44s %6.2fx %6.2fx  <= %.0fx\n", row.meaning, real, cpu, row.goal);
  }
}

}  // namespace quillet
