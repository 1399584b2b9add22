#include "engine/components/vexo_rtc_stats_report_controller.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "base/engine/persistent_cache.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "engine/components/stream_info_registry.h"
#include "engine/kit/kit_operation.h"
#include "room/session_mux/pc_session_mux.h"
#include "rtc/util/logsdk/engine_config_keys.h"
#include "rtc/util/logsdk/log_report.h"
#include "stats/dc_message_stats.h"
#include "stats/stream_stats/stats_cache.h"

namespace vexo {
namespace stats_report_controller {

constexpr char kSourceFile[] = "vexo_rtc_stats_report_controller";
constexpr int32_t kSignalingEventType = 0x1000E;
constexpr int32_t kDefaultPeriodMs = 2000;
constexpr int32_t kDefaultDeadlockTimes = 10;
constexpr int32_t kConnected = 3;

// The stored period: the text's leading decimal integer; anything else (no
// digits, a negative or an out-of-range value) gives the default.
int32_t PeriodFromText(const std::string& text) {
  if (text.empty())
    return kDefaultPeriodMs;
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || value < 0 || value > INT32_MAX)
    return kDefaultPeriodMs;
  return static_cast<int32_t>(value);
}

template <typename T>
const T* Param(const BusMessage& message, const char* name) {
  return static_cast<const T*>(BusMessage::GetParam(message, name).get());
}

}  // namespace stats_report_controller

StatsReportController::StatsReportController(const EngineContextRef& engine)
    : engine_(engine), clock_(&SteadyNowNs) {
  stream_observer_hub_ = GetStreamInfoRegistry(engine_);
  session_mux_ = GetPCSessionMux(engine_);
  stats_cache_ = std::make_shared<StatsCache>(engine_);
  dc_message_stats_ = std::make_shared<DcMessageStats>();
  stats_cache_->SetDcMessageStats(dc_message_stats_);
  MessageBus::Subscribe(
      stats_report_controller::kSignalingEventType,
      Wrap([this](const BusMessage& message) { OnSignalingEvent(message); }),
      SubscriberName(), engine_);
}

StatsReportController::~StatsReportController() {
  MessageBus::Unsubscribe(stats_report_controller::kSignalingEventType,
                          SubscriberName(), engine_);
  // The dispatcher holds a plain pointer: leave it also when Stop never ran.
  if (auto dispatcher = GetEngineVpaasDispatcher(engine_).lock())
    dispatcher->RemoveObserver(this);
  Invalidate();
  gather_timer_.Stop();
}

void StatsReportController::CreateComponent(const EngineContextRef& engine) {
  if (engine.HasComponent(kSlotStatsReportController))
    return;
  engine.SetComponent(kSlotStatsReportController,
                      std::make_shared<StatsReportController>(engine));
}

void StatsReportController::StartComponent(const EngineContextRef& engine) {
  if (auto controller = engine.GetComponentAs<StatsReportController>(
          kSlotStatsReportController))
    controller->Start();
}

void StatsReportController::StopComponent(const EngineContextRef& engine) {
  if (auto controller = engine.GetComponentAs<StatsReportController>(
          kSlotStatsReportController))
    controller->Stop();
}

void StatsReportController::DestroyComponent(const EngineContextRef& engine) {
  if (engine.HasComponent(kSlotStatsReportController))
    engine.RemoveComponent(kSlotStatsReportController);
}

std::string StatsReportController::SubscriberName() const {
  char name[32];
  std::snprintf(name, sizeof(name), "0x%016" PRIxPTR,
                reinterpret_cast<uintptr_t>(this));
  return name;
}

template <typename F>
void StatsReportController::PostGuarded(int line, F closure) {
  PostGuardedTask(engine_.GetWorkerQueue(), *this,
                  SourceLocation(stats_report_controller::kSourceFile, line),
                  std::move(closure));
}

void StatsReportController::AddStatsListener(StatsObserver* listener) {
  if (stats_cache_)
    stats_cache_->AddObserver(listener);
}

void StatsReportController::RemoveStatsListener(StatsObserver* listener) {
  if (stats_cache_)
    stats_cache_->RemoveObserver(listener);
}

void StatsReportController::SetCacheState(int32_t state, int32_t detail) {
  (void)detail;
  if (stats_cache_)
    stats_cache_->SetQualityState(state);
}

void StatsReportController::Start() {
  if (auto dispatcher = GetEngineVpaasDispatcher(engine_).lock())
    dispatcher->AddObserver(this);
  gather_timer_.SetTaskQueue(engine_.GetWorkerQueue().lock());
  DoStatsReportWork();
}

void StatsReportController::Stop() {
  if (auto dispatcher = GetEngineVpaasDispatcher(engine_).lock())
    dispatcher->RemoveObserver(this);
  gather_timer_.Stop();
}

void StatsReportController::DoStatsReportWork() {
  std::string key = engine_.app_id() + "StatsFreq";
  int32_t period =
      stats_report_controller::PeriodFromText(persistentcache_get_value(key));
  period_ms_ = period;
  VEXO_ENGINE_LOG(kEngineLogInfo, "Stats")
      << "stats gather timer: " << period << "ms";
  gather_timer_.Start(Wrap([this, period] { GatherStats(period); }), period,
                      false);
}

void StatsReportController::GatherStats(int32_t period_ms) {
  PostGuarded(__LINE__, [this, period_ms] {
    std::shared_ptr<PCSessionMux> mux = session_mux_.lock();
    if (!mux || !stats_cache_)
      return;
    mux->GetStats(Wrap(
        [this, period_ms](const rtc::scoped_refptr<const RTCStatsReport>& r,
                          const std::string& text) {
          OnStatsReport(period_ms, r, text);
        }));
  });
}

void StatsReportController::OnStatsReport(
    int32_t period_ms,
    const rtc::scoped_refptr<const RTCStatsReport>& report,
    const std::string& text) {
  (void)text;
  PostGuarded(__LINE__,
              [this, report, period_ms] { ReportStats(report, period_ms); });
}

void StatsReportController::ReportStats(
    const rtc::scoped_refptr<const RTCStatsReport>& report,
    int32_t period_ms) {
  std::shared_ptr<StreamInfoRegistry> hub = stream_observer_hub_.lock();
  if (!hub)
    return;
  std::map<std::string, StreamStatsEntry> entries;
  hub->CollectStreamStats(&entries);
  int64_t now = clock_();
  int32_t interval = period_ms;
  if (last_report_ns_ >= 1000000 || last_report_ns_ <= -1000000)
    interval = static_cast<int32_t>((now - last_report_ns_) / 1000000);
  period_ms_ = interval;
  last_report_ns_ = now;
  if (!stats_cache_)
    return;
  stats_cache_->UpdateStreams(
      entries, static_cast<uint32_t>(std::max(interval, 0)),
      connection_state_.load() == stats_report_controller::kConnected,
      network_type_.load() != 0);
  stats_cache_->OnStatsReport(report);
  stats_cache_->ReportSystemStats();
}

void StatsReportController::OnSignalingEvent(const BusMessage& message) {
  const int32_t* kind =
      stats_report_controller::Param<int32_t>(message, "sig_name");
  if (!kind)
    return;
  // Signaling kinds 0 to 5 and the connection state each one gives.
  static const int32_t kStateOfKind[] = {1, 2, 3, 4, 0, 5};
  if (*kind >= 0 && *kind <= 5) {
    int32_t state = kStateOfKind[*kind];
    PostGuarded(__LINE__, [this, state] { connection_state_ = state; });
    return;
  }
  if (*kind != 8)
    return;
  BusMessage copy = message;
  PostGuarded(__LINE__, [this, copy] {
    const int32_t* network =
        stats_report_controller::Param<int32_t>(copy, "network");
    network_type_ = network ? *network : 0;
  });
}

void StatsReportController::OnConfigUpdated(
    const nbr::NBRMessageFieldMap& config) {
  bool deadlock = config.get_bool(kEngineKeyDeadLockAssert).value_or(false);
  int32_t times = config.get_int(kEngineKeyDeadLockTimes)
                      .value_or(stats_report_controller::kDefaultDeadlockTimes);
  deadlock_assert_ = deadlock;
  deadlock_times_ = times;
  if (std::shared_ptr<LogReport> report = GetLogReportComponent(engine_))
    report->SetServerConfig(deadlock, times);
  if (deadlock && stats_cache_)
    stats_cache_->SetDeadlockAbort(true, times);
  uint32_t configured =
      config.get_uint32(kEngineKeyStatsFreq)
          .value_or(stats_report_controller::kDefaultPeriodMs);
  int32_t period =
      configured > INT32_MAX ? INT32_MAX : static_cast<int32_t>(configured);
  if (period != period_ms_.load()) {
    period_ms_ = period;
    gather_timer_.SetInterval(period);
  }
}

}  // namespace vexo
