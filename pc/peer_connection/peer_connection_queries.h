// Read-only questions the peer connection answers about its descriptions
// and transports, kept free of the peer connection's state so that the
// statistics collector, the offer/answer handler and tests can ask them
// with what they hold. Signaling thread.
#ifndef PC_PEER_CONNECTION_PEER_CONNECTION_QUERIES_H_
#define PC_PEER_CONNECTION_PEER_CONNECTION_QUERIES_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "media_engine/session/session_description.h"

namespace vexo {

// True when every content of the BUNDLE group that is not rejected and
// carries RTP uses rtcp-mux (always true for an empty group).
bool CheckBundleRtcpMux(const std::vector<SessionContent>& contents,
                        const std::vector<std::string>& bundle_group_names);

// Position of the first content named `content_name` in `local`; false
// without an output, without a description or without such a content.
bool FindLocalContentIndex(const SessionDescription* local,
                           const std::string& content_name,
                           size_t* index);

// The names of the session's transports. Plan B: "audio" and "video";
// Unified Plan: the RTP transport name of every transceiver mid that has
// one. `sctp_transport_name` is present when an SCTP transport exists (its
// name, or empty text when unknown).
std::set<std::string> TransportNamesOfSession(
    bool unified_plan,
    const std::vector<std::optional<std::string>>& transceiver_mids,
    const std::function<std::optional<std::string>(const std::string& mid)>&
        rtp_transport_name_of_mid,
    const std::optional<std::string>& sctp_transport_name);

// The named reports the statistics collector knows: "audio-level" and
// "local-audio-level".
bool IsKnownNamedStatsReport(const std::string& kind);

}  // namespace vexo

#endif  // PC_PEER_CONNECTION_PEER_CONNECTION_QUERIES_H_
