#include "media_engine/session/codec.h"

#include <cstdio>

#include "absl/strings/match.h"
#include "base/rtc/pc_log.h"
#include "base/rtc/string_to_number.h"
#include "media_engine/session/profile_level_id.h"

namespace vexo {

namespace codec_impl {

constexpr char kPacketizationMode[] = "packetization-mode";
constexpr char kApt[] = "apt";

bool HasFeedbackWithoutParam(const Codec& codec, const char* id) {
  return codec.HasFeedbackParam(CodecFeedbackParam(id, ""));
}

std::string PacketizationModeOf(const Codec& codec) {
  std::string mode;
  if (!codec.GetParam(kPacketizationMode, &mode))
    mode = "0";
  return mode;
}

std::string Format256(const char* fmt, int id, const std::string& name) {
  char buf[256];
  int n = std::snprintf(buf, sizeof(buf), fmt, id, name.c_str());
  return n < 0 ? std::string() : std::string(buf);
}

}  // namespace codec_impl

bool CodecFeedbackParam::operator==(const CodecFeedbackParam& other) const {
  return absl::EqualsIgnoreCase(id_, other.id_) &&
         absl::EqualsIgnoreCase(param_, other.param_);
}

bool CodecFeedbackParams::operator==(const CodecFeedbackParams& other) const {
  return params_ == other.params_;
}

bool CodecFeedbackParams::Has(const CodecFeedbackParam& param) const {
  for (const auto& p : params_) {
    if (p == param)
      return true;
  }
  return false;
}

void CodecFeedbackParams::Add(const CodecFeedbackParam& param) {
  if (param.id().empty() || Has(param))
    return;
  params_.push_back(param);
}

void CodecFeedbackParams::Intersect(const CodecFeedbackParams& from) {
  std::vector<CodecFeedbackParam> kept;
  for (const auto& p : params_) {
    if (from.Has(p))
      kept.push_back(p);
  }
  params_.swap(kept);
}

Codec::Codec() = default;
Codec::Codec(int id, const std::string& name, int clockrate)
    : id(id), name(name), clockrate(clockrate) {}
Codec::Codec(const Codec&) = default;
Codec::Codec(Codec&&) noexcept = default;
Codec& Codec::operator=(const Codec&) = default;
Codec& Codec::operator=(Codec&&) noexcept = default;
Codec::~Codec() = default;

bool Codec::GetParam(const std::string& param_name, std::string* out) const {
  auto it = params.find(param_name);
  if (it == params.end())
    return false;
  *out = it->second;
  return true;
}

bool Codec::GetParam(const std::string& param_name, int* out) const {
  auto it = params.find(param_name);
  if (it == params.end())
    return false;
  auto value = rtc::StringToNumber<int>(it->second);
  if (!value)
    return false;
  *out = *value;
  return true;
}

void Codec::SetParam(const std::string& param_name, const std::string& value) {
  params[param_name] = value;
}

void Codec::SetParam(const std::string& param_name, int value) {
  params[param_name] = std::to_string(value);
}

bool Codec::RemoveParam(const std::string& param_name) {
  return params.erase(param_name) == 1;
}

bool Codec::HasFeedbackParam(const CodecFeedbackParam& param) const {
  return feedback_params.Has(param);
}

void Codec::AddFeedbackParam(const CodecFeedbackParam& param) {
  feedback_params.Add(param);
}

void Codec::IntersectFeedbackParams(const Codec& other) {
  feedback_params.Intersect(other.feedback_params);
}

bool Codec::MatchesCodec(const Codec& codec) const {
  if (id <= kMaxStaticPayloadId || codec.id <= kMaxStaticPayloadId)
    return id == codec.id;
  return absl::EqualsIgnoreCase(name, codec.name);
}

RtpCodecParameters Codec::ToRtpCodecParameters() const {
  RtpCodecParameters p;
  p.name = name;
  p.payload_type = id;
  p.clock_rate = clockrate;
  for (const auto& kv : params)
    p.parameters.insert(kv);
  return p;
}

bool Codec::operator==(const Codec& c) const {
  return id == c.id && name == c.name && clockrate == c.clockrate &&
         params == c.params && feedback_params == c.feedback_params;
}

AudioCodec::AudioCodec() = default;
AudioCodec::AudioCodec(int id,
                       const std::string& name,
                       int clockrate,
                       int bitrate,
                       size_t channels)
    : Codec(id, name, clockrate), bitrate(bitrate), channels(channels) {}
AudioCodec::AudioCodec(int id,
                       const std::string& name,
                       int clockrate,
                       size_t channels)
    : Codec(id, name, clockrate), channels(channels) {}
AudioCodec::AudioCodec(const AudioCodec&) = default;
AudioCodec::AudioCodec(AudioCodec&&) noexcept = default;
AudioCodec& AudioCodec::operator=(const AudioCodec&) = default;
AudioCodec& AudioCodec::operator=(AudioCodec&&) noexcept = default;
AudioCodec::~AudioCodec() = default;

bool AudioCodec::MatchesCodec(const AudioCodec& codec) const {
  auto same_named_param = [&](const char* codec_name, const char* param) {
    if (name != codec_name || codec.name != codec_name)
      return true;
    std::string a, b;
    GetParam(param, &a);
    codec.GetParam(param, &b);
    return a.empty() || b.empty() || a == b;
  };
  if (!same_named_param("MP4A-LATM", "object"))
    return false;
  if (!same_named_param("G7221", "bitrate"))
    return false;
  if (!Codec::MatchesCodec(codec))
    return false;
  if (codec.clockrate != 0 && codec.clockrate != clockrate)
    return false;
  if (codec.bitrate != 0 && bitrate > 0 && codec.bitrate != bitrate)
    return false;
  return channels == codec.channels || (channels < 2 && codec.channels < 2);
}

AudioCodec AudioCodec::MakeRtxCodec(int rtx_payload_type,
                                    int associated_payload_type,
                                    int clockrate,
                                    size_t channels) {
  AudioCodec rtx(rtx_payload_type, "rtx", clockrate, 0, channels);
  rtx.SetParam(codec_impl::kApt, associated_payload_type);
  return rtx;
}

std::string AudioCodec::ToString() const {
  char buf[256];
  int n = std::snprintf(buf, sizeof(buf), "AudioCodec[%d:%s:%d:%d:%zu]", id,
                        name.c_str(), clockrate, bitrate, channels);
  return n < 0 ? std::string() : std::string(buf);
}

RtpCodecParameters AudioCodec::ToRtpCodecParameters() const {
  RtpCodecParameters p = Codec::ToRtpCodecParameters();
  p.num_channels = static_cast<int>(channels);
  p.kind = MEDIA_TYPE_AUDIO;
  return p;
}

bool AudioCodec::operator==(const AudioCodec& c) const {
  return bitrate == c.bitrate && channels == c.channels && Codec::operator==(c);
}

VideoCodec::VideoCodec() : Codec(0, "", 90000) {}
VideoCodec::VideoCodec(int id, const std::string& name)
    : Codec(id, name, 90000) {
  SetDefaultParameters();
}
VideoCodec::VideoCodec(const std::string& name) : Codec(0, name, 90000) {
  SetDefaultParameters();
}
VideoCodec::VideoCodec(const VideoFormat& format)
    : Codec(0, format.name, 90000) {
  params = format.parameters;
}
VideoCodec::VideoCodec(const VideoCodec&) = default;
VideoCodec::VideoCodec(VideoCodec&&) noexcept = default;
VideoCodec& VideoCodec::operator=(const VideoCodec&) = default;
VideoCodec& VideoCodec::operator=(VideoCodec&&) noexcept = default;
VideoCodec::~VideoCodec() = default;

void VideoCodec::SetDefaultParameters() {
  if (absl::EqualsIgnoreCase(name, "H264") ||
      absl::EqualsIgnoreCase(name, "VexoVC1")) {
    SetParam(codec_impl::kPacketizationMode, "1");
  }
}

bool VideoCodec::MatchesCodec(const VideoCodec& codec) const {
  if (!Codec::MatchesCodec(codec))
    return false;
  if (absl::EqualsIgnoreCase(name, "H264")) {
    if (!H264ProfilesMatch(params, codec.params))
      return false;
    return codec_impl::PacketizationModeOf(*this) ==
           codec_impl::PacketizationModeOf(codec);
  }
  if (absl::EqualsIgnoreCase(name, "VexoVC1")) {
    if (!VexoVC1ProfilesMatch(params, codec.params))
      return false;
    return codec_impl::PacketizationModeOf(*this) ==
           codec_impl::PacketizationModeOf(codec);
  }
  return true;
}

VideoCodec VideoCodec::MakeRtxCodec(int rtx_payload_type,
                                    int associated_payload_type) {
  VideoCodec rtx(rtx_payload_type, "rtx");
  rtx.SetParam(codec_impl::kApt, associated_payload_type);
  return rtx;
}

VideoCodec::CodecKind VideoCodec::GetCodecKind() const {
  if (absl::EqualsIgnoreCase(name, "red"))
    return Red;
  if (absl::EqualsIgnoreCase(name, "kvfec"))
    return Kvfec;
  if (absl::EqualsIgnoreCase(name, "flexfec-03"))
    return Flexfec;
  if (absl::EqualsIgnoreCase(name, "rtx"))
    return Rtx;
  return Media;
}

bool VideoCodec::CheckFormat() const {
  if (static_cast<unsigned>(id) > 127) {
    PC_LOG("codec", LS_ERROR)
        << "Codec with invalid payload type: " << ToString();
    return false;
  }
  if (GetCodecKind() != Media)
    return true;
  int min_bitrate = 0;
  int max_bitrate = 0;
  if (GetParam("x-google-min-bitrate", &min_bitrate) &&
      GetParam("x-google-max-bitrate", &max_bitrate) &&
      max_bitrate < min_bitrate) {
    PC_LOG("codec", LS_ERROR) << "Codec with max < min bitrate: " << ToString();
    return false;
  }
  return true;
}

std::string VideoCodec::ToString() const {
  return codec_impl::Format256("VideoCodec[%d:%s]", id, name);
}

RtpCodecParameters VideoCodec::ToRtpCodecParameters() const {
  RtpCodecParameters p = Codec::ToRtpCodecParameters();
  p.kind = MEDIA_TYPE_VIDEO;
  return p;
}

DataCodec::DataCodec() : Codec(0, "", 90000) {}
DataCodec::DataCodec(int id, const std::string& name)
    : Codec(id, name, 90000) {}
DataCodec::DataCodec(const DataCodec&) = default;
DataCodec::DataCodec(DataCodec&&) noexcept = default;
DataCodec& DataCodec::operator=(const DataCodec&) = default;
DataCodec& DataCodec::operator=(DataCodec&&) noexcept = default;
DataCodec::~DataCodec() = default;

std::string DataCodec::ToString() const {
  return codec_impl::Format256("DataCodec[%d:%s]", id, name);
}

bool CodecHasNack(const Codec& codec) {
  return codec_impl::HasFeedbackWithoutParam(codec, "nack");
}
bool CodecHasRemb(const Codec& codec) {
  return codec_impl::HasFeedbackWithoutParam(codec, "goog-remb");
}
bool CodecHasRrtr(const Codec& codec) {
  return codec_impl::HasFeedbackWithoutParam(codec, "rrtr");
}
bool CodecHasSysFeedback(const Codec& codec) {
  return codec_impl::HasFeedbackWithoutParam(codec, "sys-feedback");
}
bool CodecHasFrameAck(const Codec& codec) {
  return codec_impl::HasFeedbackWithoutParam(codec, "frame-ack");
}
bool CodecHasTransportCc(const Codec& codec) {
  return codec_impl::HasFeedbackWithoutParam(codec, "transport-cc");
}

bool IsSameCodecFormat(const std::string& name1,
                       const std::map<std::string, std::string>& params1,
                       const std::string& name2,
                       const std::map<std::string, std::string>& params2) {
  if (!absl::EqualsIgnoreCase(name1, name2))
    return false;
  if (absl::EqualsIgnoreCase(name1, "H264"))
    return H264ProfilesMatch(params1, params2);
  if (absl::EqualsIgnoreCase(name1, "VexoVC1"))
    return VexoVC1ProfilesMatch(params1, params2);
  return true;
}

const VideoCodec* FindSameVideoCodec(const std::vector<VideoCodec>& codecs,
                                     const VideoCodec& codec) {
  for (const VideoCodec& c : codecs) {
    if (IsSameCodecFormat(codec.name, codec.params, c.name, c.params))
      return &c;
  }
  return nullptr;
}

int VideoCodecPriority(const std::string& name) {
  if (absl::EqualsIgnoreCase(name, "VexoVC1"))
    return 30;
  if (absl::EqualsIgnoreCase(name, "H264"))
    return 20;
  if (absl::EqualsIgnoreCase(name, "VP8"))
    return 10;
  return 0;
}

void DropCodecsAbovePriority(const std::string& name,
                             std::vector<VideoCodec>* codecs) {
  const int limit = VideoCodecPriority(name);
  if (limit == 0)
    return;
  auto better_media = [&](int payload_type) {
    for (const VideoCodec& c : *codecs) {
      if (c.id == payload_type && c.GetCodecKind() == VideoCodec::Media &&
          VideoCodecPriority(c.name) > limit)
        return true;
    }
    return false;
  };
  std::vector<VideoCodec> kept;
  for (const VideoCodec& c : *codecs) {
    int apt = 0;
    if (c.GetCodecKind() == VideoCodec::Rtx &&
        c.GetParam(codec_impl::kApt, &apt) && better_media(apt))
      continue;
    kept.push_back(c);
  }
  std::vector<VideoCodec> result;
  for (const VideoCodec& c : kept) {
    if (VideoCodecPriority(c.name) <= limit)
      result.push_back(c);
  }
  codecs->swap(result);
}

}  // namespace vexo
