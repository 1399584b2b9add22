/*
 * NBRPerfMonitor: the media engine's monitor step. Each tick runs the perf
 * manager when the global context's perf-manager switch is on and its busy
 * flag is off.
 * The performance collector lives in nbr_performance_collector.h.
 *
 * Threads: the monitor ticks on the worker thread; no lock of its own.
 */
#ifndef MEDIA_ENGINE_PERF_NBR_PERF_MONITOR_H_
#define MEDIA_ENGINE_PERF_NBR_PERF_MONITOR_H_

#include <stdint.h>

#include <memory>

#include "media_engine/perf/nbr_perf_manager.h"
#include "media_engine/perf/nbr_performance_collector.h"

namespace nbr {

class NBRGlobalContext;

class NBRPerfMonitor {
 public:
  // An interval of 0 or less becomes 2000 ms.
  NBRPerfMonitor(NBRGlobalContext* context, int32_t interval_ms);

  // Runs the perf manager when it is switched on, not busy and the engine
  // perf controller is not active; returns whether the monitor has a
  // global context.
  bool tick(int64_t now_ms);

  int32_t interval_ms() const { return interval_ms_; }
  // Ticks seen and perf manager runs asked for.
  int64_t tick_count() const { return tick_count_; }
  int64_t run_count() const { return run_count_; }
  int64_t last_tick_ms() const { return last_tick_ms_; }
  PerfMngr* perf_manager() { return &perf_manager_; }

 private:
  NBRGlobalContext* const context_;
  const int32_t interval_ms_;
  int64_t tick_count_ = 0;
  int64_t run_count_ = 0;
  int64_t last_tick_ms_ = -1;
  PerfMngr perf_manager_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_PERF_NBR_PERF_MONITOR_H_
