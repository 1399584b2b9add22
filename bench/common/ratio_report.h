// A main() for benchmarks that compare ours with a peer in one run: it runs
// the selected benchmarks as usual and then prints, for every pair whose
// both sides ran, "ours / peer = ratio" of the time per iteration (below 1
// means ours is faster). Used as
//   VEXO_BENCH_RATIO_MAIN({{"BM_OursPost/1000", "BM_PeerPost/1000"}})
#ifndef BENCH_COMMON_RATIO_REPORT_H_
#define BENCH_COMMON_RATIO_REPORT_H_

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vexo_bench {

using RatioPairs = std::vector<std::pair<std::string, std::string>>;

// Console output as usual, plus the real time of every run by name.
class RatioCollectingReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, so that piped output stays plain.
  RatioCollectingReporter()
      : benchmark::ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults
                                                          : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    benchmark::ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // With repetitions the median aggregate stands for the name.
      std::string name = run.benchmark_name();
      const std::string median_suffix = "_median";
      if (run.run_type == Run::RT_Aggregate) {
        if (name.size() <= median_suffix.size() ||
            name.compare(name.size() - median_suffix.size(),
                         median_suffix.size(), median_suffix) != 0) {
          continue;
        }
        name.resize(name.size() - median_suffix.size());
        medians_[name] = run.GetAdjustedRealTime();
      } else if (!run.error_occurred) {
        times_[name] = run.GetAdjustedRealTime();
      }
    }
  }

  void PrintRatios(const RatioPairs& pairs) const {
    bool header = false;
    for (const auto& pair : pairs) {
      const double ours = Find(pair.first);
      const double peer = Find(pair.second);
      if (ours <= 0 || peer <= 0)
        continue;
      if (!header) {
        std::printf("\nours / peer (time ratio, below 1: ours is faster)\n");
        header = true;
      }
      std::printf("%-48s %-40s %.3f\n", pair.first.c_str(), pair.second.c_str(),
                  ours / peer);
    }
  }

 private:
  double Find(const std::string& name) const {
    auto median = medians_.find(name);
    if (median != medians_.end())
      return median->second;
    auto it = times_.find(name);
    return it == times_.end() ? 0.0 : it->second;
  }

  std::map<std::string, double> times_;
  std::map<std::string, double> medians_;
};

inline int RunWithRatios(int argc, char** argv, const RatioPairs& pairs) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  RatioCollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios(pairs);
  benchmark::Shutdown();
  return 0;
}

}  // namespace vexo_bench

#define VEXO_BENCH_RATIO_MAIN(...)                               \
  int main(int argc, char** argv) {                              \
    return ::vexo_bench::RunWithRatios(argc, argv, __VA_ARGS__); \
  }

#endif  // BENCH_COMMON_RATIO_REPORT_H_
