#include "media_engine/perf/nbr_perf_monitor.h"

#include "media_engine/context/nbr_global_context.h"

namespace nbr {

NBRPerfMonitor::NBRPerfMonitor(NBRGlobalContext* context, int32_t interval_ms)
    : context_(context),
      interval_ms_(interval_ms > 0 ? interval_ms : 2000),
      perf_manager_(context, interval_ms_) {}

bool NBRPerfMonitor::tick(int64_t now_ms) {
  if (!context_)
    return false;
  ++tick_count_;
  last_tick_ms_ = now_ms;
  if (context_->perf_manager_on.load() && !context_->perf_manager_busy.load() &&
      context_->engine_perf_active.load() == 0) {
    ++run_count_;
    perf_manager_.run(now_ms);
  }
  return true;
}

}  // namespace nbr
