// The part of using a remote ICE candidate that belongs to neither the
// offer/answer handler nor the transport controller: on an IPv6-only
// network an IPv4 candidate is rewritten into the configured NAT64 prefix,
// and every use is reported to the network-event sink
// ("translate_remote_candidate" for a rewritten candidate, then always
// "add_remote_candidate"). The peer connection finds the media section
// before and hands the returned list to the transport controller after.
#ifndef PC_PEER_CONNECTION_REMOTE_CANDIDATE_TRANSLATION_H_
#define PC_PEER_CONNECTION_REMOTE_CANDIDATE_TRANSLATION_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/rtc/net_event_sink.h"
#include "pc/ice/candidate.h"

namespace vexo {

struct Nat64Settings {
  bool enabled = false;
  // For example "64:ff9b::".
  std::string prefix;
  // Translation needs both the switch and a prefix.
  bool active() const { return enabled && !prefix.empty(); }
};

// The candidates to add for `candidate`: itself without translation; with
// translation its NAT64 form, or nothing for a candidate that is not IPv4
// or whose address cannot be rewritten. Reports the events to `sink_slot`.
std::vector<Candidate> TranslateRemoteCandidate(
    const Candidate& candidate,
    const Nat64Settings& nat64,
    rtc::NetEventSink::Slot* sink_slot = rtc::NetEventSink::Instance());

// The ICE connection state after a remote candidate was added: new (0) and
// disconnected (5) become checking (1); others stay.
int32_t IceConnectionStateAfterRemoteCandidate(int32_t state);

}  // namespace vexo

#endif  // PC_PEER_CONNECTION_REMOTE_CANDIDATE_TRANSLATION_H_
