// The codec lines of a media section: static audio payload types, rtpmap,
// fmtp and rtcp-fb lines, and the completion of the codec list when the
// section ends.
#include <algorithm>
#include <optional>

#include "pc/sdp/webrtc_sdp_internal.h"

namespace vexo {

namespace sdp_codecs_impl {

struct StaticPayloadAudioCodec {
  const char* name;
  int clockrate;
  size_t channels;
};

// RFC 3551.
constexpr StaticPayloadAudioCodec kStaticPayloadAudioCodecs[] = {
    {"PCMU", 8000, 1},  {"reserved", 0, 0}, {"reserved", 0, 0},
    {"GSM", 8000, 1},   {"G723", 8000, 1},  {"DVI4", 8000, 1},
    {"DVI4", 16000, 1}, {"LPC", 8000, 1},   {"PCMA", 8000, 1},
    {"G722", 8000, 1},  {"L16", 44100, 2},  {"L16", 44100, 1},
    {"QCELP", 8000, 1}, {"CN", 8000, 1},    {"MPA", 90000, 1},
    {"G728", 8000, 1},  {"DVI4", 11025, 1}, {"DVI4", 22050, 1},
    {"G729", 8000, 1},
};

// Feedback entries a browser gives one codec (Chromium: five, plus one
// wildcard), reserved at a codec's first rtcp-fb line: longer lists grow as
// before, and a codec holds no more than this many unused slots.
constexpr size_t kFeedbackPerCodec = 6;

// Finds the codec with that payload type (or starts from the kind's default
// codec), applies `change` and puts it back in place or at the end.
template <class C, class F>
void UpdateCodec(std::vector<C>* codecs, int payload_type, F change) {
  for (C& codec : *codecs) {
    if (codec.id == payload_type) {
      change(&codec);
      return;
    }
  }
  C codec;
  codec.id = payload_type;
  change(&codec);
  codecs->push_back(std::move(codec));
}

template <class C>
void MergeWildcardFeedback(std::vector<C>* codecs) {
  for (auto it = codecs->begin(); it != codecs->end(); ++it) {
    if (it->id != -1)
      continue;
    C wildcard = *it;
    codecs->erase(it);
    for (C& codec : *codecs) {
      for (const CodecFeedbackParam& param : wildcard.feedback_params.params())
        codec.AddFeedbackParam(param);
    }
    return;
  }
}

template <class C>
bool AllCodecsNamed(const std::vector<C>& codecs) {
  for (const C& codec : codecs) {
    if (codec.name.empty())
      return false;
  }
  return true;
}

// The payload type field of a codec line: a number within 0..127.
bool ReadPayloadType(std::string_view line,
                     std::string_view field,
                     int* payload_type,
                     SdpParseError* error) {
  return sdp::ParseIntValue(line, field, payload_type, error) &&
         sdp::CheckPayloadType(line, *payload_type, error);
}

}  // namespace sdp_codecs_impl

namespace sdp {

// The codec update family: find or create the codec of the payload type,
// change it, put it back.
void SetAudioCodecFromRtpmap(AudioMediaDescription* desc,
                             int payload_type,
                             std::string_view name,
                             int clockrate,
                             int bitrate,
                             size_t channels) {
  sdp_codecs_impl::UpdateCodec(&desc->codecs, payload_type, [&](AudioCodec* c) {
    c->name.assign(name.data(), name.size());
    c->clockrate = clockrate;
    c->bitrate = bitrate;
    c->channels = channels;
  });
}

void SetVideoCodecName(VideoMediaDescription* desc,
                       int payload_type,
                       const std::string& name) {
  sdp_codecs_impl::UpdateCodec(&desc->codecs, payload_type,
                               [&](VideoCodec* c) { c->name = name; });
}

void SetAudioParameterOnAllCodecs(const std::string& name,
                                  const std::string& value,
                                  AudioMediaDescription* desc) {
  if (value.empty())
    return;
  for (AudioCodec& c : desc->codecs)
    c.SetParam(name, value);
}

void AddStaticAudioCodecs(const std::vector<int>& payload_types,
                          AudioMediaDescription* desc) {
  for (int pt : payload_types) {
    if (pt < 0 || pt > 18 || desc->HasCodec(pt))
      continue;
    const auto& s = sdp_codecs_impl::kStaticPayloadAudioCodecs[pt];
    desc->codecs.emplace_back(pt, s.name, s.clockrate, 0, s.channels);
  }
}

bool ReadRtpmapLine(std::string_view line,
                    MediaType media_type,
                    const std::vector<int>& payload_types,
                    MediaDescription* desc,
                    SdpParseError* error) {
  const FieldViews fields(line.substr(2), ' ');
  if (fields.size() < 2)
    return ParseFailedExpectMinFieldNum(line, 2, error);
  std::string_view rtpmap;
  if (!GetValue(fields[0], "rtpmap", &rtpmap, error))
    return false;
  int payload_type = 0;
  if (!sdp_codecs_impl::ReadPayloadType(line, rtpmap, &payload_type, error))
    return false;
  if (std::find(payload_types.begin(), payload_types.end(), payload_type) ==
      payload_types.end()) {
    SDP_LOG(LS_WARNING) << "Ignore rtpmap line that did not appear in the "
                           "<fmt> of the m-line: "
                        << line;
    return true;
  }
  const FieldViews codec_params(fields[1], '/');
  if (codec_params.size() < 2 || codec_params.size() > 3) {
    return ParseFailed(line,
                       "Expected format \"<encoding name>/<clock "
                       "rate>[/<encodingparameters>]\".",
                       error);
  }
  const std::string_view encoding_name = codec_params[0];
  int clock_rate = 0;
  if (!ParseIntValue(line, codec_params[1], &clock_rate, error))
    return false;
  if (media_type == MEDIA_TYPE_VIDEO) {
    sdp_codecs_impl::UpdateCodec(
        &desc->ToVideo()->codecs, payload_type, [&](VideoCodec* c) {
          c->name.assign(encoding_name.data(), encoding_name.size());
        });
  } else if (media_type == MEDIA_TYPE_DATA) {
    desc->ToData()->codecs.emplace_back(payload_type,
                                        std::string(encoding_name));
  } else if (media_type == MEDIA_TYPE_AUDIO) {
    size_t channels = 1;
    if (codec_params.size() == 3) {
      const std::optional<uint64_t> value =
          ViewToNumber<uint64_t>(codec_params[2]);
      if (!value) {
        std::string description = "Invalid value: ";
        description += codec_params[2];
        description += '.';
        return ParseFailed(line, description, error);
      }
      channels = static_cast<size_t>(*value);
    }
    SetAudioCodecFromRtpmap(desc->ToAudio(), payload_type, encoding_name,
                            clock_rate, 0, channels);
  }
  return true;
}

bool ReadFmtpLine(std::string_view line,
                  MediaType media_type,
                  MediaDescription* desc,
                  SdpParseError* error) {
  std::string_view line_payload, line_params;
  if (!CutAtFirst(line.substr(2), ' ', &line_payload, &line_params))
    return ParseFailedExpectMinFieldNum(line, 2, error);
  std::string_view payload_type_str;
  if (!GetValue(line_payload, "fmtp", &payload_type_str, error))
    return false;
  int payload_type = 0;
  if (!sdp_codecs_impl::ReadPayloadType(line, payload_type_str, &payload_type,
                                        error))
    return false;
  // Each "name=value" piece in text order, so a repeated name keeps its last
  // value; the codec is made even when no piece has a value. Pieces without
  // "=" (RED's "111/111", telephone-event's "0-15") are kept together under
  // the empty name, so that the line is written back as it came.
  const FieldViews fields(line_params, ';');
  auto set_params = [&](Codec* c) {
    std::string bare;
    for (size_t i = 0; i < fields.size(); ++i) {
      const std::string_view trimmed = TrimText(fields[i]);
      const size_t eq = trimmed.find('=');
      if (eq == std::string_view::npos) {
        if (!trimmed.empty()) {
          if (!bare.empty())
            bare += ';';
          bare.append(trimmed.data(), trimmed.size());
        }
        continue;
      }
      const std::string_view value = trimmed.substr(eq + 1);
      c->params[std::string(trimmed.substr(0, eq))].assign(value.data(),
                                                           value.size());
    }
    if (!bare.empty())
      c->params[std::string()] = std::move(bare);
  };
  if (media_type == MEDIA_TYPE_AUDIO) {
    sdp_codecs_impl::UpdateCodec(&desc->ToAudio()->codecs, payload_type,
                                 [&](AudioCodec* c) { set_params(c); });
  } else if (media_type == MEDIA_TYPE_VIDEO) {
    sdp_codecs_impl::UpdateCodec(&desc->ToVideo()->codecs, payload_type,
                                 [&](VideoCodec* c) { set_params(c); });
  }
  return true;
}

bool ReadRtcpFbLine(std::string_view line,
                    MediaType media_type,
                    MediaDescription* desc,
                    SdpParseError* error) {
  // "a=rtcp-fb:<payload type> <id>[ <param>...]": the fields are split at
  // single blanks (empty ones included), and the parameter is the fields
  // after the id joined without blanks.
  const size_t first_blank = line.find(' ');
  if (first_blank == std::string_view::npos)
    return ParseFailedGetValue(line, "rtcp-fb", error);
  std::string_view payload_type_string;
  if (!GetValue(line.substr(0, first_blank), "rtcp-fb", &payload_type_string,
                error))
    return false;
  int payload_type = -1;
  if (payload_type_string != "*" &&
      !sdp_codecs_impl::ReadPayloadType(line, payload_type_string,
                                        &payload_type, error))
    return false;
  const std::string_view rest = line.substr(first_blank + 1);
  const size_t id_end = rest.find(' ');
  const std::string_view id = rest.substr(0, id_end);
  std::string param;
  if (id_end != std::string_view::npos) {
    const std::string_view param_text = rest.substr(id_end + 1);
    if (param_text.find(' ') == std::string_view::npos) {
      param.assign(param_text.data(), param_text.size());
    } else {
      param.reserve(param_text.size());
      for (char c : param_text) {
        if (c != ' ')
          param += c;
      }
    }
  }
  const CodecFeedbackParam feedback(std::string(id), param);
  auto add = [&](Codec* c) {
    if (c->feedback_params.params().empty())
      c->feedback_params.Reserve(sdp_codecs_impl::kFeedbackPerCodec);
    c->AddFeedbackParam(feedback);
  };
  if (media_type == MEDIA_TYPE_AUDIO) {
    sdp_codecs_impl::UpdateCodec(&desc->ToAudio()->codecs, payload_type,
                                 [&](AudioCodec* c) { add(c); });
  } else if (media_type == MEDIA_TYPE_VIDEO) {
    sdp_codecs_impl::UpdateCodec(&desc->ToVideo()->codecs, payload_type,
                                 [&](VideoCodec* c) { add(c); });
  }
  return true;
}

bool CompleteSectionCodecs(MediaDescription* desc,
                           MediaType media_type,
                           const std::string& ptime,
                           const std::string& maxptime,
                           SdpParseError* error) {
  if (media_type == MEDIA_TYPE_VIDEO) {
    auto& codecs = desc->ToVideo()->codecs;
    sdp_codecs_impl::MergeWildcardFeedback(&codecs);
    if (!sdp_codecs_impl::AllCodecsNamed(codecs))
      return ParseFailed("", "Failed to parse video codecs correctly.", error);
  } else if (media_type == MEDIA_TYPE_AUDIO) {
    auto& codecs = desc->ToAudio()->codecs;
    sdp_codecs_impl::MergeWildcardFeedback(&codecs);
    if (!sdp_codecs_impl::AllCodecsNamed(codecs))
      return ParseFailed("", "Failed to parse audio codecs correctly.", error);
    SetAudioParameterOnAllCodecs("maxptime", maxptime, desc->ToAudio());
    SetAudioParameterOnAllCodecs("ptime", ptime, desc->ToAudio());
  }
  return true;
}

}  // namespace sdp
}  // namespace vexo
