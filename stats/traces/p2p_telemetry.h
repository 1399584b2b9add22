// Telemetry of the P2P session: its connection status, close and NAT probe
// events, and the p2p session id that the common part of later events
// carries. Nothing is written when the engine has no log report.
#ifndef STATS_TRACES_P2P_TELEMETRY_H_
#define STATS_TRACES_P2P_TELEMETRY_H_

#include <cstdint>
#include <string>

namespace vexo {

class EngineContextRef;

// "P2pConnectionStatusMessage": the peer user id in sdk_api_name, the state
// in result, the document in message, the elapsed milliseconds in rtt_ms and
// the remote candidate type code in stage.
void ReportP2pConnectionStatus(const EngineContextRef& engine,
                               const std::string& peer_user_id,
                               int32_t state,
                               int64_t elapsed_ms,
                               const std::string& json_text,
                               int32_t remote_candidate_type);
// "P2pConnectClosedMessage": the selected flag in result, the document in
// message.
void ReportP2pConnectClosed(const EngineContextRef& engine,
                            bool selected,
                            const std::string& json_text);
// "P2pNatProbeEventMessage": mapping code * 10 + filtering code in result,
// "maping_probe_addr|filter_probe_addr" in message, the connection id in
// sdk_api_name.
void ReportP2pNatProbe(const EngineContextRef& engine,
                       int32_t mapping_type,
                       int32_t filtering_type,
                       const std::string& mapping_address,
                       const std::string& filtering_address,
                       const std::string& p2p_connection_id);
// The "p2p_session_id" of the common part of the engine's later P2P events
// (kept in their host field).
void SetCommonP2PSessionId(const EngineContextRef& engine,
                           const std::string& id);
std::string CommonP2PSessionId(const EngineContextRef& engine);

}  // namespace vexo

#endif  // STATS_TRACES_P2P_TELEMETRY_H_
