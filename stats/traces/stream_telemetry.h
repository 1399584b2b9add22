// Telemetry of the negotiation and media of one stream: create-offer,
// set-description, publish, subscribe and first-frame events, and the
// telemetry values they carry. Like the room events they are kept by the
// engine's log report (context slot 8); nothing is written without one.
#ifndef STATS_TRACES_STREAM_TELEMETRY_H_
#define STATS_TRACES_STREAM_TELEMETRY_H_

#include <cstdint>
#include <optional>
#include <string>

#include "rtc/util/logsdk/telemetry_event_args.h"

namespace vexo {

class EngineContextRef;

// Signaling events of the telemetry schema written by the stream objects.
enum RtcSignalingSignalingEvent : int32_t {
  RTCSIGNALING_SIGNALINGEVENT_CALL_STARTPUSHSTREAM = 60,
  RTCSIGNALING_SIGNALINGEVENT_STARTPUSHSTREAM = 61,
  RTCSIGNALING_SIGNALINGEVENT_CALL_STOPPUSHSTREAM = 62,
  RTCSIGNALING_SIGNALINGEVENT_STOPPUSHSTREAM = 63,
  RTCSIGNALING_SIGNALINGEVENT_CALL_STARTPULLSTREAM = 64,
  RTCSIGNALING_SIGNALINGEVENT_STARTPULLSTREAM = 65,
  RTCSIGNALING_SIGNALINGEVENT_CALL_STOPPULLSTREAM = 66,
  RTCSIGNALING_SIGNALINGEVENT_STOPPULLSTREAM = 67,
  RTCSIGNALING_SIGNALINGEVENT_CALL_UPDATEPULLSTREAM = 68,
  RTCSIGNALING_SIGNALINGEVENT_UPDATEPULLSTREAM = 69,
  RTCSIGNALING_SIGNALINGEVENT_ON_ONSTREAMPUSHEDBYOTHER = 70,
};

enum RtcSignalingDirection : int32_t {
  RTCSIGNALING_DIRECTION_UP = 0,
  RTCSIGNALING_DIRECTION_DOWN = 1,
  RTCSIGNALING_DIRECTION_DIRECT = 2,
};

// The present slots as a compact JSON object keyed by position ("1".."19"),
// the message text of the first-frame event.
std::string FirstFrameEventArgsText(const FirstFrameEventArgs& args);

// "RtcCreateOfferMessage": the code in result, the pc session id in message,
// the elapsed milliseconds in rtt_ms.
void ReportRtcCreateOffer(const EngineContextRef& engine,
                          const std::string& key,
                          int32_t code,
                          bool subscriber,
                          const std::string& stream_id,
                          const std::string& stream_user_id,
                          const std::string& pc_session_id,
                          int64_t elapsed_ms,
                          int32_t value);
// "RtcSetDescriptionMessage": the code in result, the message text in
// message, the elapsed milliseconds in rtt_ms.
void ReportRtcSetDescription(const EngineContextRef& engine,
                             const std::string& key,
                             int32_t code,
                             const std::string& message,
                             bool local,
                             bool subscriber,
                             const std::string& stream_id,
                             const std::string& stream_user_id,
                             const std::string& pc_session_id,
                             int64_t elapsed_ms,
                             const std::string& media_server_ip,
                             int32_t value,
                             const std::string& audio_session_id);
// "RtcPublishMessage": the code in result, "1" or "0" of the result flag in
// message, the elapsed milliseconds in rtt_ms.
void ReportRtcPublish(const EngineContextRef& engine,
                      const std::string& key,
                      int32_t code,
                      const std::string& message,
                      const std::string& stream_id,
                      const std::string& stream_user_id,
                      int32_t value,
                      const std::string& pc_session_id,
                      int64_t elapsed_ms,
                      bool result,
                      const std::string& media_server_ip,
                      int32_t value2);
// "RtcSubscribeMessage": as the publish event.
void ReportRtcSubscribe(const EngineContextRef& engine,
                        const std::string& key,
                        int32_t code,
                        const std::string& text,
                        const std::string& stream_id,
                        const std::string& session_id,
                        int32_t value,
                        const std::string& pc_session_id,
                        int64_t elapsed_ms,
                        bool flag,
                        const std::string& media_server_ip,
                        int32_t value2,
                        const std::string& text2);
// "RtcSubscribeFirstFrameMessage" under `key` (room id and session id
// joined by '_'): the first frame of a subscribed stream, `elapse` ms after
// the subscription; the other values in message joined by '|'.
void ReportSubscribeFirstFrame(const EngineContextRef& engine,
                               const std::string& key,
                               const std::string& stream_key,
                               const std::string& user_id,
                               const std::string& text,
                               int32_t elapse,
                               bool is_screen,
                               const std::string& stream_id);
// "RtcFirstFrameMessage" under `key`, the arguments' text as message.
void ReportRtcFirstFrame(const EngineContextRef& engine,
                         const std::string& key,
                         const FirstFrameEventArgs& args);

}  // namespace vexo

#endif  // STATS_TRACES_STREAM_TELEMETRY_H_
