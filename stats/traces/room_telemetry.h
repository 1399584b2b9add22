// Telemetry of the room layer: per-room telemetry identities, the room list
// of the common record and the signaling connection's session context. The
// identities, the room list and the device policy id are kept by the event
// writer of the engine's log report (context slot 8) and go with it; nothing
// is written when the engine has no log report. The room, signaling, access
// and join events are event-report functions (stats/traces/event_reports.h),
// which this header includes for its callers.
#ifndef STATS_TRACES_ROOM_TELEMETRY_H_
#define STATS_TRACES_ROOM_TELEMETRY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "rtc/util/logsdk/system_info.h"
#include "stats/traces/event_reports.h"

namespace vexo {

class EngineContextRef;

// The identity that later events of a room key carry.
struct TelemetryRoomIdentity {
  std::string room_id;
  std::string user_id;
  std::string session_id;
  std::string call_id;
  std::string vid;
  bool multi_chat_mode = false;
  int32_t channel_role = 0;
};

void AddTelemetryRoom(const EngineContextRef& engine, const std::string& key);
void RemoveTelemetryRoom(const EngineContextRef& engine,
                         const std::string& key);
bool HasTelemetryRoom(const EngineContextRef& engine, const std::string& key);
// A copy of the identity of `key`; false when there is none.
bool GetTelemetryRoom(const EngineContextRef& engine,
                      const std::string& key,
                      TelemetryRoomIdentity* identity);
// Setters of one field; nothing when the key has no entry.
void SetTelemetryRoomId(const EngineContextRef& engine,
                        const std::string& key,
                        const std::string& value);
void SetTelemetryRoomUserId(const EngineContextRef& engine,
                            const std::string& key,
                            const std::string& value);
void SetTelemetryRoomSessionId(const EngineContextRef& engine,
                               const std::string& key,
                               const std::string& value);
void SetTelemetryRoomCallId(const EngineContextRef& engine,
                            const std::string& key,
                            const std::string& value);
void SetTelemetryRoomVid(const EngineContextRef& engine,
                         const std::string& key,
                         const std::string& value);
// Multi-chat mode (field 41) and channel role (field 42: 0 unknown,
// 1 broadcaster, 2 audience, 3 silent audience).
void SetTelemetryRoomMultiChatMode(const EngineContextRef& engine,
                                   const std::string& key,
                                   bool value);
void SetTelemetryRoomChannelRole(const EngineContextRef& engine,
                                 const std::string& key,
                                 int32_t value);
// Entries "room_id/user_id/session_id" of the engine's room list; the list
// is changed through AddTelemetryRoomInfoList and RemoveTelemetryRoomInfoList
// (stats/traces/telemetry_identity.h).
std::vector<std::string> TelemetryRoomInfoList(const EngineContextRef& engine);
// The device policy id of the common record of later events.
void SetTelemetryDevicePolicyId(const EngineContextRef& engine,
                                const std::string& policy_id);
std::string TelemetryDevicePolicyId(const EngineContextRef& engine);

// The business id of the engine's later telemetry events (their common
// record); empty clears it. Nothing without a log report.
void SetTelemetryBusinessId(const EngineContextRef& engine,
                            const std::string& business_id);

// The telemetry session context of the signaling connection, per engine.
struct TelemetrySessionContext {
  std::string media_server_ip;
  std::string connection_id;
  std::string conn_session_id;
  int32_t connection_kind = 0;
  int32_t encryption_kind = 0;
  bool peer_mode = false;
  // 0 tcp, 1 udp, 2 ssltcp, 3 tls, 4 other; -1 unset.
  int32_t ice_protocol = -1;
  // 0 unset, 1 enable, 2 disable, one per switch.
  std::vector<int32_t> multi_link_switches;
};
void SetTelemetryMediaServerIp(const EngineContextRef& engine,
                               const std::string& ip);
void SetTelemetryConnectionId(const EngineContextRef& engine,
                              const std::string& id);
void SetTelemetryConnSessionId(const EngineContextRef& engine,
                               const std::string& id);
void SetTelemetryConnectionKind(const EngineContextRef& engine, int32_t kind);
void SetTelemetryEncryptionKind(const EngineContextRef& engine, int32_t kind);
void SetTelemetryPeerMode(const EngineContextRef& engine, bool peer_mode);
void SetTelemetryIceProtocol(const EngineContextRef& engine, int32_t protocol);
// Replaces the list; an empty list resets it.
void SetTelemetryMultiLinkSwitches(const EngineContextRef& engine,
                                   const std::vector<int32_t>& switches);
TelemetrySessionContext GetTelemetrySessionContext(
    const EngineContextRef& engine);

}  // namespace vexo

#endif  // STATS_TRACES_ROOM_TELEMETRY_H_
