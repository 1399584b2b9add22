// Engine component 22: drives the engine's periodic statistics. A repeating
// timer on the worker queue asks the session mux for its peer connection's
// statistics report every period (2000 ms unless configured); the arriving
// report goes, with the per-stream entries of the stream observer hub and
// the measured interval, into the statistics cache, which publishes
// "OnSysStats". The controller owns the cache and the data-channel message
// statistics and follows the signaling connection state and network type
// from the engine's bus.
#ifndef ENGINE_COMPONENTS_VEXO_RTC_STATS_REPORT_CONTROLLER_H_
#define ENGINE_COMPONENTS_VEXO_RTC_STATS_REPORT_CONTROLLER_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/engine/lifetime_guard.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_basic_timer.h"
#include "base/rtc/scoped_refptr.h"
#include "rtc/util/logsdk/engine_services.h"
#include "stats/model/rtc_stats_report.h"

namespace vexo {

class DcMessageStats;
class PCSessionMux;
class StatsCache;
class StatsObserver;
class StreamInfoRegistry;

class StatsReportController : public LifetimeGuard, public VpaasConfigObserver {
 public:
  // Steady clock in nanoseconds; replaceable for tests.
  using Clock = std::function<int64_t()>;

  explicit StatsReportController(const EngineContextRef& engine);
  ~StatsReportController() override;
  StatsReportController(const StatsReportController&) = delete;
  StatsReportController& operator=(const StatsReportController&) = delete;

  // Component hooks, on the worker queue.
  static void CreateComponent(const EngineContextRef& engine);
  static void StartComponent(const EngineContextRef& engine);
  static void StopComponent(const EngineContextRef& engine);
  static void DestroyComponent(const EngineContextRef& engine);

  std::weak_ptr<StatsCache> GetStatsCache() const { return stats_cache_; }
  std::weak_ptr<DcMessageStats> GetStatsCollector() const {
    return dc_message_stats_;
  }
  void AddStatsListener(StatsObserver* listener);
  void RemoveStatsListener(StatsObserver* listener);
  // The cache keeps the first value as its quality state.
  void SetCacheState(int32_t state, int32_t detail);

  void Start();
  void Stop();

  // VpaasConfigObserver: the engine table's values, periods and the
  // dead-lock assertion.
  void OnConfigUpdated(const nbr::NBRMessageFieldMap& config) override;

  // The timer's task: asks the session mux for a report.
  void GatherStats(int32_t period_ms);
  // The session mux's report callback, on the thread that delivers it.
  void OnStatsReport(int32_t period_ms,
                     const rtc::scoped_refptr<const RTCStatsReport>& report,
                     const std::string& text);
  // On the worker queue: streams, interval, report, system figures.
  void ReportStats(const rtc::scoped_refptr<const RTCStatsReport>& report,
                   int32_t period_ms);

  int32_t period_ms() const { return period_ms_.load(); }
  int32_t connection_state() const { return connection_state_.load(); }
  int32_t network_type() const { return network_type_.load(); }
  const RepeatingTimer& gather_timer() const { return gather_timer_; }
  void SetClockForTesting(Clock clock) { clock_ = std::move(clock); }

 private:
  void DoStatsReportWork();
  void OnSignalingEvent(const BusMessage& message);
  std::string SubscriberName() const;
  template <typename F>
  void PostGuarded(int line, F closure);

  std::shared_ptr<StatsCache> stats_cache_;
  std::shared_ptr<DcMessageStats> dc_message_stats_;
  RepeatingTimer gather_timer_;
  std::atomic<int32_t> period_ms_{2000};
  int64_t last_report_ns_ = 0;  // Worker queue only.
  std::weak_ptr<PCSessionMux> session_mux_;
  std::weak_ptr<StreamInfoRegistry> stream_observer_hub_;
  std::atomic<int32_t> connection_state_{0};
  std::atomic<int32_t> network_type_{0};
  std::atomic<bool> deadlock_assert_{false};
  std::atomic<int32_t> deadlock_times_{10};
  EngineContextRef engine_;
  Clock clock_;
};

}  // namespace vexo

#endif  // ENGINE_COMPONENTS_VEXO_RTC_STATS_REPORT_CONTROLLER_H_
