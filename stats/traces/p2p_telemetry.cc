#include "stats/traces/p2p_telemetry.h"

#include <map>
#include <mutex>
#include <utility>

#include "base/engine/vexo_basic_engine_context.h"
#include "rtc/util/logsdk/log_report.h"

namespace vexo {
namespace p2p_telemetry {

std::mutex& SessionIdMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

std::map<int64_t, std::string>& SessionIds() {
  static auto* ids = new std::map<int64_t, std::string>;
  return *ids;
}

void WriteP2pEvent(const EngineContextRef& engine, TelemetryEvent event) {
  std::shared_ptr<LogReport> report = GetLogReportComponent(engine);
  if (!report)
    return;
  event.host = CommonP2PSessionId(engine);
  report->WriteEvent(std::move(event));
}

}  // namespace p2p_telemetry

void ReportP2pConnectionStatus(const EngineContextRef& engine,
                               const std::string& peer_user_id,
                               int32_t state,
                               int64_t elapsed_ms,
                               const std::string& json_text,
                               int32_t remote_candidate_type) {
  TelemetryEvent event;
  event.event_name = "P2pConnectionStatusMessage";
  event.sdk_api_name = peer_user_id;
  event.result = state;
  event.message = json_text;
  event.rtt_ms = elapsed_ms;
  event.stage = remote_candidate_type;
  p2p_telemetry::WriteP2pEvent(engine, std::move(event));
}

void ReportP2pConnectClosed(const EngineContextRef& engine,
                            bool selected,
                            const std::string& json_text) {
  TelemetryEvent event;
  event.event_name = "P2pConnectClosedMessage";
  event.result = selected ? 1 : 0;
  event.message = json_text;
  p2p_telemetry::WriteP2pEvent(engine, std::move(event));
}

void ReportP2pNatProbe(const EngineContextRef& engine,
                       int32_t mapping_type,
                       int32_t filtering_type,
                       const std::string& mapping_address,
                       const std::string& filtering_address,
                       const std::string& p2p_connection_id) {
  TelemetryEvent event;
  event.event_name = "P2pNatProbeEventMessage";
  event.result = mapping_type * 10 + filtering_type;
  event.message = mapping_address + "|" + filtering_address;
  event.sdk_api_name = p2p_connection_id;
  p2p_telemetry::WriteP2pEvent(engine, std::move(event));
}

void SetCommonP2PSessionId(const EngineContextRef& engine,
                           const std::string& id) {
  std::lock_guard<std::mutex> lock(p2p_telemetry::SessionIdMutex());
  p2p_telemetry::SessionIds()[engine.engine_id()] = id;
}

std::string CommonP2PSessionId(const EngineContextRef& engine) {
  std::lock_guard<std::mutex> lock(p2p_telemetry::SessionIdMutex());
  auto it = p2p_telemetry::SessionIds().find(engine.engine_id());
  return it == p2p_telemetry::SessionIds().end() ? std::string() : it->second;
}

}  // namespace vexo
