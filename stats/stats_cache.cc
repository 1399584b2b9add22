#include "stats/stats_cache.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/engine/message_bus.h"
#include "base/engine/not_available.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "rtc/util/logsdk/persistent_cache.h"
#include "stats/dc_message_stats.h"
#include "stats/rtcstats_objects.h"
#include "stats/traces/callback_names.h"

namespace vexo {
namespace stats_cache {

constexpr char kSourceFile[] = "rtc_stats_cache";
constexpr int32_t kBusEngineDataCallback = 0x10008;
constexpr int kTaskCheckIntervalMs = 5000;
constexpr int kDcFlushIntervalMs = 10000;

// A member's value, or 0 of its type when the object lacks it.
template <typename T>
T ValueOrZero(const RTCStatsMember<T>& member) {
  return member.is_defined() ? *member : T();
}

template <typename T>
std::shared_ptr<BusParam> NumberParam(T value, std::string text) {
  return std::make_shared<BusParam>(std::make_shared<T>(value),
                                    std::make_shared<std::string>(text));
}

std::shared_ptr<BusParam> DoubleParam(double value) {
  return NumberParam<double>(value, std::to_string(value));
}

// The first object of type T in the report's order, or null.
template <typename T>
const T* FirstOfType(const RTCStatsReport& report) {
  for (const RTCStats& stats : report) {
    if (const T* typed = stats.cast_to<T>())
      return typed;
  }
  return nullptr;
}

}  // namespace stats_cache

StatsCache::StatsCache(const EngineContextRef& engine)
    : engine_(engine),
      queue_(std::make_shared<TaskQueue>(-1, "rtc_task_statistics_queue")) {
  queue_->Start();
  task_check_timer_.SetTaskQueue(queue_);
  task_check_timer_.Start(Wrap([this] { CheckTaskQueues(); }),
                          stats_cache::kTaskCheckIntervalMs, false);
  dc_timer_.SetTaskQueue(queue_);
  dc_timer_.Start(Wrap([this] { FlushDcMessageStats(); }),
                  stats_cache::kDcFlushIntervalMs, false);
}

StatsCache::~StatsCache() {
  FlushDcMessageStats();
  task_check_timer_.Stop();
  dc_timer_.Stop();
  queue_->Quit();
  queue_->Stop(false);
  Invalidate();
}

void StatsCache::AddObserver(StatsObserver* observer) {
  std::lock_guard<std::mutex> lock(observers_mutex_);
  if (std::find(observers_.begin(), observers_.end(), observer) ==
      observers_.end())
    observers_.push_back(observer);
}

void StatsCache::RemoveObserver(StatsObserver* observer) {
  std::lock_guard<std::mutex> lock(observers_mutex_);
  auto found = std::find(observers_.begin(), observers_.end(), observer);
  if (found != observers_.end())
    observers_.erase(found);
}

size_t StatsCache::observer_count() {
  std::lock_guard<std::mutex> lock(observers_mutex_);
  return observers_.size();
}

void StatsCache::OnStatsReport(
    const rtc::scoped_refptr<const RTCStatsReport>& report) {
  if (report) {
    CollectPerformance(*report);
    CollectPerfController(*report);
  }
}

void StatsCache::CollectPerformance(const RTCStatsReport& report) {
  const RTCPerformanceStats* p =
      stats_cache::FirstOfType<RTCPerformanceStats>(report);
  if (!p)
    return;
  using stats_cache::ValueOrZero;
  PerformanceValues v;
  v.cpu_app_usage = static_cast<float>(ValueOrZero(p->cpu_app_usage));
  v.cpu_total_usage = static_cast<float>(ValueOrZero(p->cpu_total_usage));
  v.app_memory_usage = static_cast<float>(ValueOrZero(p->app_memory_usage));
  v.cpu_cores = ValueOrZero(p->cpu_cores);
  v.thread_count = ValueOrZero(p->thread_count);
  v.charge_status = ValueOrZero(p->charge_status);
  v.battery_save_status = ValueOrZero(p->battery_save_status);
  v.battery_level = ValueOrZero(p->battery_level);
  v.battery_temperature = ValueOrZero(p->battery_temperature);
  v.full_memory = ValueOrZero(p->full_memory);
  v.total_memory_usage = ValueOrZero(p->total_memory_usage);
  v.free_memory = ValueOrZero(p->free_memory);
  v.app_memory_ratio = static_cast<float>(ValueOrZero(p->app_memory_ratio));
  v.total_memory_ratio = static_cast<float>(ValueOrZero(p->total_memory_ratio));
  v.thermal_state = ValueOrZero(p->thermal_state);
  v.device_time_cpu_app_usage = ValueOrZero(p->device_time_cpu_app_usage);
  v.device_time_cpu_total_usage = ValueOrZero(p->device_time_cpu_total_usage);
  v.gpu_app_usage = static_cast<float>(ValueOrZero(p->gpu_app_usage));
  v.gpu_total_usage = static_cast<float>(ValueOrZero(p->gpu_total_usage));
  v.screen_brightness = ValueOrZero(p->screen_brightness);
  v.cpu_cur_frequency = ValueOrZero(p->cpu_cur_frequency);
  v.bad_alloc_count = ValueOrZero(p->bad_alloc_count);
  std::lock_guard<std::mutex> lock(cache_mutex_);
  performance_ = v;
}

void StatsCache::CollectPerfController(const RTCStatsReport& report) {
  const RTCPerfControllerStats* p =
      stats_cache::FirstOfType<RTCPerfControllerStats>(report);
  if (!p)
    return;
  using stats_cache::ValueOrZero;
  PerfControllerStates s;
  s.unit_limit_state = ValueOrZero(p->unit_limit_state);
  s.unit_global_state = ValueOrZero(p->unit_global_state);
  s.unit_local_state = ValueOrZero(p->unit_local_state);
  std::lock_guard<std::mutex> lock(cache_mutex_);
  perf_controller_ = s;
}

void StatsCache::SetQualityState(int32_t code) {
  quality_state_ = code;
}

void StatsCache::UpdateStreams(
    const std::map<std::string, StreamStatsEntry>& entries,
    uint32_t interval_ms,
    bool mode_flag,
    bool second_flag) {
  std::lock_guard<std::mutex> lock(streams_mutex_);
  for (auto it = stream_states_.begin(); it != stream_states_.end();) {
    if (entries.count(it->first) == 0)
      it = stream_states_.erase(it);
    else
      ++it;
  }
  for (const auto& [key, entry] : entries) {
    StreamStatsState& state = stream_states_[key];
    state.entry = entry;
    state.interval_ms = interval_ms;
    state.mode_flag = mode_flag;
    state.second_flag = second_flag;
  }
}

std::map<std::string, StreamStatsState> StatsCache::stream_states() {
  std::lock_guard<std::mutex> lock(streams_mutex_);
  return stream_states_;
}

void StatsCache::SetDcMessageStats(std::shared_ptr<DcMessageStats> stats) {
  std::lock_guard<std::mutex> lock(observers_mutex_);
  dc_message_stats_ = std::move(stats);
}

void StatsCache::SetPerformanceObserver(PerformanceObserver* observer) {
  std::lock_guard<std::mutex> lock(observers_mutex_);
  performance_observer_ = observer;
}

PerformanceValues StatsCache::performance_values() {
  std::lock_guard<std::mutex> lock(cache_mutex_);
  return performance_;
}

PerfControllerStates StatsCache::perf_controller_states() {
  std::lock_guard<std::mutex> lock(cache_mutex_);
  return perf_controller_;
}

void StatsCache::ReportSystemStats() {
  PerformanceValues v = performance_values();
  double app_cpu = v.cpu_app_usage.value_or(0);
  double total_cpu = v.cpu_total_usage.value_or(0);
  double app_memory = v.app_memory_usage.value_or(0);
  if (std::isnan(app_cpu))
    app_cpu = 0;
  if (std::isnan(total_cpu))
    total_cpu = 0;
  if (std::isnan(app_memory))
    app_memory = 0;
  {
    // The observer clears itself through SetPerformanceObserver before it
    // goes, under the same lock.
    std::lock_guard<std::mutex> lock(observers_mutex_);
    if (performance_observer_)
      performance_observer_->OnPerformanceStats(app_cpu, total_cpu, app_memory);
  }
  uint32_t cores = v.cpu_cores.value_or(0);
  uint64_t full = v.full_memory.value_or(0);
  uint64_t total_usage = v.total_memory_usage.value_or(0);
  uint64_t free = v.free_memory.value_or(0);
  BusMessage record(stats_cache::kBusEngineDataCallback,
                    SourceLocation(stats_cache::kSourceFile, 393));
  record.AddParam("callback_name",
                  stats_cache::NumberParam<int32_t>(
                      kOnSysStats, CallbackIdName(kOnSysStats)));
  record.AddParam("cpu_cores",
                  stats_cache::NumberParam(cores, std::to_string(cores)));
  record.AddParam("cpu_app_usage", stats_cache::DoubleParam(app_cpu));
  record.AddParam("cpu_total_usage", stats_cache::DoubleParam(total_cpu));
  record.AddParam("memory_usage", stats_cache::DoubleParam(app_memory));
  record.AddParam("full_memory",
                  stats_cache::NumberParam(full, std::to_string(full)));
  record.AddParam(
      "total_memoroy_usage",
      stats_cache::NumberParam(total_usage, std::to_string(total_usage)));
  record.AddParam("free_memory",
                  stats_cache::NumberParam(free, std::to_string(free)));
  record.AddParam("memory_ratio",
                  stats_cache::DoubleParam(v.app_memory_ratio.value_or(0)));
  record.AddParam("total_memory_raito",
                  stats_cache::DoubleParam(v.total_memory_ratio.value_or(0)));
  record.Post(engine_);
}

void StatsCache::SetDeadlockAbort(bool enable, int32_t times) {
  deadlock_abort_ = enable;
  int32_t threshold = std::max(times, 1);
  int32_t current = deadlock_threshold_.load();
  while (threshold < current &&
         !deadlock_threshold_.compare_exchange_weak(current, threshold)) {
  }
}

void StatsCache::PersistValue(const std::string& key,
                              const std::string& value) {
  queue_->PostTask(
      SourceLocation(stats_cache::kSourceFile, 409),
      Wrap([key, value] { persistentcache_set_value(key, value, 0, -1.0); }));
}

void StatsCache::WaitForIdleForTesting() {
  queue_->PostTaskAndWait(SourceLocation(stats_cache::kSourceFile, __LINE__),
                          [] {});
}

void StatsCache::FlushDcMessageStats() {
  std::shared_ptr<DcMessageStats> stats;
  {
    std::lock_guard<std::mutex> lock(observers_mutex_);
    stats = dc_message_stats_;
  }
  if (!stats)
    return;
  // Draining the counters without a telemetry event to carry them would
  // lose them; they stay counted until the event writer exists.
  NotAvailableVoid("StatsCache", "report message statistics");
}

void StatsCache::CheckTaskQueues() {
  NotAvailableVoid("StatsCache", "check task queues");
}

}  // namespace vexo
