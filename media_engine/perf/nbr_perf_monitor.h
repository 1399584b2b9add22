/*
 * NBRPerfMonitor: the media engine's monitor step. Each tick runs the perf
 * manager when the global context's perf-manager switch is on and its busy
 * flag is off.
 *
 * NBRPerformanceCollector: measures the process and the machine at every
 * run of the engine's performance task and stores the process CPU usage in
 * the global context.
 *
 * Threads: the monitor ticks on the worker thread; the collector samples on
 * the engine's statistics thread. Neither has a lock of its own.
 */
#ifndef MEDIA_ENGINE_PERF_NBR_PERF_MONITOR_H_
#define MEDIA_ENGINE_PERF_NBR_PERF_MONITOR_H_

#include <stdint.h>

#include <memory>

namespace nbr {

class NbrClock;
class NBRGlobalContext;

class NBRPerfMonitor {
 public:
  // An interval of 0 or less becomes 2000 ms.
  NBRPerfMonitor(NBRGlobalContext* context, int32_t interval_ms);

  // Runs the perf manager when it is switched on and not busy; returns
  // whether the monitor has a global context.
  bool tick(int64_t now_ms);

  int32_t interval_ms() const { return interval_ms_; }
  // Ticks seen and perf manager runs asked for.
  int64_t tick_count() const { return tick_count_; }
  int64_t run_count() const { return run_count_; }
  int64_t last_tick_ms() const { return last_tick_ms_; }

 private:
  NBRGlobalContext* const context_;
  const int32_t interval_ms_;
  int64_t tick_count_ = 0;
  int64_t run_count_ = 0;
  int64_t last_tick_ms_ = -1;
};

class NBRPerformanceCollector {
 public:
  // `memory_mb` and `processors` describe the machine (processors at least
  // 1); `clock` is not owned (null: the steady clock).
  NBRPerformanceCollector(int32_t memory_mb,
                          int32_t processors,
                          NbrClock* clock,
                          NBRGlobalContext* context);
  ~NBRPerformanceCollector();

  // The machine's figures from the host probes.
  static NBRPerformanceCollector* CreateForHost(NBRGlobalContext* context);

  // Measures the process CPU usage since the previous sample (a fraction of
  // all processors) and stores it in the global context; the system-wide
  // figures have no probe in this build. False on the first sample (nothing
  // to compare with) and when the process times cannot be read.
  bool sample();

  int32_t memory_mb() const { return memory_mb_; }
  int32_t processors() const { return processors_; }
  double last_process_cpu_usage() const { return last_process_cpu_usage_; }

  // Process CPU time in nanoseconds (user and system); -1 when unknown.
  // Replaceable for tests.
  virtual int64_t ProcessCpuTimeNs();

 private:
  const int32_t memory_mb_;
  const int32_t processors_;
  NbrClock* const clock_;
  std::unique_ptr<NbrClock> own_clock_;
  NBRGlobalContext* const context_;
  int64_t last_wall_ns_ = -1;
  int64_t last_cpu_ns_ = -1;
  double last_process_cpu_usage_ = 0.0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_PERF_NBR_PERF_MONITOR_H_
