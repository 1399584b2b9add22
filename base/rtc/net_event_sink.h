#ifndef BASE_RTC_NET_EVENT_SINK_H_
#define BASE_RTC_NET_EVENT_SINK_H_

#include <stdint.h>

#include <atomic>
#include <string>

#include <json/json.h>

namespace rtc {

// Numbered network events, reported through NetEventSink::Report.
enum NetEventType {
  NET_EVENT_ICE_STATE_CHANGE = 1,
  NET_EVENT_GATHER_LOCAL_CANDIDATE = 2,
  NET_EVENT_FILTER_LOCAL_CANDIDATE = 3,
  NET_EVENT_GATHER_LOCAL_CANDIDATE_FAIL = 4,
  NET_EVENT_ADD_REMOTE_CANDIDATE = 5,
  NET_EVENT_LEARN_REMOTE_CANDIDATE = 6,
  NET_EVENT_TRANSLATE_REMOTE_CANDIDATE = 7,
  NET_EVENT_ADD_REMOTE_CANDIDATE_FAIL = 8,
  NET_EVENT_CREATE_CANDIDATE_PAIR = 9,
  NET_EVENT_CREATE_CANDIDATE_PAIR_FAIL = 10,
  NET_EVENT_NEW_SELECTED_PAIR = 11,
  NET_EVENT_UPDATE_SELECTED_PAIR = 12,
  NET_EVENT_SEND_STUN_PING = 13,
  NET_EVENT_RECV_STUN_PONG = 14,
  NET_EVENT_RECV_STUN_PING = 15,
  NET_EVENT_SEND_STUN_PONG = 16,
  NET_EVENT_SEND_INVALID_STUN = 17,
  NET_EVENT_RECV_INVALID_STUN = 18,
  NET_EVENT_DTLS_STATE_CHANGE = 19,
  NET_EVENT_DTLS_CLIENT_HELLO = 20,
  NET_EVENT_DTLS_SERVER_HELLO = 21,
  NET_EVENT_DTLS_CKEY_EXCHANGE = 22,
  NET_EVENT_DTLS_SKEY_EXCHANGE = 23,
  NET_EVENT_DTLS_SESSION_TICKET = 24,
  NET_EVENT_DTLS_HANDSHAKE_ERROR = 25,
  NET_EVENT_DTLS_HANDSHAKE_DONE = 26,
  NET_EVENT_SOCKET_SEND_ERROR = 27,
  NET_EVENT_SOCKET_RECV_ERROR = 28,
  NET_EVENT_P2P_NEGOTIATED = 29,
  NET_EVENT_P2P_PAIR_SELECTED = 30,
};

// Named engine events, reported through NetEventSink::ReportEngineEvent.
enum EngineEventType {
  ENGINE_EVENT_UNKNOWN = 0,
  ENGINE_EVENT_PROXY_CHANGED = 1,
  ENGINE_EVENT_ENTER_INHERENT_LOSS = 2,
  ENGINE_EVENT_ENTER_LOSSBASE_DETECT = 3,
  ENGINE_EVENT_EXIT_INHERENT_LOSS = 4,
  ENGINE_EVENT_AUDIO_DEVICE_ERROR = 5,
  ENGINE_EVENT_AUDIO_APM_ERROR = 6,
  ENGINE_EVENT_AUDIO_MIX_ERROR = 7,
  ENGINE_EVENT_AUDIO_DEVICE_METRICS = 8,
  ENGINE_EVENT_AUDIO_DEVICE_COST = 9,
};

// The one process-wide listener of noteworthy network steps. The engine
// installs its sink before the network threads start reporting and removes
// it (SetSink(nullptr)) after they stopped; without a sink every report is
// dropped. The caller of SetSink keeps ownership of the sink.
class NetEventSink {
 public:
  typedef std::atomic<NetEventSink*> Slot;

  virtual ~NetEventSink() = default;
  // `body` is JSON text.
  virtual void OnEngineEvent(const std::string& name,
                             const std::string& body) = 0;
  virtual void OnNetEvent(const std::string& name, const std::string& body) = 0;
  virtual void OnBandwidthStateChangeEvent(int state) = 0;
  virtual void OnProxyEvent(const std::string& proxy_address,
                            const std::string& local_address,
                            const std::string& remote_address,
                            const std::string& command,
                            int state,
                            int64_t elapsed_ms) = 0;

  // The sink slot, created on first use.
  static Slot* Instance();
  // The installed sink or null.
  static NetEventSink* Current() { return Instance()->load(); }
  static void SetSink(NetEventSink* sink);

  // With a sink installed and `event` in 1..30: OnNetEvent with the event's
  // name and the body's styled JSON text. Otherwise nothing is built.
  static void Report(Slot* slot, int event, const Json::Value& body);
  static void Report(int event, const Json::Value& body) {
    Report(Instance(), event, body);
  }
  // With a sink installed: OnEngineEvent with the engine event's name (empty
  // outside 0..9) and the body's styled JSON text.
  static void ReportEngineEvent(Slot* slot, int event, const Json::Value& body);

  // Names of the two tables; the empty text outside their ranges.
  static const char* NetEventName(int event);
  static const char* EngineEventName(int event);
};

}  // namespace rtc

#endif  // BASE_RTC_NET_EVENT_SINK_H_
