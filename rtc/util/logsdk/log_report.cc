#include "rtc/util/logsdk/log_report.h"

#include <utility>

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

void LogReport::WriteEvent(TelemetryEvent event) {
  std::lock_guard<std::mutex> lock(mutex_);
  event.device_status = device_status_;
  events_.push_back(std::move(event));
  while (events_.size() > kMaxKeptEvents)
    events_.pop_front();
}

std::vector<TelemetryEvent> LogReport::Events() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::vector<TelemetryEvent>(events_.begin(), events_.end());
}

void LogReport::SetDeviceStatus(int32_t status) {
  std::lock_guard<std::mutex> lock(mutex_);
  device_status_ = status;
}

int32_t LogReport::device_status() {
  std::lock_guard<std::mutex> lock(mutex_);
  return device_status_;
}

void CreateLogReportComponent(const EngineContextRef& engine) {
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
  // Uploading is not switched on in this build: nothing waits to be flushed.
}

}  // namespace vexo
