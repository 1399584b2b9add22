// The SDP reader's driver: the session part, the kvfec markers, the m=
// lines and the checks across sections.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "pc/sdp/webrtc_sdp.h"
#include "pc/sdp/webrtc_sdp_internal.h"

namespace vexo {

namespace sdp_session_impl {

// The session lines before the media sections; false with the reason
// reported.
struct SessionState {
  std::string session_id;
  std::string session_version;
  TransportDescription transport;
  rtc::SocketAddress connection_address;
  std::vector<RtpExtension> header_extensions;
};

bool ParseSessionAttributes(const std::string& message,
                            size_t* pos,
                            SessionState* state,
                            SessionDescription* desc,
                            SdpParseError* error) {
  std::string_view line;
  while (sdp::IsLineType(message, 'a', *pos)) {
    const size_t line_start = *pos;
    if (!sdp::GetLine(message, pos, &line)) {
      *pos = line_start;
      break;
    }
    // Dispatched on the name, read once.
    const sdp::SdpAttribute kind =
        sdp::ClassifyAttribute(sdp::AttributeName(line));
    if (kind == sdp::SdpAttribute::kGroup) {
      const sdp::FieldViews fields(line.substr(2), ' ');
      std::string semantics;
      if (!sdp::GetValue(fields[0], "group", &semantics, error))
        return false;
      ContentGroup group(semantics);
      for (size_t i = 1; i < fields.size(); ++i)
        group.AddContentName(std::string(fields[i]));
      desc->AddGroup(group);
    } else if (kind == sdp::SdpAttribute::kIceUfrag) {
      if (!sdp::GetValue(line, "ice-ufrag", &state->transport.ice_ufrag, error))
        return false;
    } else if (kind == sdp::SdpAttribute::kIcePwd) {
      if (!sdp::GetValue(line, "ice-pwd", &state->transport.ice_pwd, error))
        return false;
    } else if (kind == sdp::SdpAttribute::kIceLite) {
      state->transport.ice_mode = ICEMODE_LITE;
    } else if (kind == sdp::SdpAttribute::kIceOptions) {
      if (!sdp::ParseIceOptions(line, &state->transport.transport_options,
                                error))
        return false;
    } else if (kind == sdp::SdpAttribute::kFingerprint) {
      if (state->transport.identity_fingerprint) {
        return sdp::ParseFailed(
            line,
            "Can't have multiple fingerprint attributes at the same level.",
            error);
      }
      std::unique_ptr<rtc::SSLFingerprint> fingerprint;
      if (!sdp::ParseFingerprintAttribute(line, &fingerprint, error))
        return false;
      state->transport.identity_fingerprint = std::move(fingerprint);
    } else if (kind == sdp::SdpAttribute::kSetup) {
      if (!sdp::ParseDtlsSetup(line, &state->transport.connection_role, error))
        return false;
    } else if (kind == sdp::SdpAttribute::kMsidSemantic) {
      std::string value;
      if (!sdp::GetValue(line, "msid-semantic", &value, error))
        return false;
      std::transform(value.begin(), value.end(), value.begin(), [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      });
      desc->set_msid_supported(value.find("wms") != std::string::npos);
    } else if (kind == sdp::SdpAttribute::kExtmapAllowMixed) {
      desc->set_extmap_allow_mixed(true);
    } else if (kind == sdp::SdpAttribute::kExtmap) {
      RtpExtension extmap;
      if (!sdp::ParseExtmap(line, &extmap, error))
        return false;
      state->header_extensions.push_back(std::move(extmap));
    }
  }
  return true;
}

bool ParseSessionDescription(const std::string& message,
                             size_t* pos,
                             SessionState* state,
                             SessionDescription* desc,
                             SdpParseError* error) {
  std::string_view line;
  // v=
  if (!sdp::IsLineType(message, 'v', *pos) ||
      !sdp::GetLine(message, pos, &line))
    return sdp::ParseFailedExpectLine(message, *pos, 'v', "", error);
  // o=
  if (!sdp::IsLineType(message, 'o', *pos) ||
      !sdp::GetLine(message, pos, &line))
    return sdp::ParseFailedExpectLine(message, *pos, 'o', "", error);
  {
    const sdp::FieldViews fields(line.substr(2), ' ');
    if (fields.size() != 6)
      return sdp::ParseFailedExpectFieldNum(line, 6, error);
    state->session_id.assign(fields[1].data(), fields[1].size());
    state->session_version.assign(fields[2].data(), fields[2].size());
  }
  // s=
  if (!sdp::IsLineType(message, 's', *pos) ||
      !sdp::GetLine(message, pos, &line))
    return sdp::ParseFailedExpectLine(message, *pos, 's', "", error);
  // i=, u=, e=, p=: optional, once each, in this order, ignored.
  for (char type : {'i', 'u', 'e', 'p'}) {
    if (sdp::IsLineType(message, type, *pos)) {
      const size_t start = *pos;
      if (!sdp::GetLine(message, pos, &line))
        *pos = start;
    }
  }
  // c=
  if (sdp::IsLineType(message, 'c', *pos)) {
    const size_t start = *pos;
    if (sdp::GetLine(message, pos, &line)) {
      if (!sdp::ParseConnectionData(line, &state->connection_address, error))
        return false;
    } else {
      *pos = start;
    }
  }
  // b=: any number, ignored.
  while (sdp::IsLineType(message, 'b', *pos)) {
    const size_t start = *pos;
    if (!sdp::GetLine(message, pos, &line)) {
      *pos = start;
      break;
    }
  }
  // t= (each followed by r= lines), at least one.
  if (!sdp::IsLineType(message, 't', *pos) ||
      !sdp::GetLine(message, pos, &line))
    return sdp::ParseFailedExpectLine(message, *pos, 't', "", error);
  while (true) {
    while (sdp::IsLineType(message, 'r', *pos)) {
      const size_t start = *pos;
      if (!sdp::GetLine(message, pos, &line)) {
        *pos = start;
        break;
      }
    }
    if (!sdp::IsLineType(message, 't', *pos))
      break;
    const size_t start = *pos;
    if (!sdp::GetLine(message, pos, &line)) {
      *pos = start;
      break;
    }
  }
  for (char type : {'z', 'k'}) {
    if (sdp::IsLineType(message, type, *pos)) {
      const size_t start = *pos;
      if (!sdp::GetLine(message, pos, &line))
        *pos = start;
    }
  }
  return ParseSessionAttributes(message, pos, state, desc, error);
}

// Reorders the codecs by the payload types of the m= line (first listed
// first; unlisted ones last); equal ranks keep their list order.
template <class C>
void SortCodecsByMline(const std::vector<int>& payload_types,
                       std::vector<C>* codecs) {
  // The m= line's payload types are checked to lie within 0..127.
  std::array<int, 128> rank{};
  const int n = static_cast<int>(payload_types.size());
  for (int i = n - 1; i >= 0; --i) {
    const int pt = payload_types[i];
    if (pt >= 0 && pt < static_cast<int>(rank.size()))
      rank[pt] = n - i;
  }
  auto rank_of = [&](int id) {
    return id >= 0 && id < static_cast<int>(rank.size()) ? rank[id] : 0;
  };
  auto before = [&](const C& a, const C& b) {
    return rank_of(a.id) > rank_of(b.id);
  };
  // Browsers list their codec lines in m= line order; moving codecs through
  // the sort's buffer is then wasted work.
  if (std::is_sorted(codecs->begin(), codecs->end(), before))
    return;
  std::stable_sort(codecs->begin(), codecs->end(), before);
}

// Session-level ICE options and extmaps are copied into every media section.
// A text repeating many of them against many sections is refused once the
// copies pass this many per octet of text, so reading stays linear in its
// size; real offers stay far below (16 copies per section of 400 octets).
constexpr size_t kSessionCopiesPerOctet = 4;

}  // namespace sdp_session_impl

bool SdpDeserialize(const std::string& message,
                    JsepSessionDescription* jdesc,
                    SdpParseError* error) {
  namespace impl = sdp_session_impl;
  auto desc = std::make_unique<SessionDescription>();
  desc->set_msid_supported(false);
  impl::SessionState state;
  size_t pos = 0;
  if (!impl::ParseSessionDescription(message, &pos, &state, desc.get(), error))
    return false;

  // kvfec markers, searched in the whole text.
  int kvfec_type = kKvfecTypeNone;
  int rsfec_version = -1;
  if (message.find("kvfec-type:rsfec") != std::string::npos) {
    kvfec_type = kKvfecTypeRsfec;
    const size_t v = message.find("rsfec-version:");
    if (v != std::string::npos) {
      const size_t digit = v + std::strlen("rsfec-version:");
      rsfec_version = digit < message.size() && message[digit] >= '0' &&
                              message[digit] <= '9'
                          ? message[digit] - '0'
                          : 0;
    }
  } else if (message.find("kvfec-type:ulpfec") != std::string::npos) {
    kvfec_type = kKvfecTypeUlpfec;
  }

  std::vector<std::unique_ptr<JsepIceCandidate>> candidates;
  int mline_index = -1;
  int msid_signaling = 0;
  size_t session_copies = 0;
  std::string_view line;
  while (sdp::IsLineType(message, 'm', pos)) {
    const size_t line_start = pos;
    if (!sdp::GetLine(message, &pos, &line)) {
      pos = line_start;
      break;
    }
    ++mline_index;
    const sdp::FieldViews fields(line.substr(2), ' ');
    if (fields.size() < 4)
      return sdp::ParseFailedExpectMinFieldNum(line, 4, error);
    const bool port_rejected = fields[1] == "0";
    const std::optional<int> port = sdp::ViewToNumber<int>(fields[1]);
    if (!port || *port < 0 || *port > 65535)
      return sdp::ParseFailed(line, "The port number is invalid", error);
    const std::string protocol(fields[2]);

    std::vector<int> payload_types;
    if (protocol.empty() || protocol.find("RTP/") != std::string::npos) {
      payload_types.reserve(fields.size() - 3);
      for (size_t j = 3; j < fields.size(); ++j) {
        if (j == fields.size() - 1 && fields[j].empty())
          continue;
        int pt = 0;
        if (!sdp::ParseIntValue(line, fields[j], &pt, error) ||
            !sdp::CheckPayloadType(line, pt, error))
          return false;
        payload_types.push_back(pt);
      }
    }

    session_copies += state.transport.transport_options.size() +
                      state.header_extensions.size();
    if (session_copies > impl::kSessionCopiesPerOctet * message.size()) {
      return sdp::ParseFailed(
          line, "Too many session-level attributes for the media sections.",
          error);
    }
    // The section's transport starts from the session's and is read in
    // place, so that it is copied once more only into the description.
    ContentTransport content_transport;
    content_transport.description = state.transport;
    TransportDescription& transport = content_transport.description;
    std::unique_ptr<MediaDescription> content;
    MediaType media_type;
    if (sdp::HasAttribute(line, "video")) {
      content = std::make_unique<VideoMediaDescription>();
      media_type = MEDIA_TYPE_VIDEO;
    } else if (sdp::HasAttribute(line, "audio")) {
      content = std::make_unique<AudioMediaDescription>();
      media_type = MEDIA_TYPE_AUDIO;
    } else if (sdp::HasAttribute(line, "application")) {
      auto data = std::make_unique<DataMediaDescription>();
      data->use_sctpmap = true;
      content = std::move(data);
      media_type = MEDIA_TYPE_DATA;
    } else {
      // Dropping the section would shift every later m-line index and lose
      // what follows; refuse the text instead.
      return sdp::ParseFailed(
          line, "Unsupported media type: " + std::string(line), error);
    }

    std::string content_name;
    bool bundle_only = false;
    int section_msid_signaling = 0;
    if (!sdp::ParseMediaSection(
            message, media_type, mline_index, protocol, payload_types, &pos,
            &content_name, &bundle_only, &section_msid_signaling, content.get(),
            &transport, &candidates, error)) {
      return false;
    }

    if (AudioMediaDescription* audio = content->ToAudio())
      impl::SortCodecsByMline(payload_types, &audio->codecs);
    else if (VideoMediaDescription* video = content->ToVideo())
      impl::SortCodecsByMline(payload_types, &video->codecs);
    else if (DataMediaDescription* data = content->ToData())
      impl::SortCodecsByMline(payload_types, &data->codecs);

    if (media_type == MEDIA_TYPE_VIDEO) {
      content->kvfec_type = kvfec_type;
      content->rsfec_version = rsfec_version;
    } else if (media_type == MEDIA_TYPE_AUDIO) {
      content->kvfec_type = kvfec_type;
    }

    if (media_type == MEDIA_TYPE_DATA &&
        protocol.find("SCTP") != std::string::npos) {
      const std::optional<int> sctp_port = sdp::ViewToNumber<int>(fields[3]);
      if (sctp_port) {
        if (!sdp::AddSctpDataCodec(content->ToData(), *sctp_port, line, error))
          return false;
      } else if (fields[3] == "webrtc-datachannel") {
        content->ToData()->use_sctpmap = false;
      }
    }

    msid_signaling |= section_msid_signaling;

    bool rejected = false;
    if (bundle_only && !port_rejected) {
      SDP_LOG(LS_WARNING)
          << "a=bundle-only attribute observed with a nonzero port; this "
             "usage is unspecified so the attribute is being ignored.";
      bundle_only = false;
    } else {
      rejected = port_rejected && !bundle_only;
    }

    if ((protocol.empty() || protocol.find("RTP/") != std::string::npos) &&
        !state.header_extensions.empty()) {
      if (!content->rtp_header_extensions.empty()) {
        return sdp::ParseFailed(
            "",
            "The a=extmap MUST be either all session level or all media "
            "level.",
            error);
      }
      for (const RtpExtension& ext : state.header_extensions)
        content->rtp_header_extensions.push_back(ext);
      content->rtp_header_extensions_set = true;
    }

    content->protocol = protocol;
    if (content->connection_address.IsNil())
      content->connection_address = state.connection_address;
    content->connection_address.SetPort(*port);

    desc->AddContent(content_name,
                     protocol.find("SCTP") != std::string::npos
                         ? CONTENT_PROTOCOL_SCTP
                         : CONTENT_PROTOCOL_RTP,
                     rejected, bundle_only, std::move(content));
    content_transport.content_name = content_name;
    desc->AddTransport(content_transport);
  }

  if (mline_index == -1 && pos < message.size())
    return sdp::ParseFailed(message, pos, "Expects m line.", error);
  desc->set_msid_signaling(msid_signaling);

  if (!jdesc->Initialize(std::move(desc), state.session_id,
                         state.session_version))
    return false;
  for (const auto& candidate : candidates)
    jdesc->AddCandidate(candidate.get());
  return true;
}

}  // namespace vexo
