// The plain RTP records of the peer-connection API: crypto switches, RTP
// parameters of one sender or receiver (codecs, header extensions,
// encodings, RTCP), capabilities and the per-layer settings of a published
// video track. They carry no behaviour beyond construction, copying and
// comparison.
#ifndef MEDIA_ENGINE_SESSION_RTP_PARAMETERS_H_
#define MEDIA_ENGINE_SESSION_RTP_PARAMETERS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "media_engine/session/rtp_extension.h"

namespace vexo {

// 0 audio, 1 video, 2 data.
enum MediaType : int32_t {
  MEDIA_TYPE_AUDIO = 0,
  MEDIA_TYPE_VIDEO = 1,
  MEDIA_TYPE_DATA = 2,
};

struct CryptoOptions {
  // The SRTP protection profile ids (RFC 5764 / RFC 7714) the switches allow:
  // [8, 7] with the GCM switch, 2 with the 32-bit tag switch, always 1 last.
  std::vector<int> SupportedSrtpSuites() const;

  bool operator==(const CryptoOptions& o) const {
    return gcm_suites == o.gcm_suites &&
           aes128_sha1_32_suite == o.aes128_sha1_32_suite &&
           encrypted_header_extensions == o.encrypted_header_extensions &&
           extra_switch == o.extra_switch;
  }
  bool operator!=(const CryptoOptions& o) const { return !(*this == o); }

  bool gcm_suites = false;
  bool aes128_sha1_32_suite = false;
  bool encrypted_header_extensions = false;
  bool extra_switch = false;
};

enum class RtcpFeedbackType : int32_t {
  Ccm = 0,
  Nack = 1,
  Remb = 2,
  TransportCc = 3
};
enum class RtcpFeedbackMessageType : int32_t {
  GenericNack = 0,
  Pli = 1,
  Fir = 2
};

struct RtcpFeedback {
  RtcpFeedback() = default;
  explicit RtcpFeedback(RtcpFeedbackType type) : type(type) {}
  RtcpFeedback(RtcpFeedbackType type, RtcpFeedbackMessageType message_type)
      : type(type), message_type(message_type) {}
  bool operator==(const RtcpFeedback& o) const {
    return type == o.type && message_type == o.message_type;
  }
  bool operator!=(const RtcpFeedback& o) const { return !(*this == o); }

  RtcpFeedbackType type = RtcpFeedbackType::Ccm;
  std::optional<RtcpFeedbackMessageType> message_type;
};

// Red 0, RED carrying the system's own "kvfec" FEC 1, Flexfec 2.
enum class FecMechanism : int32_t { Red = 0, RedAndKvfec = 1, Flexfec = 2 };

struct RtpFecParameters {
  RtpFecParameters() = default;
  explicit RtpFecParameters(FecMechanism mechanism) : mechanism(mechanism) {}
  RtpFecParameters(FecMechanism mechanism, uint32_t ssrc)
      : ssrc(ssrc), mechanism(mechanism) {}
  bool operator==(const RtpFecParameters& o) const {
    return ssrc == o.ssrc && mechanism == o.mechanism;
  }
  bool operator!=(const RtpFecParameters& o) const { return !(*this == o); }

  std::optional<uint32_t> ssrc;
  FecMechanism mechanism = FecMechanism::Red;
};

struct RtpRtxParameters {
  RtpRtxParameters() = default;
  explicit RtpRtxParameters(uint32_t ssrc) : ssrc(ssrc) {}
  bool operator==(const RtpRtxParameters& o) const { return ssrc == o.ssrc; }
  bool operator!=(const RtpRtxParameters& o) const { return !(*this == o); }

  std::optional<uint32_t> ssrc;
};

struct RtpCodecCapability {
  bool operator==(const RtpCodecCapability& o) const;
  bool operator!=(const RtpCodecCapability& o) const { return !(*this == o); }

  std::string name;
  MediaType kind = MEDIA_TYPE_AUDIO;
  std::optional<int> clock_rate;
  std::optional<int> preferred_payload_type;
  std::optional<int> extra_int_a;
  std::optional<int> extra_int_b;
  std::optional<int> num_channels;
  std::vector<RtcpFeedback> rtcp_feedback;
  std::unordered_map<std::string, std::string> parameters;
  std::unordered_map<std::string, std::string> extra_parameters;
  int extra_int_c = 0;
  int extra_int_d = 0;
  bool extra_flag = false;
};

struct RtpHeaderExtensionCapability {
  RtpHeaderExtensionCapability() = default;
  explicit RtpHeaderExtensionCapability(const std::string& uri) : uri(uri) {}
  RtpHeaderExtensionCapability(const std::string& uri, int preferred_id)
      : uri(uri), preferred_id(preferred_id) {}
  bool operator==(const RtpHeaderExtensionCapability& o) const {
    return uri == o.uri && preferred_id == o.preferred_id &&
           preferred_encrypt == o.preferred_encrypt;
  }
  bool operator!=(const RtpHeaderExtensionCapability& o) const {
    return !(*this == o);
  }

  std::string uri;
  std::optional<int> preferred_id;
  bool preferred_encrypt = false;
};

struct RtpCapabilities {
  bool operator==(const RtpCapabilities& o) const {
    return codecs == o.codecs && header_extensions == o.header_extensions &&
           fec == o.fec;
  }
  bool operator!=(const RtpCapabilities& o) const { return !(*this == o); }

  std::vector<RtpCodecCapability> codecs;
  std::vector<RtpHeaderExtensionCapability> header_extensions;
  std::vector<FecMechanism> fec;
};

struct RtpCodecParameters {
  bool operator==(const RtpCodecParameters& o) const {
    return name == o.name && kind == o.kind && payload_type == o.payload_type &&
           clock_rate == o.clock_rate && num_channels == o.num_channels &&
           extra_int_a == o.extra_int_a && extra_int_b == o.extra_int_b &&
           rtcp_feedback == o.rtcp_feedback && parameters == o.parameters;
  }
  bool operator!=(const RtpCodecParameters& o) const { return !(*this == o); }

  std::string name;
  MediaType kind = MEDIA_TYPE_AUDIO;
  int payload_type = 0;
  std::optional<int> clock_rate;
  std::optional<int> num_channels;
  std::optional<int> extra_int_a;
  std::optional<int> extra_int_b;
  std::vector<RtcpFeedback> rtcp_feedback;
  std::unordered_map<std::string, std::string> parameters;
};

struct RtcpParameters {
  bool operator==(const RtcpParameters& o) const {
    return ssrc == o.ssrc && cname == o.cname &&
           reduced_size == o.reduced_size && mux == o.mux;
  }
  bool operator!=(const RtcpParameters& o) const { return !(*this == o); }

  std::optional<uint32_t> ssrc;
  std::string cname;
  bool reduced_size = false;
  bool mux = true;
};

// The bitrate limits the application gives the peer connection as a whole.
struct BitrateSettings {
  std::optional<int> min_bitrate_bps;
  std::optional<int> start_bitrate_bps;
  std::optional<int> max_bitrate_bps;
};

// One encoding (simulcast or quality layer) of a sender. The fields named
// extra_ and the engine values are carried for the engine configuration and
// the video track; nothing here reads them.
struct RtpEncodingParameters {
  bool operator==(const RtpEncodingParameters& o) const;
  bool operator!=(const RtpEncodingParameters& o) const {
    return !(*this == o);
  }

  std::optional<uint32_t> ssrc;
  std::optional<int> extra_int_0;
  std::optional<RtpFecParameters> fec;
  std::optional<RtpRtxParameters> rtx;
  std::optional<int> extra_int_1;
  double bitrate_priority = 1.0;
  double extra_priority = 1.0;
  std::optional<int> extra_int_2;
  std::optional<int> max_bitrate_bps;
  std::optional<int> min_bitrate_bps;
  std::optional<int> max_framerate;
  std::optional<int> num_temporal_layers;
  std::optional<double> extra_double_0;
  std::optional<double> extra_double_1;
  std::optional<int> width;
  std::optional<int> height;
  std::optional<int> stream_setting_0;
  std::optional<int> stream_setting_1;
  std::optional<int> layer_setting_0;
  std::optional<int> layer_setting_1;
  std::optional<int> layer_setting_2;
  std::optional<int> layer_setting_3;
  bool active = true;
  std::string extra_text;
  std::vector<std::string> extra_text_list;
  std::optional<bool> layer_flag_0;
  std::optional<bool> layer_flag_1;
  // "H264", "VexoVC1" or "Auto".
  std::string codec_name;
  std::optional<int> stream_mode;
  // 1 is "MAINTAIN_FRAMERATE".
  std::optional<int> degradation_preference;
  std::optional<int> layer_index;
  std::optional<bool> engine_flag;
};

struct RtpParameters {
  bool operator==(const RtpParameters& o) const {
    return transaction_id == o.transaction_id &&
           extra_id_text == o.extra_id_text && codecs == o.codecs &&
           header_extensions == o.header_extensions &&
           encodings == o.encodings &&
           substream_encodings == o.substream_encodings && rtcp == o.rtcp &&
           degradation_preference == o.degradation_preference;
  }
  bool operator!=(const RtpParameters& o) const { return !(*this == o); }

  std::string transaction_id;
  std::string extra_id_text;
  std::vector<RtpCodecParameters> codecs;
  std::vector<RtpExtension> header_extensions;
  std::vector<RtpEncodingParameters> encodings;
  std::vector<RtpEncodingParameters> substream_encodings;
  RtcpParameters rtcp;
  int32_t degradation_preference = 3;
};

// The per-layer encoder settings of a video track; each field means what
// the encoding field of the same name means.
struct VideoLayerSettings {
  std::optional<int> max_bitrate_bps;
  std::optional<int> max_framerate;
  std::optional<int> width;
  std::optional<int> height;
  std::optional<int> layer_setting_0;
  std::optional<int> layer_setting_1;
  std::optional<int> layer_setting_2;
  bool active = true;
  std::optional<int> layer_setting_3;
  std::optional<int> stream_setting_0;
  std::optional<int> stream_setting_1;
  std::optional<bool> layer_flag_0;
  std::optional<bool> layer_flag_1;
  std::string codec_name;
  std::optional<int> stream_mode;
  std::optional<int> degradation_preference;
  std::optional<int> layer_index;
  std::optional<bool> engine_flag;
};

struct VideoLayerSettingsLists {
  std::vector<VideoLayerSettings> main_layers;
  std::vector<VideoLayerSettings> substream_layers;
  bool flag = false;
};

}  // namespace vexo

#endif  // MEDIA_ENGINE_SESSION_RTP_PARAMETERS_H_
