// Telemetry of the room layer: per-room telemetry identities, the room list
// of the common record, and the room, signaling and join events. The
// identities, the room list and the device policy id are kept by the event
// writer of the engine's log report (context slot 8) and go with it; the
// older flat events are kept by the log report. Nothing is written when the
// engine has no log report.
#ifndef STATS_TRACES_ROOM_TELEMETRY_H_
#define STATS_TRACES_ROOM_TELEMETRY_H_

#include <cstdint>
#include <string>
#include <vector>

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

// "RtcInvokeStatusMessage": the text goes to the message, the operation name
// to sdk_api_name, the number to result, the second text (a stream id) to
// stream_id.
void ReportRtcInvokeStatus(const EngineContextRef& engine,
                           const std::string& key,
                           const std::string& text,
                           int32_t number,
                           const std::string& operation,
                           const std::string& text2,
                           int32_t number2);
// "RtcSendSignalingMessage": the five numbers in the order given, as
// "a|b|c|d|e" in message; the second also in result.
void ReportRtcSendSignaling(const EngineContextRef& engine,
                            const std::string& key,
                            int32_t first,
                            int32_t second,
                            int32_t third,
                            int32_t fourth,
                            int32_t fifth);
// "RtcIceWorkerInvokeMessage": a signaling connection came up; its id in
// message.
void ReportRtcIceWorkerInvoke(const EngineContextRef& engine,
                              const std::string& key,
                              const std::string& connection_id);
// "RtcSignalingMessage": the code in result, the message (the request body or
// the acknowledgement text) in message, the signaling event number as the
// decimal sdk_api_name.
void ReportRtcSignaling(const EngineContextRef& engine,
                        const std::string& key,
                        int32_t code,
                        const std::string& message,
                        int32_t signaling_event,
                        const std::string& event_session_id,
                        const std::string& stream_id,
                        const std::string& stream_user_id,
                        const std::string& user_id,
                        bool down,
                        int64_t elapsed_ms,
                        int32_t half_rtt,
                        bool is_screen,
                        const std::string& audio_session_id);
// "RtcJoinRoomMessage": result, "model|maker|elapsed" in message.
void ReportRtcJoinRoom(const EngineContextRef& engine,
                       const std::string& key,
                       int32_t result,
                       const std::string& device_model,
                       const std::string& device_maker,
                       int64_t elapsed_ms);
// "RoomLeaveMessage": the elapsed milliseconds in message.
void ReportRoomLeaveEvent(const EngineContextRef& engine,
                          const std::string& key,
                          const std::string& text,
                          int64_t elapsed_ms);
// "RoomApiEventMessage": the text in message, the API name in sdk_api_name.
void ReportRoomApiEvent(const EngineContextRef& engine,
                        const std::string& key,
                        const std::string& text,
                        int32_t code,
                        const std::string& api_name,
                        const std::string& text2);

// Negotiation step events of a stream: "RtcBeginCreateOfferMessage",
// "RtcCreateOfferMessage", "RtcSetDescriptionMessage",
// "RtcRecvAnswerMessage"; the code in result, the stream's event session id in
// message, the elapsed milliseconds in rtt_ms.
void ReportRtcStreamStep(const EngineContextRef& engine,
                         const std::string& event_name,
                         const std::string& key,
                         int32_t code,
                         const std::string& event_session_id,
                         int64_t elapsed_ms);

// "RtcRecvAnswerMessage" of a stream whose answer arrived: the code in
// result, the event session id in message, the elapsed milliseconds in
// rtt_ms, the media server IP in host, the stream id, user id and audio
// session id in the API name field, the screen flag in stage.
void ReportRtcRecvAnswer(const EngineContextRef& engine,
                         const std::string& room_key,
                         int32_t code,
                         bool not_full_answer,
                         int32_t answer_value,
                         bool not_up,
                         const std::string& stream_id,
                         const std::string& user_id,
                         const std::string& event_session_id,
                         int64_t elapsed_ms,
                         const std::string& media_server_ip,
                         bool screen,
                         const std::string& audio_session_id);

// "RtcErrorMessage": the message and the code in result; the first text is
// the room key (empty for connection errors).
void ReportRtcError(const EngineContextRef& engine,
                    const std::string& key,
                    const std::string& message,
                    int32_t code);
// "RtcMultiLinkStatusMessage": the message text, the status in result, the
// connection id in host.
void ReportMultiLinkStatus(const EngineContextRef& engine,
                           const std::string& message,
                           int32_t status,
                           const std::string& connection_id);

// Events of the signaling connection: access requests, ICE channels and
// the connection's health. Each writes one event; the code, kind or state
// goes to result, the elapsed milliseconds to rtt_ms, the node's or host's
// address to host, and the event's identifying texts (request, connection
// and session ids) to sdk_api_name as "a|b|c".
void ReportRtcGetAccess(const EngineContextRef& engine,
                        int32_t code,
                        const std::string& message,
                        int64_t elapsed_ms,
                        int32_t type,
                        const std::string& host,
                        const std::string& ip,
                        const std::string& request_id,
                        const std::string& connect_session_id,
                        const std::string& conn_session_id,
                        int32_t refresh,
                        bool cloud_proxy);
void ReportRtcGetAccessPhase(const EngineContextRef& engine,
                             const std::string& message,
                             int32_t phase,
                             int64_t elapsed_ms,
                             const std::string& host,
                             const std::string& ip,
                             int32_t refresh,
                             const std::string& request_id,
                             const std::string& connect_session_id,
                             const std::string& conn_session_id,
                             const std::string& proxy,
                             int32_t proxy_state,
                             bool cloud_proxy);
// ICE states are 0 to 6, data-channel states 7 to 10.
void ReportRtcPreIceState(const EngineContextRef& engine,
                          const std::string& state_name,
                          int32_t state,
                          const std::string& ip,
                          const std::string& connection_id,
                          const std::string& conn_session_id,
                          const std::string& proxy_server);
void ReportRtcPreIce(const EngineContextRef& engine,
                     const std::string& message,
                     int32_t kind,
                     int64_t elapsed_ms,
                     int64_t total_elapsed_ms,
                     const std::string& ip,
                     const std::string& channel_id,
                     const std::string& batch_id,
                     const std::string& conn_session_id,
                     bool is_cache,
                     bool is_reconnect,
                     bool encrypted,
                     int32_t cache_kind,
                     bool cloud_proxy);
void ReportRtcPreConnection(const EngineContextRef& engine,
                            const std::string& message,
                            int32_t reason,
                            int64_t elapsed_ms,
                            const std::string& conn_session_id,
                            bool is_cache,
                            bool is_reconnect,
                            bool cloud_proxy);
void ReportRtcNodeChange(const EngineContextRef& engine,
                         int32_t code,
                         const std::string& content,
                         int32_t reason,
                         const std::string& ip,
                         const std::string& connection_id,
                         const std::string& conn_session_id);
void ReportRtcSignalingSendFeedback(const EngineContextRef& engine,
                                    int32_t code,
                                    const std::string& text);
// The transport record (compact JSON with its candidate and pair lists) in
// message, the media server address in host.
void ReportRtcTransportStatistics(const EngineContextRef& engine,
                                  const std::string& transport_json,
                                  const std::string& media_server_ip);
// ReportRtcSdkCallback: stats/traces/rtc_sdk_callback_report.h.
// A signaling message that failed to encode or parse; `content` must come
// masked.
void ReportSignalingMsgError(const EngineContextRef& engine,
                             int32_t code,
                             const std::string& content,
                             int32_t reason);
// `kind`: 1 start, 2 change, 3 stop.
void ReportRtcMultiLinkConfig(const EngineContextRef& engine,
                              const std::string& message,
                              int32_t kind);
// `state`: 1 connected, 2 interrupted; `reason` 0 to 5; the raw error
// number beside it.
void ReportRtcInterruptState(const EngineContextRef& engine,
                             int32_t count,
                             int32_t state,
                             int32_t reason,
                             int32_t error);
void ReportRtcReportPreIceResult(const EngineContextRef& engine,
                                 int32_t code,
                                 const std::string& body,
                                 const std::string& url);

// One RtcBeginCreateOfferMessage: the start of an offer (`direction` 2 for
// the session mux).
void ReportRtcBeginCreateOffer(const EngineContextRef& engine,
                               const std::string& room_key,
                               int32_t direction,
                               const std::string& stream_id,
                               const std::string& stream_user_id,
                               const std::string& pc_session_id,
                               bool screen);
// One RtcIceStateMessage: an ICE state of a peer connection (`code` the
// state's code, `kind` 2 for the session mux, `value` the extended state's
// value or 0). The proxy text is an address only, never credentials.
void ReportRtcIceState(const EngineContextRef& engine,
                       const std::string& message,
                       int64_t code,
                       int32_t kind,
                       const std::string& stream_id,
                       const std::string& stream_user_id,
                       const std::string& peer_connection_id,
                       const std::string& pc_session_id,
                       int64_t value,
                       const std::string& media_server_ip,
                       const std::string& ice_config,
                       const std::string& proxy_server);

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

// The machine's model and maker from /sys/class/dmi/id when readable, else
// "unknown".
std::string GetDeviceModel();
std::string GetDeviceBrand();

}  // namespace vexo

#endif  // STATS_TRACES_ROOM_TELEMETRY_H_
