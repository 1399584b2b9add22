#include "rtc/util/logsdk/log_report.h"

#include <fstream>
#include <mutex>
#include <random>
#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/icmp_ping_report.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "rtc/util/logsdk/src/log_transfer.h"

namespace vexo {
namespace log_report {

// The common header's operating system on this platform (COMMON_OS_LINUX).
constexpr int32_t kCommonOsLinux = 5;

std::string RandomHexText(size_t length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::random_device device;
  std::mt19937_64 generator(device());
  std::uniform_int_distribution<int> digit(0, 15);
  std::string text(length, '0');
  for (char& c : text)
    c = kDigits[digit(generator)];
  return text;
}

std::string FirstLineOr(const char* path, const char* fallback) {
  std::ifstream file(path);
  std::string line;
  if (!file || !std::getline(file, line) || line.empty())
    return fallback;
  return line;
}

}  // namespace log_report

namespace {

// Records the ICMP ping task's results as "RtcIcmpPingEventMessage" events
// of the engine's log report.
void WriteIcmpPingEvent(const std::shared_ptr<void>& log_report,
                        const IcmpPingEvent& ping) {
  static_cast<LogReport*>(log_report.get())
      ->GetEventWriter()
      ->WriteRtcIcmpPingEvent(ping.state, ping.host, ping.ping_ip, ping.rtt_ms,
                              ping.loss_rate);
}

}  // namespace

LogReport::LogReport()
    : writer_(MakeTelemetryEventWriter()),
      engine_session_id_(log_report::RandomHexText(32)) {
  writer_->SetOs(log_report::kCommonOsLinux);
  writer_->SetEngineSessionId(engine_session_id_);
  writer_->SetDeviceModel(
      log_report::FirstLineOr("/sys/class/dmi/id/product_name", "unknown"));
  writer_->SetDeviceBrand(
      log_report::FirstLineOr("/sys/class/dmi/id/sys_vendor", "unknown"));
}

void LogReport::SetServerConfig(bool enable_abort_deadlock,
                                int32_t abort_after_deadlock_times) {
  std::lock_guard<std::mutex> lock(mutex_);
  server_config_.enable_abort_deadlock = enable_abort_deadlock;
  if (abort_after_deadlock_times < 0) {
    VEXO_ENGINE_LOG(kEngineLogWarning, "LogReport")
        << "abort_after_deadlock_times " << abort_after_deadlock_times
        << " refused, keeping " << server_config_.abort_after_deadlock_times;
    return;
  }
  server_config_.abort_after_deadlock_times = abort_after_deadlock_times;
}

LogReportServerConfig LogReport::server_config() {
  std::lock_guard<std::mutex> lock(mutex_);
  return server_config_;
}

void LogReport::SetTraceEnabled(bool enabled) {
  std::lock_guard<std::mutex> lock(mutex_);
  trace_enabled_ = enabled;
}

bool LogReport::trace_enabled() {
  std::lock_guard<std::mutex> lock(mutex_);
  return trace_enabled_;
}

void CreateLogReportComponent(const EngineContextRef& engine) {
  static std::once_flag writer_installed;
  std::call_once(writer_installed,
                 [] { SetIcmpPingEventWriter(&WriteIcmpPingEvent); });
  if (!engine.HasComponent(kSlotLogReport))
    engine.SetComponent(kSlotLogReport, std::make_shared<LogReport>());
}

void DestroyLogReportComponent(const EngineContextRef& engine) {
  if (engine.HasComponent(kSlotLogReport))
    engine.RemoveComponent(kSlotLogReport);
}

std::shared_ptr<LogReport> GetLogReportComponent(
    const EngineContextRef& engine) {
  return engine.GetComponentAs<LogReport>(kSlotLogReport);
}

void FlushLogSdk() {
  LogTransfer::Instance().Flush();
}

}  // namespace vexo
