// Cost of the performance collection: one NBRSystemProbe CPU sample of a
// process with 40 threads (µs and heap allocations per sample) beside the
// floor of one read of /proc/self/stat, and one update_performance step of
// the engine perf controller with six units.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "bench/common/allocation_counter.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/perf/nbr_perf_controller.h"
#include "media_engine/perf/nbr_system_probe.h"

namespace {

// 39 parked threads besides the benchmark's own.
class ParkedThreads {
 public:
  explicit ParkedThreads(int count) {
    for (int i = 0; i < count; ++i) {
      threads_.emplace_back([this] {
        while (!stop_)
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
      });
    }
  }
  ~ParkedThreads() {
    stop_ = true;
    for (std::thread& t : threads_)
      t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

void BM_ProbeSampleOf40Threads(benchmark::State& state) {
  ParkedThreads parked(39);
  nbr::NBRSystemProbe probe;
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    benchmark::DoNotOptimize(probe.process_cpu_usage());
    benchmark::DoNotOptimize(probe.system_cpu_usage());
  }
  state.counters["threads"] = probe.thread_count();
  state.counters["allocs_per_sample"] = benchmark::Counter(
      static_cast<double>(vexo_bench::HeapAllocations() - before),
      benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ProbeSampleOf40Threads)->Unit(benchmark::kMicrosecond);

// The floor: one open, read and close of /proc/self/stat.
void BM_ReadProcSelfStat(benchmark::State& state) {
  char buffer[1024];
  for (auto _ : state) {
    const int fd = open("/proc/self/stat", O_RDONLY);
    benchmark::DoNotOptimize(read(fd, buffer, sizeof(buffer)));
    close(fd);
  }
}
BENCHMARK(BM_ReadProcSelfStat)->Unit(benchmark::kMicrosecond);

class SixUnits : public nbr::PerfUnitHandler {
 public:
  int32_t kind() const override { return 1; }
  bool can_degrade(uint32_t) override { return true; }
  bool can_upgrade(uint32_t) override { return true; }
};

void BM_UpdatePerformanceSixUnits(benchmark::State& state) {
  nbr::NBRGlobalContext context(0);
  context.perf_control().manual_enabled = false;
  context.perf_control().auto_enabled = true;
  context.perf_control().skip_first = 0;
  context.perf_control().adjust_order = {4, 1, 5, 2, 3, 6};
  SixUnits handler;
  nbr::NBRPerfController controller(&context, nullptr);
  controller.register_unit_handler(&handler);
  controller.update_configure();
  // Alternating overuse and underuse runs keep every branch busy.
  uint32_t sample = 0;
  for (auto _ : state) {
    context.system_cpu_usage.store((sample++ / 12) % 2 ? 0.9 : 0.1);
    controller.update_performance();
  }
}
BENCHMARK(BM_UpdatePerformanceSixUnits)->Unit(benchmark::kNanosecond);

}  // namespace
