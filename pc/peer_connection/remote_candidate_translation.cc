#include "pc/peer_connection/remote_candidate_translation.h"

#include <sys/socket.h>

#include "base/rtc/ip_address.h"
#include "base/rtc/pc_log.h"
#include "base/rtc/socket_address.h"

namespace vexo {
namespace remote_candidate_translation {

constexpr int32_t kIceConnectionNew = 0;
constexpr int32_t kIceConnectionChecking = 1;
constexpr int32_t kIceConnectionDisconnected = 5;

void FillCommonFields(const Candidate& candidate, Json::Value* body) {
  (*body)["protocol"] = candidate.protocol();
  (*body)["cand_type"] = candidate.type();
  (*body)["priority"] = Json::UInt(candidate.priority());
  (*body)["ufrag"] = candidate.username();
}

}  // namespace remote_candidate_translation

std::vector<Candidate> TranslateRemoteCandidate(
    const Candidate& candidate,
    const Nat64Settings& nat64,
    rtc::NetEventSink::Slot* sink_slot) {
  std::vector<Candidate> candidates;
  Json::Value body(Json::objectValue);
  if (nat64.active()) {
    if (candidate.address().family() == AF_INET) {
      const std::string ipv6_text =
          nat64.prefix + candidate.address().ipaddr().ToString();
      rtc::IPAddress ipv6;
      if (!rtc::IPFromString(ipv6_text, &ipv6) || ipv6.family() != AF_INET6) {
        PC_LOG("nbr_peer_connection", LS_WARNING)
            << "nat64 translate failed, ipv6_ip_str:" << ipv6_text
            << ", remote_candidate:" << candidate.ToSensitiveString();
      } else {
        Candidate translated = candidate;
        translated.set_address(
            rtc::SocketAddress(ipv6, candidate.address().port()));
        PC_LOG("nbr_peer_connection", LS_INFO)
            << "nat64 translate, new_remote_candidate:"
            << translated.ToSensitiveString()
            << ", remote_candidate:" << candidate.ToSensitiveString();
        body["remote_addr"] = translated.address().ToString();
        body["origin_addr"] = candidate.address().ToString();
        remote_candidate_translation::FillCommonFields(candidate, &body);
        body["ipv6_prefix"] = nat64.prefix.empty();
        rtc::NetEventSink::Report(
            sink_slot, rtc::NET_EVENT_TRANSLATE_REMOTE_CANDIDATE, body);
        candidates.push_back(translated);
      }
    }
  } else {
    candidates.push_back(candidate);
    body["remote_addr"] = candidate.address().ToString();
    remote_candidate_translation::FillCommonFields(candidate, &body);
  }
  rtc::NetEventSink::Report(sink_slot, rtc::NET_EVENT_ADD_REMOTE_CANDIDATE,
                            body);
  return candidates;
}

int32_t IceConnectionStateAfterRemoteCandidate(int32_t state) {
  if (state == remote_candidate_translation::kIceConnectionNew ||
      state == remote_candidate_translation::kIceConnectionDisconnected)
    return remote_candidate_translation::kIceConnectionChecking;
  return state;
}

}  // namespace vexo
