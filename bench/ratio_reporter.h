// A console reporter that also keeps each benchmark's real time per iteration, so a program can
// print the ratio of a measurement to its reference after the run. With repetitions the median
// is kept; otherwise the single run.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace qlbench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      if (r.error_occurred) continue;
      // (a benchmark with arguments is kept as "name/arg")
      const std::string name =
          r.run_name.args.empty() ? r.run_name.function_name : r.run_name.function_name + "/" + r.run_name.args;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        times_[name] = r.GetAdjustedRealTime();
        medians_.insert(name);
      } else if (r.run_type == Run::RT_Iteration && !medians_.count(name)) {
        times_[name] = r.GetAdjustedRealTime();
      }
    }
  }

  // Time per iteration of a benchmark (in the run's time unit), if it ran without error.
  std::optional<double> time(const std::string& name) const {
    auto it = times_.find(name);
    if (it == times_.end() || it->second <= 0) return std::nullopt;
    return it->second;
  }

 private:
  std::map<std::string, double> times_;
  std::set<std::string> medians_;
};

// The body of a benchmark program's main: runs the benchmarks the command line selects, then
// lets summary print its ratios from the kept times.
inline int runBenchmarks(int argc, char** argv, const std::function<void(const RatioReporter&)>& summary) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  summary(reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace qlbench
