// The SDP writer: a JSEP description as text in the system's dialect.
// Every line ends with CR LF, the last one included.
#include <algorithm>
#include <set>

#include "absl/strings/match.h"
#include "pc/sdp/content_lookup.h"
#include "pc/sdp/webrtc_sdp.h"
#include "pc/sdp/webrtc_sdp_internal.h"

namespace vexo {

namespace sdp_writer_impl {

constexpr char kLineBreak[] = "\r\n";

void AddLine(const std::string& line, std::string* out) {
  *out += line;
  *out += kLineBreak;
}

// "a=<attribute>" as the start of a line.
std::string StartAttributeLine(const char* attribute) {
  std::string line = "a=";
  line += attribute;
  return line;
}

bool IsRtpProtocol(const std::string& protocol) {
  return protocol.empty() || protocol.find("RTP/") != std::string::npos;
}

bool IsSctpProtocol(const std::string& protocol) {
  return protocol.find("SCTP") != std::string::npos;
}

bool IsFmtpParameterName(const std::string& name) {
  return name != "ptime" && name != "maxptime";
}

void WriteSsrcAttributeLine(uint32_t ssrc,
                            const char* attribute,
                            const std::string& value,
                            std::string* out) {
  std::string line =
      "a=ssrc:" + std::to_string(ssrc) + " " + attribute + ":" + value;
  AddLine(line, out);
}

std::string StartRtcpFbLine(int payload_type) {
  return "a=rtcp-fb:" +
         (payload_type == -1 ? std::string("*") : std::to_string(payload_type));
}

void WriteCodecFeedbackLines(const Codec& codec, std::string* out) {
  for (const CodecFeedbackParam& param : codec.feedback_params.params()) {
    std::string line = StartRtcpFbLine(codec.id);
    line += ' ';
    line += param.id();
    if (!param.param().empty()) {
      line += ' ';
      line += param.param();
    }
    AddLine(line, out);
  }
}

// Empties `line` and starts it with the type letter, "=" and the text.
void StartSdpLine(char type, const std::string& text, std::string* line) {
  line->clear();
  *line += type;
  *line += '=';
  *line += text;
}

void StartFmtpLine(int payload_type, std::string* line) {
  StartSdpLine('a', "fmtp:" + std::to_string(payload_type), line);
}

void CollectFmtpParameters(const Codec& codec,
                           std::map<std::string, std::string>* fmtp) {
  for (const auto& kv : codec.params) {
    if (IsFmtpParameterName(kv.first))
      fmtp->insert(kv);
  }
}

void AppendFmtpParameter(const std::string& name,
                         const std::string& value,
                         std::string* line) {
  // A parameter without a name is a format-specific value written as is.
  if (!name.empty()) {
    *line += name;
    *line += '=';
  }
  *line += value;
}

void AppendFmtpParameters(const std::map<std::string, std::string>& fmtp,
                          std::string* line) {
  bool first = true;
  for (const auto& kv : fmtp) {
    *line += first ? " " : ";";
    first = false;
    AppendFmtpParameter(kv.first, kv.second, line);
  }
}

void WriteFmtpLine(const Codec& codec, std::string* out) {
  std::map<std::string, std::string> fmtp;
  CollectFmtpParameters(codec, &fmtp);
  if (fmtp.empty())
    return;
  std::string line;
  StartFmtpLine(codec.id, &line);
  AppendFmtpParameters(fmtp, &line);
  AddLine(line, out);
}

void WriteContentRoleLine(int content_type, std::string* out) {
  if (content_type == 1)
    AddLine("a=content:main", out);
  else if (content_type == 2)
    AddLine("a=content:slides", out);
}

void CollectMsidStreamIds(const SessionContent* content,
                          std::set<std::string>* ids) {
  if (!content || !content->description)
    return;
  for (const StreamParams& stream : content->description->streams) {
    for (const std::string& id : stream.stream_ids())
      ids->insert(id);
  }
}

void WriteAudioCodecLines(const AudioMediaDescription& desc, std::string* out) {
  int min_ptime = 0;
  std::vector<int> ptimes;
  std::vector<int> maxptimes;
  for (const AudioCodec& codec : desc.codecs) {
    std::string line = "a=rtpmap:" + std::to_string(codec.id) + " " +
                       codec.name + "/" + std::to_string(codec.clockrate);
    if (codec.channels != 1)
      line += "/" + std::to_string(codec.channels);
    AddLine(line, out);
    WriteCodecFeedbackLines(codec, out);
    WriteFmtpLine(codec, out);
    int value = 0;
    if (codec.GetParam("minptime", &value) && value > min_ptime)
      min_ptime = value;
    if (codec.GetParam("ptime", &value))
      ptimes.push_back(value);
    if (codec.GetParam("maxptime", &value))
      maxptimes.push_back(value);
  }
  int min_maxptime = 0;
  if (!maxptimes.empty()) {
    min_maxptime = *std::min_element(maxptimes.begin(), maxptimes.end());
    AddLine("a=maxptime:" + std::to_string(min_maxptime), out);
  }
  if (!ptimes.empty()) {
    int ptime = *std::min_element(ptimes.begin(), ptimes.end());
    if (!maxptimes.empty() && min_maxptime < ptime)
      ptime = min_maxptime;
    if (min_ptime > ptime)
      ptime = min_ptime;
    AddLine("a=ptime:" + std::to_string(ptime), out);
  }
}

void WriteVideoCodecLines(const VideoMediaDescription& desc, std::string* out) {
  for (const VideoCodec& codec : desc.codecs) {
    if (codec.id != -1)
      AddLine(
          "a=rtpmap:" + std::to_string(codec.id) + " " + codec.name + "/90000",
          out);
    WriteCodecFeedbackLines(codec, out);
    WriteFmtpLine(codec, out);
  }
}

void WriteDataCodecLines(const DataMediaDescription& desc, std::string* out) {
  for (const DataCodec& codec : desc.codecs) {
    AddLine("a=rtpmap:" + std::to_string(codec.id) + " " + codec.name + "/" +
                std::to_string(codec.clockrate),
            out);
  }
}

void WriteStreamLines(const StreamParams& stream,
                      int msid_signaling,
                      std::string* out) {
  for (const SsrcGroup& group : stream.ssrc_groups) {
    if (group.ssrcs.empty())
      continue;
    std::string line = "a=ssrc-group:" + group.semantics;
    for (uint32_t ssrc : group.ssrcs)
      line += " " + std::to_string(ssrc);
    AddLine(line, out);
  }
  for (uint32_t ssrc : stream.ssrcs) {
    WriteSsrcAttributeLine(ssrc, "cname", stream.cname, out);
    if (msid_signaling & kMsidSignalingSsrcAttribute) {
      std::string sid = stream.first_stream_id();
      if (sid.empty())
        sid = "-";
      WriteSsrcAttributeLine(ssrc, "msid", sid + " " + stream.id, out);
      WriteSsrcAttributeLine(ssrc, "mslabel", sid, out);
      WriteSsrcAttributeLine(ssrc, "label", stream.id, out);
    }
  }
  for (const RidDescription& rid : stream.rids)
    AddLine("a=rid:" + SerializeRidDescription(rid), out);
  SDP_LOG(LS_INFO) << "contentType = " << stream.content_type;
  WriteContentRoleLine(stream.content_type, out);
}

void WriteRtpMediaAttributes(const MediaDescription& desc,
                             int msid_signaling,
                             std::string* out) {
  if (desc.extmap_mixed_mode == EXTMAP_MIXED_MEDIA)
    AddLine("a=extmap-allow-mixed", out);
  for (const RtpExtension& ext : desc.rtp_header_extensions) {
    std::string line = "a=extmap:" + std::to_string(ext.id);
    if (ext.encrypt) {
      line += ' ';
      line += RtpExtension::kEncryptHeaderExtensionsUri;
    }
    line += ' ';
    line += ext.uri;
    AddLine(line, out);
  }
  switch (desc.direction) {
    case MD_SENDONLY:
      AddLine("a=sendonly", out);
      break;
    case MD_RECVONLY:
      AddLine("a=recvonly", out);
      break;
    case MD_INACTIVE:
      AddLine("a=inactive", out);
      break;
    default:
      AddLine("a=sendrecv", out);
      break;
  }
  if (msid_signaling & kMsidSignalingMediaSection) {
    if (desc.streams.size() == 1) {
      const StreamParams& stream = desc.streams[0];
      std::vector<std::string> ids = stream.stream_ids();
      if (ids.empty())
        ids.push_back("-");
      for (const std::string& id : ids)
        AddLine("a=msid:" + id + " " + stream.id, out);
    } else if (desc.streams.size() > 1) {
      SDP_LOG(LS_WARNING)
          << "Trying to serialize Unified Plan SDP with more than one track "
             "in a media section. Omitting 'a=msid'.";
    }
  }
  if (desc.rtcp_mux)
    AddLine("a=rtcp-mux", out);
  if (desc.rtcp_reduced_size)
    AddLine("a=rtcp-rsize", out);
  for (const std::string& xr : desc.rtcp_xr)
    AddLine("a=rtcp-xr:" + xr, out);
  if (desc.conference_mode)
    AddLine("a=x-google-flag:conference", out);
  for (const CryptoAttribute& crypto : desc.cryptos) {
    std::string line = "a=crypto:" + std::to_string(crypto.tag) + " " +
                       crypto.crypto_suite + " " + crypto.key_params;
    if (!crypto.session_params.empty())
      line += " " + crypto.session_params;
    AddLine(line, out);
  }
  if (const AudioMediaDescription* audio = desc.ToAudio())
    WriteAudioCodecLines(*audio, out);
  else if (const VideoMediaDescription* video = desc.ToVideo())
    WriteVideoCodecLines(*video, out);
  else if (const DataMediaDescription* data = desc.ToData())
    WriteDataCodecLines(*data, out);
  for (const StreamParams& stream : desc.streams)
    WriteStreamLines(stream, msid_signaling, out);
  if (desc.receive_rid_stream) {
    for (const RidDescription& rid : desc.receive_rid_stream->rids)
      AddLine("a=rid:" + SerializeRidDescription(rid), out);
  }
  if (desc.HasSimulcast())
    AddLine("a=simulcast:" + SerializeSimulcastSpec(desc.simulcast), out);
}

// The best RTCP candidate of the section: "udp", component 2, preferring
// relay over stun over local and IPv4 over IPv6.
std::string RtcpLineValue(const std::vector<const Candidate*>& candidates) {
  std::string port = "9";
  std::string addr_type = "IP4";
  std::string ip = "0.0.0.0";
  int best_pref = 0;
  int best_family = AF_UNSPEC;
  for (const Candidate* c : candidates) {
    if (c->component() != 2 || c->protocol() != "udp")
      continue;
    int pref = 0;
    if (c->type() == LOCAL_PORT_TYPE)
      pref = 1;
    else if (c->type() == STUN_PORT_TYPE)
      pref = 2;
    else if (c->type() == RELAY_PORT_TYPE)
      pref = 3;
    const int family = c->address().ipaddr().family();
    if ((pref <= best_pref && family == best_family) ||
        (best_family == AF_INET && family == AF_INET6))
      continue;
    if (family == AF_INET)
      addr_type = "IP4";
    else if (family == AF_INET6)
      addr_type = "IP6";
    port = std::to_string(c->address().port());
    ip = c->address().ipaddr().ToString();
    best_pref = pref;
    best_family = family;
  }
  return port + " IN " + addr_type + " " + ip;
}

void WriteMediaSection(const JsepSessionDescription& jdesc,
                       const SessionContent& content,
                       size_t mline_index,
                       int msid_signaling,
                       std::string* out) {
  std::vector<const Candidate*> candidates;
  if (const JsepCandidateCollection* coll = jdesc.candidates(mline_index)) {
    for (size_t i = 0; i < coll->count(); ++i)
      candidates.push_back(&coll->at(i)->candidate());
  }
  const ContentTransport* transport =
      jdesc.description()->GetTransportByName(content.name);
  const MediaDescription& desc = *content.description;
  const MediaType type = desc.Type();

  std::string fmt;
  int sctp_port = 5000;
  if (type == MEDIA_TYPE_AUDIO || type == MEDIA_TYPE_VIDEO) {
    if (const AudioMediaDescription* audio = desc.ToAudio()) {
      for (const AudioCodec& c : audio->codecs)
        fmt += " " + std::to_string(c.id);
    } else if (const VideoMediaDescription* video = desc.ToVideo()) {
      for (const VideoCodec& c : video->codecs)
        fmt += " " + std::to_string(c.id);
    }
  } else if (const DataMediaDescription* data = desc.ToData()) {
    if (IsSctpProtocol(desc.protocol)) {
      if (data->use_sctpmap) {
        for (const DataCodec& c : data->codecs) {
          int port = 0;
          if (absl::EqualsIgnoreCase(c.name, "google-sctp-data") &&
              c.GetParam("x-google-port", &port)) {
            sctp_port = port;
            break;
          }
        }
        fmt = " " + std::to_string(sctp_port);
      } else {
        fmt = " webrtc-datachannel";
      }
    } else {
      for (const DataCodec& c : data->codecs)
        fmt += " " + std::to_string(c.id);
    }
  }
  if (fmt.empty())
    fmt = " 0";

  std::string port = "9";
  if (content.rejected || content.bundle_only)
    port = "0";
  else if (!desc.connection_address.IsNil())
    port = std::to_string(desc.connection_address.port());

  static const char* kMediaNames[] = {"audio", "video", "application"};
  AddLine(std::string("m=") + kMediaNames[type] + " " + port + " " +
              desc.protocol + fmt,
          out);
  if (desc.connection_address.IsNil()) {
    AddLine("c=IN IP4 0.0.0.0", out);
  } else {
    const rtc::IPAddress& ip = desc.connection_address.ipaddr();
    AddLine(std::string("c=IN ") + (ip.family() == AF_INET ? "IP4 " : "IP6 ") +
                ip.ToString(),
            out);
  }
  if (desc.bandwidth >= 1000)
    AddLine("b=AS:" + std::to_string(desc.bandwidth / 1000), out);
  if (content.bundle_only)
    AddLine("a=bundle-only", out);
  if (IsRtpProtocol(desc.protocol))
    AddLine("a=rtcp:" + RtcpLineValue(candidates), out);
  sdp::WriteCandidateLines(candidates, false, out);
  if (desc.end_of_candidates)
    AddLine("a=end-of-candidates", out);
  if (transport) {
    const TransportDescription& td = transport->description;
    if (!td.ice_ufrag.empty())
      AddLine("a=ice-ufrag:" + td.ice_ufrag, out);
    if (!td.ice_pwd.empty())
      AddLine("a=ice-pwd:" + td.ice_pwd, out);
    if (!td.transport_options.empty()) {
      std::string line = "a=ice-options:";
      for (size_t i = 0; i < td.transport_options.size(); ++i) {
        if (i > 0)
          line += ' ';
        line += td.transport_options[i];
      }
      AddLine(line, out);
    }
    if (td.identity_fingerprint) {
      AddLine("a=fingerprint:" + td.identity_fingerprint->algorithm + " " +
                  td.identity_fingerprint->GetRfc4572Fingerprint(),
              out);
      if (td.connection_role != CONNECTIONROLE_NONE) {
        std::string role;
        ConnectionRoleToText(td.connection_role, &role);
        AddLine("a=setup:" + role, out);
      }
    }
  }
  AddLine("a=mid:" + content.name, out);
  if (IsSctpProtocol(desc.protocol)) {
    const DataMediaDescription* data = desc.ToData();
    if (data && data->use_sctpmap)
      AddLine("a=sctpmap:" + std::to_string(sctp_port) +
                  " webrtc-datachannel " +
                  std::to_string(data->sctpmap_streams),
              out);
    else
      AddLine("a=sctp-port:" + std::to_string(sctp_port), out);
    if (data && data->max_message_size >= 0)
      AddLine("a=max-message-size:" + std::to_string(data->max_message_size),
              out);
    return;
  }
  if (IsRtpProtocol(desc.protocol))
    WriteRtpMediaAttributes(desc, msid_signaling, out);
}

}  // namespace sdp_writer_impl

std::string SdpSerialize(const JsepSessionDescription& jdesc) {
  const SessionDescription* desc = jdesc.description();
  if (!desc)
    return std::string();
  using sdp_writer_impl::AddLine;
  std::string out;
  AddLine("v=0", &out);
  const std::string session_id =
      jdesc.session_id().empty() ? "0" : jdesc.session_id();
  const std::string session_version =
      jdesc.session_version().empty() ? "0" : jdesc.session_version();
  AddLine("o=- " + session_id + " " + session_version + " IN IP4 127.0.0.1",
          &out);
  AddLine("s=-", &out);
  AddLine("t=0 0", &out);
  AddLine("a=pli-relay", &out);
  AddLine("a=nimbra-exts:rscp", &out);
  if (const ContentGroup* bundle = desc->GetGroupByName(GROUP_TYPE_BUNDLE)) {
    std::string line = "a=group:BUNDLE";
    for (const std::string& name : bundle->content_names())
      line += " " + name;
    AddLine(line, &out);
  }
  if (desc->extmap_allow_mixed())
    AddLine("a=extmap-allow-mixed", &out);
  std::set<std::string> stream_ids;
  sdp_writer_impl::CollectMsidStreamIds(GetFirstAudioContent(desc),
                                        &stream_ids);
  sdp_writer_impl::CollectMsidStreamIds(GetFirstVideoContent(desc),
                                        &stream_ids);
  std::string msid_semantic = "a=msid-semantic: WMS";
  for (const std::string& id : stream_ids)
    msid_semantic += " " + id;
  AddLine(msid_semantic, &out);
  for (const ContentTransport& t : desc->transports()) {
    if (t.description.ice_mode == ICEMODE_LITE) {
      AddLine("a=ice-lite", &out);
      break;
    }
  }

  bool has_rsfec = false;
  const std::vector<SessionContent>& contents = desc->contents();
  for (size_t i = 0; i < contents.size(); ++i) {
    if (!contents[i].description)
      continue;
    sdp_writer_impl::WriteMediaSection(jdesc, contents[i], i,
                                       desc->msid_signaling(), &out);
    if (contents[i].description->kvfec_type == kKvfecTypeRsfec)
      has_rsfec = true;
  }
  if (has_rsfec) {
    AddLine("a=kvfec-type:rsfec", &out);
    AddLine("a=rsfec-version:1", &out);
  }
  return out;
}

}  // namespace vexo
