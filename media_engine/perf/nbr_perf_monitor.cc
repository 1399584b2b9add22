#include "media_engine/perf/nbr_perf_monitor.h"

#include <sys/resource.h>

#include <algorithm>

#include "base/engine/not_available.h"
#include "base/media/nbr_clock.h"
#include "base/media/nbr_host_info.h"
#include "media_engine/nbr_global_context.h"

namespace nbr {

NBRPerfMonitor::NBRPerfMonitor(NBRGlobalContext* context, int32_t interval_ms)
    : context_(context), interval_ms_(interval_ms > 0 ? interval_ms : 2000) {}

bool NBRPerfMonitor::tick(int64_t now_ms) {
  if (!context_)
    return false;
  ++tick_count_;
  last_tick_ms_ = now_ms;
  if (context_->perf_manager_on.load() && !context_->perf_manager_busy.load()) {
    ++run_count_;
    // The perf manager that adapts the local encoders is not part of this
    // build.
    vexo::NotAvailableVoid("perf monitor", "perf manager");
  }
  return true;
}

NBRPerformanceCollector::NBRPerformanceCollector(int32_t memory_mb,
                                                 int32_t processors,
                                                 NbrClock* clock,
                                                 NBRGlobalContext* context)
    : memory_mb_(memory_mb),
      processors_(std::max(processors, 1)),
      clock_(clock),
      own_clock_(clock ? nullptr : std::make_unique<NbrSteadyClock>()),
      context_(context) {}

NBRPerformanceCollector::~NBRPerformanceCollector() = default;

NBRPerformanceCollector* NBRPerformanceCollector::CreateForHost(
    NBRGlobalContext* context) {
  int threads_per_core = 0;
  const int cores = NbrGetCpuCores(&threads_per_core);
  const int logical = cores * std::max(threads_per_core, 1);
  return new NBRPerformanceCollector(NbrGetMemoryMb(), logical, nullptr,
                                     context);
}

int64_t NBRPerformanceCollector::ProcessCpuTimeNs() {
  struct rusage usage;
  if (getrusage(RUSAGE_SELF, &usage) != 0)
    return -1;
  auto to_ns = [](const struct timeval& tv) {
    return static_cast<int64_t>(tv.tv_sec) * 1000000000 +
           static_cast<int64_t>(tv.tv_usec) * 1000;
  };
  return to_ns(usage.ru_utime) + to_ns(usage.ru_stime);
}

bool NBRPerformanceCollector::sample() {
  NbrClock* clock = clock_ ? clock_ : own_clock_.get();
  const int64_t now_ns = clock->NowNs();
  const int64_t cpu_ns = ProcessCpuTimeNs();
  if (cpu_ns < 0)
    return false;
  const bool have_previous = last_wall_ns_ >= 0 && last_cpu_ns_ >= 0;
  const int64_t wall_delta = now_ns - last_wall_ns_;
  const int64_t cpu_delta = cpu_ns - last_cpu_ns_;
  last_wall_ns_ = now_ns;
  last_cpu_ns_ = cpu_ns;
  // The system-wide figures need the platform's host statistics.
  vexo::NotAvailableVoid("performance collector", "system cpu usage");
  if (!have_previous || wall_delta <= 0 || cpu_delta < 0)
    return false;
  last_process_cpu_usage_ = static_cast<double>(cpu_delta) /
                            (static_cast<double>(wall_delta) * processors_);
  if (context_)
    context_->process_cpu_usage.store(last_process_cpu_usage_);
  return true;
}

}  // namespace nbr
