// The reader of one media section: every line after its m= line up to the
// next m= line or the end of the text.
#include <bitset>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "pc/media_stream/media_stream_track.h"
#include "pc/sdp/webrtc_sdp.h"
#include "pc/sdp/webrtc_sdp_internal.h"

namespace vexo {

namespace sdp_media_impl {

// Data channels over RTP may not ask for more than this (kbit/s).
constexpr int kMaxRtpDataChannelKbps = 30720 / 1000;
constexpr int kMaxBandwidthKbps = 2147483;
// "rtcp-xr" lines kept per section; a section with more is refused.
constexpr size_t kMaxRtcpXrLines = 16;

// "a=sctpmap:<port> <protocol> <streams>": the stream count when the line
// carries one within 1..65535; nullopt otherwise (the line is then only
// logged, as older peers write it without a count).
std::optional<int> SctpmapStreams(std::string_view line) {
  const sdp::FieldViews fields(line, ' ');
  if (fields.size() < 3)
    return std::nullopt;
  const std::optional<int> streams = sdp::ViewToNumber<int>(fields[2]);
  if (!streams || *streams < 1 || *streams > 65535)
    return std::nullopt;
  return streams;
}

bool IsRtpLike(std::string_view protocol) {
  return protocol.empty() || protocol.find("RTP/") != std::string::npos;
}

bool ParseCryptoAttribute(std::string_view line,
                          MediaDescription* desc,
                          SdpParseError* error) {
  const sdp::FieldViews fields(line.substr(2), ' ');
  if (fields.size() < 3)
    return sdp::ParseFailedExpectMinFieldNum(line, 3, error);
  std::string_view tag_value;
  if (!sdp::GetValue(fields[0], "crypto", &tag_value, error))
    return false;
  int tag = 0;
  if (!sdp::ParseIntValue(line, tag_value, &tag, error))
    return false;
  const std::string session_params(fields.size() > 3 ? fields[3]
                                                     : std::string_view());
  desc->cryptos.emplace_back(tag, std::string(fields[1]),
                             std::string(fields[2]), session_params);
  return true;
}

bool ParseMsidAttribute(std::string_view line,
                        std::vector<std::string>* stream_ids,
                        std::string* track_id,
                        SdpParseError* error) {
  std::string_view field1, new_track_id;
  if (!sdp::CutAtFirst(line.substr(2), ' ', &field1, &new_track_id))
    return sdp::ParseFailedExpectFieldNum(line, 2, error);
  if (new_track_id.empty())
    return sdp::ParseFailed(line, "Missing track ID in msid attribute.", error);
  if (!track_id->empty() && new_track_id != *track_id) {
    return sdp::ParseFailed(
        line, "Two different track IDs in msid attribute in one m= section",
        error);
  }
  track_id->assign(new_track_id.data(), new_track_id.size());
  std::string_view stream_id;
  if (!sdp::GetValue(field1, "msid", &stream_id, error))
    return false;
  if (stream_id.empty())
    return sdp::ParseFailed(line, "Missing stream ID in msid attribute.",
                            error);
  if (stream_id != "-")
    stream_ids->emplace_back(stream_id);
  return true;
}

void ParseContentRole(std::string_view line,
                      MediaDescription* desc,
                      SdpParseError* error) {
  std::string_view value;
  if (!sdp::GetValue(line, "content", &value, error))
    return;
  if (value.empty())
    return;
  SDP_LOG(LS_INFO) << "get MediaContent Content_value: " << value;
  if (value == "main")
    desc->content_role = CONTENT_ROLE_MAIN;
  else if (value == "slides")
    desc->content_role = CONTENT_ROLE_SLIDES;
  else if (value == "speaker")
    desc->content_role = CONTENT_ROLE_SPEAKER;
  else if (value == "sl")
    desc->content_role = CONTENT_ROLE_SL;
  else if (value == "alt")
    desc->content_role = CONTENT_ROLE_ALT;
}

// Drops repeated RID names and payload types that the m= line lacks.
std::vector<RidDescription> ValidateRids(
    std::vector<RidDescription> rids,
    const std::vector<int>& payload_types) {
  if (rids.empty())
    return rids;
  // A section has a handful of RIDs: comparing the names pairwise is cheaper
  // than a table, which is kept for long lists so that they stay linear.
  constexpr size_t kPairwiseRids = 16;
  std::vector<bool> repeated(rids.size(), false);
  if (rids.size() <= kPairwiseRids) {
    for (size_t i = 0; i < rids.size(); ++i) {
      for (size_t j = i + 1; j < rids.size(); ++j) {
        if (rids[i].rid == rids[j].rid)
          repeated[i] = repeated[j] = true;
      }
    }
  } else {
    std::unordered_map<std::string, int> counts;
    for (const RidDescription& rid : rids)
      ++counts[rid.rid];
    for (size_t i = 0; i < rids.size(); ++i)
      repeated[i] = counts[rids[i].rid] > 1;
  }
  // The m= line's payload types lie within 0..127.
  std::bitset<128> m_line;
  for (int pt : payload_types) {
    if (pt >= 0 && pt < 128)
      m_line.set(pt);
  }
  std::vector<RidDescription> kept;
  kept.reserve(rids.size());
  for (size_t i = 0; i < rids.size(); ++i) {
    RidDescription& rid = rids[i];
    if (repeated[i])
      continue;
    if (!rid.payload_types.empty()) {
      std::vector<int> pts;
      for (int pt : rid.payload_types) {
        if (pt >= 0 && pt < 128 && m_line.test(pt))
          pts.push_back(pt);
      }
      if (pts.empty())
        continue;
      rid.payload_types = std::move(pts);
    }
    kept.push_back(std::move(rid));
  }
  return kept;
}

SimulcastEntryList RemoveMarked(const SimulcastEntryList& list,
                                const std::unordered_set<std::string>& marked) {
  SimulcastEntryList result;
  for (const auto& group : list) {
    std::vector<SimulcastEntry> entries;
    entries.reserve(group.size());
    for (const SimulcastEntry& e : group) {
      if (!marked.count(e.rid))
        entries.push_back(e);
    }
    if (!entries.empty())
      result.AddAlternatives(entries);
  }
  return result;
}

std::vector<RidDescription> RidsOfLayers(
    const SimulcastEntryList& layers,
    const std::unordered_map<std::string, const RidDescription*>& by_name) {
  std::vector<RidDescription> rids;
  // Every entry in list order, without flattening the list into a copy.
  for (const auto& group : layers) {
    for (const SimulcastEntry& e : group) {
      auto it = by_name.find(e.rid);
      if (it != by_name.end())
        rids.push_back(*it->second);
    }
  }
  return rids;
}

}  // namespace sdp_media_impl

namespace sdp {

bool ParseMediaSection(
    const std::string& message,
    MediaType media_type,
    int mline_index,
    const std::string& protocol,
    const std::vector<int>& payload_types,
    size_t* pos,
    std::string* content_name,
    bool* bundle_only,
    int* msid_signaling,
    MediaDescription* media_desc,
    TransportDescription* transport,
    std::vector<std::unique_ptr<JsepIceCandidate>>* candidates,
    SdpParseError* error) {
  namespace impl = sdp_media_impl;
  std::vector<std::string> stream_ids;
  std::string track_id;
  SsrcInfoList ssrc_infos;
  std::vector<SsrcGroup> ssrc_groups;
  std::vector<RidDescription> rids;
  SimulcastSpec simulcast;
  std::string ptime_as_string;
  std::string maxptime_as_string;
  std::vector<Candidate> candidates_orig;
  const bool rtp_like = impl::IsRtpLike(protocol);

  // One codec per payload type of the m= line, as a rule: reserved at once so
  // that the codec records are not moved while the section grows.
  if (media_type == MEDIA_TYPE_AUDIO) {
    media_desc->ToAudio()->codecs.reserve(payload_types.size());
    AddStaticAudioCodecs(payload_types, media_desc->ToAudio());
  } else if (media_type == MEDIA_TYPE_VIDEO) {
    media_desc->ToVideo()->codecs.reserve(payload_types.size());
  }

  std::string_view line;
  // The record of the last candidate line; each parse makes a new one (with
  // a fresh random id), so no id is drawn for sections without candidates.
  std::optional<Candidate> candidate;
  while (true) {
    if (IsLineType(message, 'm', *pos))
      break;
    if (!GetLine(message, pos, &line)) {
      if (*pos >= message.size())
        break;
      return ParseFailed(message, *pos, "Invalid SDP line.", error);
    }

    if (IsLineType(line, 'b')) {
      if (!HasAttribute(line, "AS"))
        continue;
      std::string_view value_text;
      if (!GetValue(line, "AS", &value_text, error))
        return false;
      int b = 0;
      if (!ParseIntValue(line, value_text, &b, error))
        return false;
      if (b == -1) {
        SDP_LOG(LS_WARNING) << "Ignoring \"b=AS:-1\"; will be treated as \"no "
                               "bandwidth limit\".";
        continue;
      }
      if (b < 0)
        return ParseFailed(line, "b=AS value can't be negative.", error);
      if (media_type == MEDIA_TYPE_DATA && rtp_like &&
          b > impl::kMaxRtpDataChannelKbps) {
        return ParseFailed(line,
                           "RTP-based data channels may not send more than " +
                               std::to_string(impl::kMaxRtpDataChannelKbps) +
                               "kbps.",
                           error);
      }
      media_desc->bandwidth = std::min(b, impl::kMaxBandwidthKbps) * 1000;
      continue;
    }

    if (IsLineType(line, 'c')) {
      rtc::SocketAddress addr;
      if (!ParseConnectionData(line, &addr, error))
        return false;
      media_desc->connection_address = addr;
      continue;
    }

    if (!IsLineType(line, 'a')) {
      SDP_LOG(LS_DEBUG) << "Ignored line: " << MaskSdpSecrets(line);
      continue;
    }

    // Dispatched on the name, read once.
    const SdpAttribute kind = ClassifyAttribute(AttributeName(line));
    if (kind == SdpAttribute::kMid) {
      if (!GetValue(line, "mid", content_name, error))
        return false;
    } else if (kind == SdpAttribute::kBundleOnly) {
      *bundle_only = true;
    } else if (kind == SdpAttribute::kCandidate) {
      if (!ParseCandidateText(line, &candidate, error, false))
        return false;
      candidate->set_username("");
      candidate->set_password("");
      // Moved out: the next candidate line makes a new record.
      candidates_orig.push_back(std::move(*candidate));
    } else if (kind == SdpAttribute::kIceUfrag) {
      if (!GetValue(line, "ice-ufrag", &transport->ice_ufrag, error))
        return false;
    } else if (kind == SdpAttribute::kIcePwd) {
      if (!GetValue(line, "ice-pwd", &transport->ice_pwd, error))
        return false;
    } else if (kind == SdpAttribute::kIceOptions) {
      if (!ParseIceOptions(line, &transport->transport_options, error))
        return false;
    } else if (kind == SdpAttribute::kFmtp) {
      if (media_type == MEDIA_TYPE_AUDIO || media_type == MEDIA_TYPE_VIDEO) {
        if (!ReadFmtpLine(line, media_type, media_desc, error))
          return false;
      }
    } else if (kind == SdpAttribute::kFingerprint) {
      std::unique_ptr<rtc::SSLFingerprint> fingerprint;
      if (!ParseFingerprintAttribute(line, &fingerprint, error))
        return false;
      transport->identity_fingerprint = std::move(fingerprint);
    } else if (kind == SdpAttribute::kSetup) {
      if (!ParseDtlsSetup(line, &transport->connection_role, error))
        return false;
    } else if (kind == SdpAttribute::kSctpPort &&
               protocol.find("SCTP") != std::string::npos) {
      if (media_type != MEDIA_TYPE_DATA) {
        return ParseFailed(
            line, "sctp-port attribute found in non-data media description.",
            error);
      }
      int sctp_port = 0;
      if (!ParseSctpPort(line, &sctp_port, error))
        return false;
      if (!AddSctpDataCodec(media_desc->ToData(), sctp_port, line, error))
        return false;
    } else if (kind == SdpAttribute::kEndOfCandidates) {
      media_desc->end_of_candidates = true;
    } else if (kind == SdpAttribute::kMaxMessageSize &&
               media_type == MEDIA_TYPE_DATA) {
      std::string_view value;
      if (!GetValue(line, "max-message-size", &value, error))
        return false;
      const std::optional<int64_t> size = ViewToNumber<int64_t>(value);
      if (!size || *size < 0)
        return ParseFailed(line, "Invalid max-message-size value.", error);
      media_desc->ToData()->max_message_size = *size;
    } else if (kind == SdpAttribute::kSctpmap &&
               media_type == MEDIA_TYPE_DATA) {
      // The port comes from the m= line; the stream count is kept.
      if (std::optional<int> streams = impl::SctpmapStreams(line))
        media_desc->ToData()->sctpmap_streams = *streams;
      else
        SDP_LOG(LS_INFO) << "Ignored line: " << MaskSdpSecrets(line);
    } else if (!rtp_like) {
      SDP_LOG(LS_INFO) << "Ignored line: " << MaskSdpSecrets(line);
    } else if (kind == SdpAttribute::kRtcpXr) {
      if (media_desc->rtcp_xr.size() >= impl::kMaxRtcpXrLines)
        return ParseFailed(line, "Too many rtcp-xr lines.", error);
      std::string_view value;
      if (!GetValue(line, "rtcp-xr", &value, error))
        return false;
      media_desc->rtcp_xr.emplace_back(value);
    } else if (kind == SdpAttribute::kRtcpMux) {
      media_desc->rtcp_mux = true;
    } else if (kind == SdpAttribute::kRtcpRsize) {
      media_desc->rtcp_reduced_size = true;
    } else if (kind == SdpAttribute::kSsrcGroup) {
      if (!ParseSsrcGroupAttribute(line, &ssrc_groups, error))
        return false;
    } else if (kind == SdpAttribute::kSsrc) {
      if (!ParseSsrcAttribute(line, &ssrc_infos, msid_signaling, error))
        return false;
    } else if (kind == SdpAttribute::kCrypto) {
      if (!impl::ParseCryptoAttribute(line, media_desc, error))
        return false;
    } else if (kind == SdpAttribute::kRtpmap) {
      if (!ReadRtpmapLine(line, media_type, payload_types, media_desc, error))
        return false;
    } else if (kind == SdpAttribute::kMaxptime) {
      if (!GetValue(line, "maxptime", &maxptime_as_string, error))
        return false;
    } else if (kind == SdpAttribute::kRtcpFb) {
      if (media_type == MEDIA_TYPE_AUDIO || media_type == MEDIA_TYPE_VIDEO) {
        if (!ReadRtcpFbLine(line, media_type, media_desc, error))
          return false;
      }
    } else if (kind == SdpAttribute::kPtime) {
      if (!GetValue(line, "ptime", &ptime_as_string, error))
        return false;
    } else if (kind == SdpAttribute::kSendonly) {
      media_desc->direction = MD_SENDONLY;
    } else if (kind == SdpAttribute::kRecvonly) {
      media_desc->direction = MD_RECVONLY;
    } else if (kind == SdpAttribute::kInactive) {
      media_desc->direction = MD_INACTIVE;
    } else if (kind == SdpAttribute::kSendrecv) {
      media_desc->direction = MD_SENDRECV;
    } else if (kind == SdpAttribute::kExtmapAllowMixed) {
      if (media_desc->extmap_mixed_mode != EXTMAP_MIXED_SESSION)
        media_desc->extmap_mixed_mode = EXTMAP_MIXED_MEDIA;
    } else if (kind == SdpAttribute::kExtmap) {
      RtpExtension extmap;
      if (!ParseExtmap(line, &extmap, error))
        return false;
      media_desc->rtp_header_extensions.push_back(std::move(extmap));
      media_desc->rtp_header_extensions_set = true;
    } else if (kind == SdpAttribute::kXGoogleFlag) {
      std::string_view flag;
      if (!GetValue(line, "x-google-flag", &flag, error))
        return false;
      if (flag == "conference")
        media_desc->conference_mode = true;
    } else if (kind == SdpAttribute::kMsid) {
      if (!impl::ParseMsidAttribute(line, &stream_ids, &track_id, error))
        return false;
      *msid_signaling |= kMsidSignalingMediaSection;
    } else if (kind == SdpAttribute::kRid) {
      const size_t kRidPrefixLength = 6;  // "a=rid:"
      if (line.size() <= kRidPrefixLength) {
        SDP_LOG(LS_INFO) << "Ignoring empty RID attribute: " << line;
        continue;
      }
      auto parsed =
          ParseRidDescription(std::string(line.substr(kRidPrefixLength)));
      if (!parsed.ok()) {
        SDP_LOG(LS_INFO) << "Ignoring malformed RID line: '" << line
                         << "'. Error: " << parsed.error().message();
        continue;
      }
      rids.push_back(parsed.MoveValue());
    } else if (kind == SdpAttribute::kSimulcast) {
      const size_t kSimulcastPrefixLength = 12;  // "a=simulcast:"
      if (line.size() <= kSimulcastPrefixLength)
        return ParseFailed(line, "Simulcast attribute is empty.", error);
      if (!simulcast.IsEmpty())
        return ParseFailed(line, "Multiple Simulcast attributes specified.",
                           error);
      auto parsed =
          ParseSimulcastSpec(std::string(line.substr(kSimulcastPrefixLength)));
      if (!parsed.ok()) {
        return ParseFailed(line,
                           std::string("Malformed simulcast line: ") +
                               parsed.error().message(),
                           error);
      }
      simulcast = parsed.MoveValue();
    } else if (kind == SdpAttribute::kContent) {
      impl::ParseContentRole(line, media_desc, error);
    } else {
      SDP_LOG(LS_INFO) << "Ignored line: " << MaskSdpSecrets(line);
    }
  }

  // RIDs, then the send and receive layers.
  rids = impl::ValidateRids(std::move(rids), payload_types);
  std::vector<RidDescription> send_rids;
  std::vector<RidDescription> receive_rids;
  if (simulcast.IsEmpty()) {
    send_rids = std::move(rids);
  } else {
    std::unordered_map<std::string, const RidDescription*> by_name;
    for (const RidDescription& rid : rids)
      by_name.emplace(rid.rid, &rid);
    std::unordered_set<std::string> send_names;
    std::unordered_set<std::string> marked;
    for (const auto& group : simulcast.send) {
      for (const SimulcastEntry& e : group) {
        send_names.insert(e.rid);
        if (!by_name.count(e.rid))
          marked.insert(e.rid);
      }
    }
    for (const auto& group : simulcast.receive) {
      for (const SimulcastEntry& e : group) {
        if (send_names.count(e.rid) || !by_name.count(e.rid))
          marked.insert(e.rid);
      }
    }
    SimulcastSpec rebuilt;
    rebuilt.send = impl::RemoveMarked(simulcast.send, marked);
    rebuilt.receive = impl::RemoveMarked(simulcast.receive, marked);
    send_rids = impl::RidsOfLayers(rebuilt.send, by_name);
    receive_rids = impl::RidsOfLayers(rebuilt.receive, by_name);
    media_desc->SetSimulcast(rebuilt);
  }

  // Tracks.
  std::vector<StreamParams> tracks;
  if (!ssrc_infos.empty()) {
    CreateTracksFromSsrcInfos(ssrc_infos, stream_ids, track_id, &tracks,
                              nullptr, nullptr, *msid_signaling);
  } else if ((media_type == MEDIA_TYPE_AUDIO ||
              media_type == MEDIA_TYPE_VIDEO) &&
             (*msid_signaling & kMsidSignalingMediaSection)) {
    CreateTrackWithoutSsrcs(stream_ids, track_id, send_rids, &tracks);
  }
  if (!receive_rids.empty()) {
    StreamParams receive_stream;
    receive_stream.rids = receive_rids;
    media_desc->receive_rid_stream = receive_stream;
  }
  AttachSsrcGroups(ssrc_groups, &tracks);
  // The tracks are moved into the section, in order.
  media_desc->streams.reserve(media_desc->streams.size() + tracks.size());
  for (StreamParams& track : tracks)
    media_desc->streams.push_back(std::move(track));

  if (!CompleteSectionCodecs(media_desc, media_type, ptime_as_string,
                             maxptime_as_string, error))
    return false;

  for (Candidate& candidate : candidates_orig) {
    candidate.set_username(transport->ice_ufrag);
    candidate.set_password(transport->ice_pwd);
    candidates->push_back(std::make_unique<JsepIceCandidate>(
        *content_name, mline_index, candidate));
  }
  return true;
}

}  // namespace sdp
}  // namespace vexo
