#include "pc/peer_connection/peer_connection_queries.h"

#include <algorithm>

#include "base/rtc/pc_log.h"

namespace vexo {

bool CheckBundleRtcpMux(const std::vector<SessionContent>& contents,
                        const std::vector<std::string>& bundle_group_names) {
  if (bundle_group_names.empty())
    return true;
  for (const SessionContent& content : contents) {
    if (std::find(bundle_group_names.begin(), bundle_group_names.end(),
                  content.name) == bundle_group_names.end())
      continue;
    if (content.rejected || content.protocol != CONTENT_PROTOCOL_RTP)
      continue;
    const MediaDescription* media = content.media_description();
    if (!media || !media->rtcp_mux)
      return false;
  }
  return true;
}

bool FindLocalContentIndex(const SessionDescription* local,
                           const std::string& content_name,
                           size_t* index) {
  if (!index || !local)
    return false;
  const std::vector<SessionContent>& contents = local->contents();
  for (size_t i = 0; i < contents.size(); ++i) {
    if (contents[i].name == content_name) {
      *index = i;
      return true;
    }
  }
  return false;
}

std::set<std::string> TransportNamesOfSession(
    bool unified_plan,
    const std::vector<std::optional<std::string>>& transceiver_mids,
    const std::function<std::optional<std::string>(const std::string& mid)>&
        rtp_transport_name_of_mid,
    const std::optional<std::string>& sctp_transport_name) {
  PC_LOG("nbr_peer_connection", LS_DEBUG)
      << "GetTransportNamesInternal, GetTransceivers() count:"
      << transceiver_mids.size();
  std::set<std::string> names;
  if (unified_plan) {
    for (const std::optional<std::string>& mid : transceiver_mids) {
      if (!mid || !rtp_transport_name_of_mid)
        continue;
      std::optional<std::string> name = rtp_transport_name_of_mid(*mid);
      if (name)
        names.insert(*name);
    }
  } else {
    names.insert("audio");
    names.insert("video");
  }
  if (sctp_transport_name)
    names.insert(*sctp_transport_name);
  return names;
}

bool IsKnownNamedStatsReport(const std::string& kind) {
  return kind == "audio-level" || kind == "local-audio-level";
}

}  // namespace vexo
