#include "media_engine/context/nbr_payload_type_allocator.h"

#include <algorithm>
#include <cctype>

#include "base/media/nbr_aac_config.h"
#include "base/rtc/logging.h"

namespace nbr {
namespace payload_type_allocator {

std::string Lower(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

struct StaticAudioFormat {
  const char* name;
  int32_t clock_rate;
  int32_t channels;
  int32_t payload_type;
};

// RFC 3551 Table 4 and the system's fixed dynamic assignments.
constexpr StaticAudioFormat kStaticAudioFormats[] = {
    {"PCMU", 8000, 1, 0},
    {"GSM", 8000, 1, 3},
    {"G723", 8000, 1, 4},
    {"DVI4", 8000, 1, 5},
    {"DVI4", 16000, 1, 6},
    {"LPC", 8000, 1, 7},
    {"PCMA", 8000, 1, 8},
    {"G722", 8000, 1, 9},
    {"L16", 44100, 2, 10},
    {"L16", 44100, 1, 11},
    {"QCELP", 8000, 1, 12},
    {"CN", 8000, 1, 13},
    {"MPA", 90000, 0, 14},
    {"MPA", 90000, 1, 14},
    {"G728", 8000, 1, 15},
    {"DVI4", 11025, 1, 16},
    {"DVI4", 22050, 1, 17},
    {"G729", 8000, 1, 18},
    {"google-data", 0, 0, 109},
    {"ILBC", 8000, 1, 102},
    {"ISAC", 16000, 1, 103},
    {"ISAC", 32000, 1, 104},
    {"CN", 16000, 1, 105},
    {"CN", 32000, 1, 106},
    {"google-sctp-data", 0, 0, 108},
    {"opus", 48000, 2, 111},
    {"telephone-event", 48000, 1, 110},
    {"telephone-event", 32000, 1, 112},
    {"telephone-event", 16000, 1, 113},
    {"telephone-event", 8000, 1, 126},
};

void LogNoPayloadType(const std::string& name) {
  RTC_LOG_M(LM_ENGINE, LS_ERROR)
      << "no payload type left for codec " << name << ", codec dropped";
}

}  // namespace payload_type_allocator

int32_t audio_codec_id_from_name(const std::string& name) {
  if (name == "opus")
    return 10001;
  if (name == "PCMA")
    return 10002;
  if (name == "PCMU")
    return 10003;
  if (name == "MP4A-LATM")
    return 10004;
  if (name == "G7221")
    return 10005;
  return 0;
}

std::string audio_codec_name_from_id(int32_t id) {
  switch (id) {
    case 10001:
      return "opus";
    case 10002:
      return "PCMA";
    case 10003:
      return "PCMU";
    case 10004:
      return "MP4A-LATM";
    case 10005:
      return "G7221";
    default:
      return "Unknown";
  }
}

bool NBRAudioFormat::operator<(const NBRAudioFormat& o) const {
  if (clock_rate != o.clock_rate)
    return clock_rate < o.clock_rate;
  if (channels != o.channels)
    return channels < o.channels;
  return payload_type_allocator::Lower(name) <
         payload_type_allocator::Lower(o.name);
}

NBRAudioPayloadTypeAllocator::NBRAudioPayloadTypeAllocator() {
  for (const auto& format : payload_type_allocator::kStaticAudioFormats) {
    formats_[{format.name, format.clock_rate, format.channels}] =
        format.payload_type;
  }
  reserved_[{"red", 48000, 2}] = 123;
  for (const auto& entry : formats_)
    used_.insert(entry.second);
  for (const auto& entry : reserved_)
    used_.insert(entry.second);
  used_.insert(121);
  used_.insert(122);
}

std::optional<int32_t> NBRAudioPayloadTypeAllocator::find_payload_type(
    const NBRAudioFormat& format) const {
  auto it = formats_.find(format);
  if (it == formats_.end())
    return std::nullopt;
  return it->second;
}

std::optional<int32_t> NBRAudioPayloadTypeAllocator::find_payload_type(
    const NBRRoomAudioCodec& record) const {
  return find_payload_type({audio_codec_name_from_id(record.codec_id),
                            record.sample_rate, record.channels});
}

int32_t NBRAudioPayloadTypeAllocator::get_payload_type(
    const NBRAudioFormat& format) {
  if (std::optional<int32_t> found = find_payload_type(format))
    return *found;
  const int32_t payload_type = allocate_payload_type();
  if (payload_type >= 0)
    formats_[format] = payload_type;
  return payload_type;
}

int32_t NBRAudioPayloadTypeAllocator::get_payload_type(
    const NBRRoomAudioCodec& record) {
  return get_payload_type({audio_codec_name_from_id(record.codec_id),
                           record.sample_rate, record.channels});
}

int32_t NBRAudioPayloadTypeAllocator::allocate_payload_type() {
  for (;;) {
    if (next_payload_type_ >= kMaxPayloadType && !wrapped_) {
      next_payload_type_ = 35;
      wrapped_ = true;
    }
    if (next_payload_type_ > kMaxPayloadType)
      return -1;
    const int32_t candidate = next_payload_type_++;
    if (used_.insert(candidate).second)
      return candidate;
  }
}

int32_t NBRAudioPayloadTypeAllocator::GetRedPayloadType() {
  if (red_payload_type_ < 0)
    red_payload_type_ = allocate_payload_type();
  return red_payload_type_;
}

int32_t NBRAudioPayloadTypeAllocator::GetKvfecPayloadType() {
  if (kvfec_payload_type_ < 0)
    kvfec_payload_type_ = allocate_payload_type();
  return kvfec_payload_type_;
}

NBRVideoPayloadTypeAllocator::NBRVideoPayloadTypeAllocator() {
  types_[96] = NBRVideoCodecEntry{0, 0, 0, 0};
  types_[98] = NBRVideoCodecEntry{1, 0, 0, 0};
  rtx_[97] = "H264";
  rtx_[99] = "VexoVC1";
  rtx_[102] = "red";
  used_ = {96, 97, 98, 99, 101, 102, 103};
}

std::optional<int32_t> NBRVideoPayloadTypeAllocator::find_payload_type(
    const NBRVideoCodecEntry& entry) const {
  for (const auto& type : types_) {
    if (type.second.codec_type == entry.codec_type)
      return type.first;
  }
  return std::nullopt;
}

int32_t NBRVideoPayloadTypeAllocator::get_payload_type(
    const NBRVideoCodecEntry& entry) {
  if (std::optional<int32_t> found = find_payload_type(entry))
    return *found;
  const int32_t payload_type = allocate_payload_type();
  if (payload_type >= 0)
    types_[payload_type] = entry;
  return payload_type;
}

int32_t NBRVideoPayloadTypeAllocator::allocate_payload_type() {
  while (next_payload_type_ <= kMaxPayloadType) {
    const int32_t candidate = next_payload_type_++;
    if (used_.insert(candidate).second)
      return candidate;
  }
  return -1;
}

std::optional<int32_t> NBRVideoPayloadTypeAllocator::rtx_payload_type(
    const std::string& name) const {
  for (const auto& entry : rtx_) {
    if (entry.second == name)
      return entry.first;
  }
  return std::nullopt;
}

int32_t NBRVideoPayloadTypeAllocator::GetRedPayloadType() {
  if (red_payload_type_ < 0)
    red_payload_type_ = allocate_payload_type();
  return red_payload_type_;
}

int32_t NBRVideoPayloadTypeAllocator::GetKvfecPayloadType() {
  if (kvfec_payload_type_ < 0)
    kvfec_payload_type_ = allocate_payload_type();
  return kvfec_payload_type_;
}

std::optional<vexo::AudioCodec> build_audio_codec(
    NBRAudioPayloadTypeAllocator* allocator,
    const NBRRoomAudioCodec& record) {
  const std::string name = audio_codec_name_from_id(record.codec_id);
  const int32_t payload_type = allocator->get_payload_type(record);
  if (payload_type < 0) {
    payload_type_allocator::LogNoPayloadType(name);
    return std::nullopt;
  }
  vexo::AudioCodec codec(payload_type, name, record.sample_rate, 0,
                         record.channels > 0 ? record.channels : 0);
  if (record.codec_id == 10005) {
    codec.SetParam("bitrate", record.bitrate);
  } else if (record.codec_id == 10004) {
    codec.SetParam("profile-level-id", "1");
    codec.SetParam("object", record.object_type);
    if (record.latm_mode == 4) {
      NbrAacConfig config;
      config.object_type = record.object_type;
      config.sample_rate = record.sample_rate;
      config.channels = record.channels;
      std::string hex;
      NbrMakeLatmConfigHex(&hex, config);
      codec.SetParam("cpresent", "0");
      codec.SetParam("config", hex);
    } else {
      codec.SetParam("cpresent", "1");
    }
  } else if (record.codec_id == 10001) {
    codec.SetParam("minptime", "10");
    codec.SetParam("useinbandfec", "1");
  }
  codec.AddFeedbackParam("rrtr");
  codec.AddFeedbackParam("transport-cc");
  codec.AddFeedbackParam("nack");
  return codec;
}

std::optional<vexo::AudioCodec> build_audio_rtx_codec(
    NBRAudioPayloadTypeAllocator* allocator,
    const vexo::AudioCodec& codec) {
  const int32_t payload_type = allocator->allocate_payload_type();
  if (payload_type < 0) {
    payload_type_allocator::LogNoPayloadType("rtx");
    return std::nullopt;
  }
  return vexo::AudioCodec::MakeRtxCodec(payload_type, codec.id, codec.clockrate,
                                        codec.channels);
}

std::optional<vexo::AudioCodec> build_audio_red_codec(
    NBRAudioPayloadTypeAllocator* allocator) {
  const int32_t payload_type = allocator->GetRedPayloadType();
  if (payload_type < 0) {
    payload_type_allocator::LogNoPayloadType("red");
    return std::nullopt;
  }
  return vexo::AudioCodec(payload_type, "red", 48000, 0, 2);
}

std::optional<vexo::AudioCodec> build_audio_kvfec_codec(
    NBRAudioPayloadTypeAllocator* allocator) {
  const int32_t payload_type = allocator->GetKvfecPayloadType();
  if (payload_type < 0) {
    payload_type_allocator::LogNoPayloadType("kvfec");
    return std::nullopt;
  }
  return vexo::AudioCodec(payload_type, "kvfec", 48000, 0, 2);
}

void build_audio_codec_list(const std::vector<NBRRoomAudioCodec>& records,
                            std::vector<vexo::AudioCodec>* output,
                            NBRAudioPayloadTypeAllocator* allocator) {
  for (const NBRRoomAudioCodec& record : records) {
    std::optional<vexo::AudioCodec> codec =
        build_audio_codec(allocator, record);
    if (!codec)
      continue;
    output->push_back(*codec);
    if (record.codec_id == 10001) {
      if (auto rtx = build_audio_rtx_codec(allocator, *codec))
        output->push_back(*rtx);
    }
  }
  if (auto kvfec = build_audio_kvfec_codec(allocator))
    output->push_back(*kvfec);
  if (auto red = build_audio_red_codec(allocator)) {
    output->push_back(*red);
    if (auto rtx = build_audio_rtx_codec(allocator, *red))
      output->push_back(*rtx);
  }
}

std::optional<vexo::VideoCodec> build_video_codec(
    NBRVideoPayloadTypeAllocator* allocator,
    const NBRVideoCodecEntry& entry,
    const std::string& profile_level_id,
    bool packetization_mode_0) {
  const std::string name = VideoCodecTypeName(entry.codec_type);
  const int32_t payload_type = allocator->get_payload_type(entry);
  if (payload_type < 0) {
    payload_type_allocator::LogNoPayloadType(name);
    return std::nullopt;
  }
  vexo::VideoCodec codec(payload_type, name);
  if (entry.codec_type == 0) {
    codec.SetParam("profile-level-id", profile_level_id);
    codec.SetParam("level-asymmetry-allowed", "1");
    if (packetization_mode_0)
      codec.SetParam("packetization-mode", "0");
  }
  codec.AddFeedbackParam("goog-remb");
  codec.AddFeedbackParam("transport-cc");
  codec.AddFeedbackParam("ccm", "fir");
  codec.AddFeedbackParam("nack");
  codec.AddFeedbackParam("nack", "pli");
  codec.AddFeedbackParam("sys-feedback");
  codec.AddFeedbackParam("frame-ack");
  if (entry.codec_type == 0 || entry.codec_type == 1 || entry.codec_type == 8)
    codec.AddFeedbackParam("rrtr");
  return codec;
}

std::optional<vexo::VideoCodec> build_video_rtx_codec(
    NBRVideoPayloadTypeAllocator* allocator,
    const vexo::VideoCodec& codec) {
  std::optional<int32_t> payload_type = allocator->rtx_payload_type(codec.name);
  if (!payload_type) {
    const int32_t allocated = allocator->allocate_payload_type();
    if (allocated < 0) {
      payload_type_allocator::LogNoPayloadType("rtx");
      return std::nullopt;
    }
    payload_type = allocated;
  }
  return vexo::VideoCodec::MakeRtxCodec(*payload_type, codec.id);
}

std::optional<vexo::VideoCodec> build_video_red_codec(
    NBRVideoPayloadTypeAllocator* allocator) {
  const int32_t payload_type = allocator->GetRedPayloadType();
  if (payload_type < 0) {
    payload_type_allocator::LogNoPayloadType("red");
    return std::nullopt;
  }
  return vexo::VideoCodec(payload_type, "red");
}

std::optional<vexo::VideoCodec> build_video_kvfec_codec(
    NBRVideoPayloadTypeAllocator* allocator) {
  const int32_t payload_type = allocator->GetKvfecPayloadType();
  if (payload_type < 0) {
    payload_type_allocator::LogNoPayloadType("kvfec");
    return std::nullopt;
  }
  return vexo::VideoCodec(payload_type, "kvfec");
}

void build_video_codec_list(const std::vector<NBRVideoCodecEntry>& entries,
                            std::vector<vexo::VideoCodec>* output,
                            NBRVideoPayloadTypeAllocator* allocator,
                            bool packetization_mode_0,
                            bool distinct_profiles) {
  std::vector<NBRVideoCodecEntry> unique;
  for (const NBRVideoCodecEntry& entry : entries) {
    const bool repeated = std::any_of(
        unique.begin(), unique.end(), [&](const NBRVideoCodecEntry& kept) {
          return kept.codec_type == entry.codec_type &&
                 (!distinct_profiles || kept.profile == entry.profile);
        });
    if (!repeated)
      unique.push_back(entry);
  }
  unique.push_back(NBRVideoCodecEntry{1, 0, 1, 0});
  auto append = [&](const NBRVideoCodecEntry& entry, const std::string& plid,
                    bool mode_0) {
    std::optional<vexo::VideoCodec> codec =
        build_video_codec(allocator, entry, plid, mode_0);
    if (!codec)
      return;
    output->push_back(*codec);
    if (auto rtx = build_video_rtx_codec(allocator, *codec))
      output->push_back(*rtx);
  };
  for (const NBRVideoCodecEntry& entry : unique) {
    if (entry.codec_type == 5)
      continue;
    std::string plid = "42e01f";
    if (distinct_profiles) {
      switch (entry.profile) {
        case 2:
          plid = "428032";
          break;
        case 3:
          plid = "4d0032";
          break;
        case 4:
          plid = "640c32";
          break;
        case 5:
          plid = "640032";
          break;
        default:
          break;
      }
    }
    append(entry, plid, false);
    if (entry.codec_type == 0 && packetization_mode_0)
      append(entry, plid, true);
  }
  if (auto red = build_video_red_codec(allocator)) {
    output->push_back(*red);
    if (auto rtx = build_video_rtx_codec(allocator, *red))
      output->push_back(*rtx);
  }
  if (auto kvfec = build_video_kvfec_codec(allocator))
    output->push_back(*kvfec);
}

}  // namespace nbr
