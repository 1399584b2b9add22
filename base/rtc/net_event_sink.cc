#include "base/rtc/net_event_sink.h"

#include <new>

#include "base/rtc/json.h"

namespace rtc {

namespace {

const char* const kNetEventNames[] = {
    "",  // 0 is not an event.
    "ice_state_change",
    "gather_local_candidate",
    "filter_local_candidate",
    "gather_local_candidate_fail",
    "add_remote_candidate",
    "learn_remote_candidate",
    "translate_remote_candidate",
    "add_remote_candidate_fail",
    "create_candidate_pair",
    "create_candidate_pair_fail",
    "new_selected_pair",
    "update_selected_pair",
    "send_stun_ping",
    "recv_stun_pong",
    "recv_stun_ping",
    "send_stun_pong",
    "send_invalid_stun",
    "recv_invalid_stun",
    "dtls_state_change",
    "dtls_client_hello",
    "dtls_server_hello",
    "dtls_ckey_exchange",
    "dtls_skey_exchange",
    "dtls_session_ticket",
    "dtls_handshake_error",
    "dtls_handshake_done",
    "socket_send_error",
    "socket_recv_error",
    "p2p_negotiated",
    "p2p_pair_selected",
};

const char* const kEngineEventNames[] = {
    "unknown",
    "proxy_changed",
    "enter_inherent_loss",
    "enter_lossbase_detect",
    "exit_inherent_loss",
    "audio_device_error",
    "audio_apm_error",
    "audio_mix_error",
    "audio_device_metrics",
    "audio_device_cost",
};

const int kNetEventCount =
    static_cast<int>(sizeof(kNetEventNames) / sizeof(kNetEventNames[0]));
const int kEngineEventCount =
    static_cast<int>(sizeof(kEngineEventNames) / sizeof(kEngineEventNames[0]));

// The sink installed in `slot`, or null.
NetEventSink* InstalledSink(NetEventSink::Slot* slot) {
  return slot ? slot->load() : nullptr;
}

}  // namespace

NetEventSink::Slot* NetEventSink::Instance() {
  // Never destroyed: reporters may run during process exit.
  static Slot* slot = new (std::nothrow) Slot(nullptr);
  if (slot == nullptr) {
    static Slot fallback(nullptr);
    return &fallback;
  }
  return slot;
}

void NetEventSink::SetSink(NetEventSink* sink) {
  Instance()->store(sink);
}

const char* NetEventSink::NetEventName(int event) {
  if (event < 1 || event >= kNetEventCount)
    return "";
  return kNetEventNames[event];
}

const char* NetEventSink::EngineEventName(int event) {
  if (event < 0 || event >= kEngineEventCount)
    return "";
  return kEngineEventNames[event];
}

void NetEventSink::Report(Slot* slot, int event, const Json::Value& body) {
  NetEventSink* sink = InstalledSink(slot);
  if (sink == nullptr)
    return;
  const char* name = NetEventName(event);
  if (name[0] == '\0')
    return;
  sink->OnNetEvent(name, JsonValueToStyledText(body));
}

void NetEventSink::ReportEngineEvent(Slot* slot,
                                     int event,
                                     const Json::Value& body) {
  NetEventSink* sink = InstalledSink(slot);
  if (sink == nullptr)
    return;
  sink->OnEngineEvent(EngineEventName(event), JsonValueToStyledText(body));
}

}  // namespace rtc
