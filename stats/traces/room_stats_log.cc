#include "stats/traces/room_stats_log.h"

#include <utility>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "rtc/util/logsdk/engine_services.h"
#include "stats/traces/room_telemetry.h"

namespace vexo {
namespace {

// The log lines of the join trace carry this source name and the line
// numbers below, so that they read the same on every platform.
constexpr char kRoomStatsLogSource[] = "rtc_log_room_stats";
constexpr char kRoomStatsLogTag[] = "Stats";

void LogJoinStep(int32_t severity,
                 int32_t line,
                 const char* function,
                 const std::string& text,
                 uint64_t join_start_ms) {
  EngineLogMessage(severity, SourceLocation(kRoomStatsLogSource, line),
                   function, kRoomStatsLogTag)
      << text << join_start_ms;
}

}  // namespace

RoomStatsLogClock RoomStatsLogClock::System() {
  RoomStatsLogClock clock;
  clock.wall_ms = [] { return WallClockNowMs(); };
  clock.steady_ms = [] { return SteadyNowMs(); };
  clock.uptime_s = [] { return GetSecondsSinceBoot(); };
  return clock;
}

RoomStatsLog::RoomStatsLog(const EngineContextRef& context,
                           const std::string& room_id,
                           const std::string& session_id,
                           const RoomStatsLogClock& clock)
    : context_(context),
      room_id_(room_id),
      session_id_(session_id),
      clock_(clock),
      liveness_(std::make_shared<Liveness>()) {
  liveness_->log = this;
  timer_.SetTaskQueue(context_.GetWorkerQueue().lock());
  if (std::shared_ptr<EngineVpaasConfig> config =
          GetEngineVpaasConfig(context_))
    no_cached_config_ = !config->HasStoredConfig();
  uptime_s_ = clock_.uptime_s ? clock_.uptime_s() : -1;
}

RoomStatsLog::~RoomStatsLog() {
  {
    GateWriteScope scope(liveness_->gate);
    liveness_->alive = false;
    liveness_->log = nullptr;
  }
  // The timer member goes after this body: a tick that still reaches the
  // queue finds the log gone.
}

void RoomStatsLog::GuardedTick::operator()() const {
  GateReadScope scope(liveness_->gate);
  if (liveness_->alive && liveness_->log)
    liveness_->log->Tick();
}

int64_t RoomStatsLog::ElapsedMs() const {
  return clock_.steady_ms() - join_start_steady_;
}

void RoomStatsLog::Report(int32_t phase,
                          bool success,
                          int32_t reason,
                          int64_t elapsed) {
  bool cloud_proxy = false;
  if (std::shared_ptr<EngineProperties> properties =
          GetEngineProperties(context_))
    cloud_proxy = !properties->GetCloudProxyList().empty();
  ReportJoinRoom(context_, JoinWithUnderscore(room_id_, session_id_), phase,
                 join_start_ms_, success, reason, uptime_s_, no_cached_config_,
                 elapsed, cloud_proxy);
}

void RoomStatsLog::BeginTrace() {
  std::lock_guard<std::mutex> lock(mutex_);
  join_start_ms_ = static_cast<uint64_t>(clock_.wall_ms());
  join_start_steady_ = clock_.steady_ms();
  Report(0, true, 0, 0);
  LogJoinStep(kEngineLogInfo, 78, "BeginTrace",
              "join room begin, start timestamp: ", join_start_ms_);
  timer_task_ = GuardedTick(liveness_);
  timer_.Start(timer_task_, tick_interval_ms_, false);
}

void RoomStatsLog::Success() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (result_ != 0)
    return;
  result_ = 1;
  Report(1, true, 0, ElapsedMs());
  LogJoinStep(kEngineLogInfo, 124, "Success",
              "join room success, start timestamp: ", join_start_ms_);
  timer_.Stop();
}

void RoomStatsLog::Fail(uint32_t reason) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (result_ != 0 || timeout_10s_reported_ || timeout_60s_reported_)
    return;
  result_ = 2;
  const int32_t reported =
      (reason >= 1 && reason <= 5) ? static_cast<int32_t>(reason) : 0;
  Report(1, false, reported, ElapsedMs());
  LogJoinStep(kEngineLogError, 143, "Fail",
              std::string("join room fail, reason: ") +
                  JoinFailReasonText(reason) + ", start timestamp: ",
              join_start_ms_);
  timer_.Stop();
}

void RoomStatsLog::StopTrace() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (result_ != 0 || timeout_10s_reported_ || timeout_60s_reported_)
    return;
  result_ = 2;
  Report(1, false, 0, ElapsedMs());
  LogJoinStep(kEngineLogError, 163, "StopTrace",
              "join room does not success before leave room, start "
              "timestamp: ",
              join_start_ms_);
  timer_.Stop();
}

void RoomStatsLog::Tick() {
  std::lock_guard<std::mutex> lock(mutex_);
  const int64_t elapsed = ElapsedMs();
  if (!timeout_10s_reported_ && elapsed >= first_timeout_ms_) {
    timeout_10s_reported_ = true;
    Report(1, false, 4, elapsed);
    LogJoinStep(kEngineLogWarning, 92, "operator()",
                "join room does not success after 10s, start timestamp: ",
                join_start_ms_);
  } else if (!timeout_60s_reported_ && elapsed >= second_timeout_ms_) {
    timeout_60s_reported_ = true;
    Report(1, false, 5, elapsed);
    LogJoinStep(kEngineLogWarning, 101, "operator()",
                "join room does not success after 60s, start timestamp: ",
                join_start_ms_);
    timer_.Stop();
  }
}

const char* RoomStatsLog::JoinFailReasonText(uint32_t code) {
  switch (code) {
    case 0:
      return "leave room";
    case 1:
      return "ack failed";
    case 2:
      return "token error";
    case 3:
      return "signaling error";
    case 4:
      return "timeout 10s";
    case 5:
      return "timeout 60s";
    default:
      return "invalid";
  }
}

int32_t RoomStatsLog::result() {
  std::lock_guard<std::mutex> lock(mutex_);
  return result_;
}

uint64_t RoomStatsLog::join_start_ms() {
  std::lock_guard<std::mutex> lock(mutex_);
  return join_start_ms_;
}

bool RoomStatsLog::timeout_10s_reported() {
  std::lock_guard<std::mutex> lock(mutex_);
  return timeout_10s_reported_;
}

bool RoomStatsLog::timeout_60s_reported() {
  std::lock_guard<std::mutex> lock(mutex_);
  return timeout_60s_reported_;
}

std::function<void()> RoomStatsLog::timer_task_for_testing() {
  std::lock_guard<std::mutex> lock(mutex_);
  return timer_task_;
}

RoomStatsLogComponent::RoomStatsLogComponent(const EngineContextRef& context)
    : context_(context), clock_(RoomStatsLogClock::System()) {
  logs_.max_load_factor(1.0f);
}

bool RoomStatsLogComponent::Has(const std::string& room_id,
                                const std::string& session_id) {
  const std::string key = JoinWithUnderscore(room_id, session_id);
  GateReadScope scope(gate_);
  return logs_.count(key) != 0;
}

std::weak_ptr<RoomStatsLog> RoomStatsLogComponent::Find(
    const std::string& room_id,
    const std::string& session_id) {
  const std::string key = JoinWithUnderscore(room_id, session_id);
  GateReadScope scope(gate_);
  auto it = logs_.find(key);
  if (it == logs_.end())
    return std::weak_ptr<RoomStatsLog>();
  return it->second;
}

std::weak_ptr<RoomStatsLog> RoomStatsLogComponent::Create(
    const std::string& room_id,
    const std::string& session_id) {
  const std::string key = JoinWithUnderscore(room_id, session_id);
  // A replaced log is destroyed after the gate is released, so that its
  // destructor never waits for a tick while the map is held.
  std::shared_ptr<RoomStatsLog> replaced;
  GateWriteScope scope(gate_);
  auto log =
      std::make_shared<RoomStatsLog>(context_, room_id, session_id, clock_);
  std::shared_ptr<RoomStatsLog>& slot = logs_[key];
  replaced = std::move(slot);
  slot = log;
  return log;
}

void RoomStatsLogComponent::Remove(const std::string& room_id,
                                   const std::string& session_id) {
  const std::string key = JoinWithUnderscore(room_id, session_id);
  std::shared_ptr<RoomStatsLog> removed;
  GateWriteScope scope(gate_);
  auto it = logs_.find(key);
  if (it == logs_.end())
    return;
  it->second->StopTrace();
  removed = std::move(it->second);
  logs_.erase(it);
}

void RoomStatsLogComponent::Clear() {
  std::unordered_map<std::string, std::shared_ptr<RoomStatsLog>> removed;
  GateWriteScope scope(gate_);
  for (auto& entry : logs_)
    entry.second->StopTrace();
  removed.swap(logs_);
  logs_.max_load_factor(1.0f);
}

size_t RoomStatsLogComponent::size() {
  GateReadScope scope(gate_);
  return logs_.size();
}

void RoomStatsLogComponent::SetClockForTesting(const RoomStatsLogClock& clock) {
  GateWriteScope scope(gate_);
  clock_ = clock;
}

void CreateRoomStatsLogComponent(const EngineContextRef& engine) {
  if (!engine.HasComponent(kSlotRoomStatsLog)) {
    engine.SetComponent(kSlotRoomStatsLog,
                        std::make_shared<RoomStatsLogComponent>(engine));
  }
}

void DestroyRoomStatsLogComponent(const EngineContextRef& engine) {
  if (engine.HasComponent(kSlotRoomStatsLog))
    engine.RemoveComponent(kSlotRoomStatsLog);
}

std::shared_ptr<RoomStatsLogComponent> GetRoomStatsLogComponent(
    const EngineContextRef& engine) {
  return engine.GetComponentAs<RoomStatsLogComponent>(kSlotRoomStatsLog);
}

}  // namespace vexo
