#include "media_engine/nbr_parameter_adaptors.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "absl/strings/match.h"
#include "base/media/nbr_aac_config.h"
#include "base/rtc/logging.h"
#include "engine/nbr_payload_type_allocator.h"
#include "media_engine/congestion_control/rtp_extension_uri.h"

#include "media_engine/nbr_audio_subpipeline.h"
#include "media_engine/nbr_global_context.h"
#include "media_engine/nbr_network_context.h"
#include "media_engine/nbr_video_recv_subpipeline.h"
#include "media_engine/nbr_video_send_subpipeline.h"

namespace nbr {
namespace nbr_parameter_adaptors {

void FillHeaderExtensions(const NBRNetworkContext& network,
                          vexo::RtpParameters* rtp) {
  rtp->header_extensions.clear();
  for (const auto& extension : network.header_extensions)
    rtp->header_extensions.emplace_back(extension.second, extension.first);
}

// One encoding per SSRC of the send stream (its SSRC list, or its one SSRC).
void FillSendEncodings(const NBRNetworkContext& network,
                       vexo::RtpParameters* rtp) {
  rtp->encodings.clear();
  std::vector<uint32_t> ssrcs = network.ssrc_list;
  if (ssrcs.empty() && network.ssrc != 0)
    ssrcs.push_back(network.ssrc);
  for (uint32_t ssrc : ssrcs) {
    vexo::RtpEncodingParameters encoding;
    encoding.ssrc = ssrc;
    rtp->encodings.push_back(encoding);
  }
}

void FillReceiveEncoding(const NBRNetworkContext& network,
                         vexo::RtpParameters* rtp) {
  rtp->encodings.clear();
  vexo::RtpEncodingParameters encoding;
  encoding.ssrc = network.remote_ssrc != 0 ? network.remote_ssrc : network.ssrc;
  rtp->encodings.push_back(encoding);
}

}  // namespace nbr_parameter_adaptors

int32_t GetAudioSendParameters(NBRGlobalContext* context,
                               uint32_t id,
                               AudioSendTrackParams& params) {
  NBRNetworkContext* network =
      context ? context->find_network_context(id) : nullptr;
  if (!network)
    return 1;
  nbr_parameter_adaptors::FillSendEncodings(*network, &params.rtp_parameters);
  nbr_parameter_adaptors::FillHeaderExtensions(*network,
                                               &params.rtp_parameters);
  return 0;
}

// The audio setters accept the call and change nothing: the audio
// pipelines take their parameters from the descriptions alone.
int32_t SetAudioSendParameters(NBRGlobalContext*,
                               uint32_t,
                               AudioSendTrackParams&) {
  return 0;
}

int32_t GetAudioReceiveParameters(NBRGlobalContext* context,
                                  uint32_t id,
                                  AudioReceiveTrackParams& params) {
  NBRNetworkContext* network =
      context ? context->find_network_context(id) : nullptr;
  if (!network)
    return 1;
  nbr_parameter_adaptors::FillReceiveEncoding(*network, &params.rtp_parameters);
  nbr_parameter_adaptors::FillHeaderExtensions(*network,
                                               &params.rtp_parameters);
  return 0;
}

int32_t SetAudioReceiveParameters(NBRGlobalContext*,
                                  uint32_t,
                                  AudioReceiveTrackParams&) {
  return 0;
}

int32_t GetVideoSendParameters(NBRGlobalContext* context,
                               uint32_t id,
                               VideoSendTrackParams& params) {
  NBRNetworkContext* network =
      context ? context->find_network_context(id) : nullptr;
  if (!network)
    return 1;
  vexo::RtpParameters* rtp = &params.rtp_parameters;
  nbr_parameter_adaptors::FillSendEncodings(*network, rtp);
  NBRVideoSendSubpipelineContext* send =
      context->find_video_send_subpipeline_context(static_cast<int32_t>(id));
  if (send) {
    for (size_t i = 0;
         i < rtp->encodings.size() && i < send->layer_limits.size(); ++i) {
      const NBRVideoLayerLimits& limits = send->layer_limits[i];
      vexo::RtpEncodingParameters& encoding = rtp->encodings[i];
      encoding.max_bitrate_bps = limits.max_bitrate_bps;
      encoding.min_bitrate_bps = limits.min_bitrate_bps;
      encoding.max_framerate = limits.max_framerate;
      encoding.width = limits.width;
      encoding.height = limits.height;
      encoding.active = limits.active;
      encoding.bitrate_priority = limits.bitrate_priority;
    }
  }
  nbr_parameter_adaptors::FillHeaderExtensions(*network, rtp);
  return 0;
}

int32_t SetVideoSendParameters(NBRGlobalContext* context,
                               uint32_t id,
                               VideoSendTrackParams& params) {
  NBRVideoSendSubpipelineContext* send =
      context ? context->find_video_send_subpipeline_context(
                    static_cast<int32_t>(id))
              : nullptr;
  if (!send)
    return 1;
  const auto& encodings = params.rtp_parameters.encodings;
  if (send->layer_limits.size() < encodings.size())
    send->layer_limits.resize(encodings.size());
  for (size_t i = 0; i < encodings.size(); ++i) {
    NBRVideoLayerLimits& limits = send->layer_limits[i];
    const vexo::RtpEncodingParameters& encoding = encodings[i];
    if (encoding.max_bitrate_bps)
      limits.max_bitrate_bps = encoding.max_bitrate_bps;
    if (encoding.min_bitrate_bps)
      limits.min_bitrate_bps = encoding.min_bitrate_bps;
    if (encoding.max_framerate)
      limits.max_framerate = encoding.max_framerate;
    if (encoding.width)
      limits.width = encoding.width;
    if (encoding.height)
      limits.height = encoding.height;
    limits.active = encoding.active;
    limits.bitrate_priority = encoding.bitrate_priority;
  }
  return 0;
}

int32_t GetVideoReceiveParameters(NBRGlobalContext* context,
                                  uint32_t id,
                                  VideoReceiveTrackParams& params) {
  NBRNetworkContext* network =
      context ? context->find_network_context(id) : nullptr;
  if (!network)
    return 1;
  nbr_parameter_adaptors::FillReceiveEncoding(*network, &params.rtp_parameters);
  nbr_parameter_adaptors::FillHeaderExtensions(*network,
                                               &params.rtp_parameters);
  return 0;
}

int32_t SetVideoReceiveParameters(NBRGlobalContext*,
                                  uint32_t,
                                  VideoReceiveTrackParams&) {
  return 0;
}

// Building blocks of the description adaptors.

bool IsAudioRtpExtensionSupported(const std::string& uri) {
  static const char* const kUris[] = {
      vexo::RtpExtension::kAudioLevelUri,
      vexo::RtpExtension::kTransportSequenceNumberUri,
      vexo::RtpExtension::kMidUri,
      vexo::RtpExtension::kRidUri,
      vexo::RtpExtension::kRepairedRidUri,
      vexo::RtpExtension::kStreamStartInfoUri,
      vexo::RtpExtension::kDecodingTimestampUri,
      vexo::RtpExtension::kTarsiUri,
      vexo::RtpExtension::kStreamSyncInfoUri,
      vexo::RtpExtension::kStreamEventSessionIdUri,
  };
  return std::find(std::begin(kUris), std::end(kUris), uri) != std::end(kUris);
}

bool IsVideoRtpExtensionSupported(const std::string& uri) {
  static const char* const kUris[] = {
      vexo::RtpExtension::kTimestampOffsetUri,
      vexo::RtpExtension::kAbsSendTimeUri,
      vexo::RtpExtension::kVideoRotationUri,
      vexo::RtpExtension::kTransportSequenceNumberUri,
      vexo::RtpExtension::kPlayoutDelayUri,
      vexo::RtpExtension::kVideoContentTypeUri,
      vexo::RtpExtension::kFrameMarkingUri,
      vexo::RtpExtension::kVideoTimingUri,
      vexo::RtpExtension::kMidUri,
      vexo::RtpExtension::kDecodingTimestampUri,
      vexo::RtpExtension::kCompositionTimeUri,
      vexo::RtpExtension::kGenericFrameDescriptorUri,
      vexo::RtpExtension::kColorSpaceUri,
      vexo::RtpExtension::kRidUri,
      vexo::RtpExtension::kRepairedRidUri,
      vexo::RtpExtension::kFrameDescriptorUri,
      vexo::RtpExtension::kStreamStartInfoUri,
      vexo::RtpExtension::kStreamEventSessionIdUri,
      vexo::RtpExtension::kReferenceFrameTimestampUri,
      vexo::RtpExtension::kFrameTypeUri,
      vexo::RtpExtension::kFrameSeqRangeUri,
  };
  return std::find(std::begin(kUris), std::end(kUris), uri) != std::end(kUris);
}

std::vector<vexo::RtpExtension> filter_rtp_extensions(
    const std::vector<vexo::RtpExtension>& extensions,
    bool (*accept)(const std::string& uri)) {
  std::vector<vexo::RtpExtension> kept;
  for (const vexo::RtpExtension& extension : extensions) {
    if (accept(extension.uri)) {
      kept.push_back(extension);
    } else {
      RTC_LOG_M(LM_ENGINE, LS_WARNING)
          << "Unsupported RTP extension: " << extension.ToString();
    }
  }
  std::stable_sort(
      kept.begin(), kept.end(),
      [](const vexo::RtpExtension& a, const vexo::RtpExtension& b) {
        if (a.encrypt != b.encrypt)
          return a.encrypt;
        return a.uri < b.uri;
      });
  kept.erase(
      std::unique(kept.begin(), kept.end(),
                  [](const vexo::RtpExtension& a, const vexo::RtpExtension& b) {
                    return a.uri == b.uri && a.encrypt == b.encrypt;
                  }),
      kept.end());
  auto has = [&kept](const char* uri) {
    return vexo::RtpExtension::FindByUri(kept, uri) != nullptr;
  };
  auto remove = [&kept](const char* uri) {
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [uri](const vexo::RtpExtension& extension) {
                                return extension.uri == uri;
                              }),
               kept.end());
  };
  // One bandwidth-estimation extension: transport-wide sequence numbers,
  // else the absolute send time, else the transmission time offset.
  if (has(vexo::RtpExtension::kTransportSequenceNumberUri))
    remove(vexo::RtpExtension::kAbsSendTimeUri);
  if (has(vexo::RtpExtension::kTransportSequenceNumberUri) ||
      has(vexo::RtpExtension::kAbsSendTimeUri)) {
    remove(vexo::RtpExtension::kTimestampOffsetUri);
  }
  return kept;
}

namespace nbr_parameter_adaptors {

uint32_t GroupPartner(const vexo::StreamParams& stream,
                      const char* semantics,
                      uint32_t primary) {
  for (const vexo::SsrcGroup& group : stream.ssrc_groups) {
    if (group.semantics == semantics && group.ssrcs.size() >= 2 &&
        group.ssrcs[0] == primary) {
      return group.ssrcs[1];
    }
  }
  return 0;
}

std::vector<uint32_t> PrimarySsrcs(const vexo::StreamParams& stream) {
  for (const vexo::SsrcGroup& group : stream.ssrc_groups) {
    if (group.semantics == "SIM" && !group.ssrcs.empty())
      return group.ssrcs;
  }
  return {stream.ssrcs[0]};
}

const std::string& CodecText(const vexo::AudioCodec& codec,
                             std::string* storage) {
  *storage = codec.ToString();
  return *storage;
}
const std::string& CodecText(const vexo::VideoCodec& codec,
                             std::string* storage) {
  *storage = codec.ToString();
  return *storage;
}

// The "apt" of an RTX codec when it is a whole number in 0..127.
bool AssociatedPayloadType(const vexo::Codec& codec, int* apt) {
  return codec.GetParam("apt", apt) && *apt >= 0 && *apt <= 127;
}

// The parameter as a whole 32-bit number.
bool IntParam(const vexo::Codec& codec, const char* name, int* value) {
  return codec.GetParam(name, value);
}

void StoreHeaderExtensionTexts(NBRNetworkContext* network,
                               const NBRTrackMediaDescription& desc) {
  network->header_extensions.clear();
  for (const vexo::RtpExtension& extension : desc.header_extensions)
    network->header_extensions.emplace_back(extension.id, extension.uri);
}

bool HasFrameDescriptor(const NBRNetworkContext& network) {
  for (const auto& entry : network.extension_map) {
    if (entry.first == kRtpExtensionFrameDescriptor &&
        entry.second == kRtpExtensionFrameDescriptor) {
      return true;
    }
  }
  return false;
}

void StoreAudioSendCodecs(NBRAudioSendSubpipelineContext* send,
                          const std::vector<vexo::AudioCodec>& codecs) {
  send->description_codecs = codecs;
  send->codec_list.clear();
  for (const vexo::AudioCodec& codec : codecs) {
    NBRNegotiatedCodec negotiated;
    negotiated.name = codec.name;
    negotiated.payload_type = codec.id;
    negotiated.clock_rate = codec.clockrate;
    negotiated.channels = static_cast<int32_t>(codec.channels);
    negotiated.parameters = codec.params;
    send->codec_list.push_back(std::move(negotiated));
  }
}

void StoreVideoReceiveCodecs(NBRVideoRecvSubpipelineContext* recv,
                             const std::vector<vexo::VideoCodec>& codecs) {
  recv->codec_list.clear();
  for (const vexo::VideoCodec& codec : codecs) {
    NBRVideoRecvCodec negotiated;
    negotiated.payload_type = static_cast<uint8_t>(codec.id);
    negotiated.name = codec.name;
    for (const auto& param : codec.params)
      negotiated.parameters.emplace_back(param.first, param.second);
    recv->codec_list.push_back(std::move(negotiated));
  }
}

// Remote SSRC and the first FEC SSRC of a receive stream.
void SetRemoteSsrc(NBRNetworkContext* network,
                   const NBRTrackMediaDescription& desc) {
  network->remote_ssrc = desc.stream_params.first_ssrc();
  const uint32_t fec_ssrc = network->remote_ssrc + 1;
  if (network->fec_ssrcs.empty())
    network->fec_ssrcs.push_back(fec_ssrc);
  else
    network->fec_ssrcs[0] = fec_ssrc;
}

}  // namespace nbr_parameter_adaptors

uint32_t get_fec_fr_ssrc(const vexo::StreamParams& stream, uint32_t primary) {
  return nbr_parameter_adaptors::GroupPartner(stream, "FEC-FR", primary);
}

uint32_t get_fid_ssrc(const vexo::StreamParams& stream, uint32_t primary) {
  return nbr_parameter_adaptors::GroupPartner(stream, "FID", primary);
}

void update_stream_description(NBRNetworkContext* network,
                               const NBRTrackMediaDescription& desc,
                               bool parse_ssrcs) {
  const vexo::StreamParams& stream = desc.stream_params;
  network->cname = stream.cname;
  if (desc.media_type == 1) {
    network->no_separate_fec_stream = 0;
  } else {
    network->fec_ssrcs.clear();
    network->no_separate_fec_stream = 1;
  }
  if (parse_ssrcs && !stream.ssrcs.empty()) {
    network->ssrc_list = nbr_parameter_adaptors::PrimarySsrcs(stream);
    if (network->no_separate_fec_stream == 0) {
      network->fec_ssrcs.clear();
      for (uint32_t primary : network->ssrc_list) {
        const uint32_t fec = get_fec_fr_ssrc(stream, primary);
        network->fec_ssrcs.push_back(fec != 0 ? fec : primary + 1);
      }
    }
    for (uint32_t primary : network->ssrc_list) {
      const uint32_t rtx = get_fid_ssrc(stream, primary);
      if (rtx != 0)
        network->rtx_ssrcs[primary] = rtx;
    }
  }
  std::vector<vexo::RtpExtension> kept;
  if (network->media_kind == 1) {
    kept = filter_rtp_extensions(desc.header_extensions,
                                 &IsAudioRtpExtensionSupported);
  } else if (network->media_kind == 2) {
    kept = filter_rtp_extensions(desc.header_extensions,
                                 &IsVideoRtpExtensionSupported);
  } else {
    kept = desc.header_extensions;
  }
  network->extension_map.clear();
  for (const vexo::RtpExtension& extension : kept) {
    network->extension_map.emplace_back(
        static_cast<int32_t>(RtpExtensionTypeFromUri(extension.uri)),
        extension.id);
  }
  nbr_parameter_adaptors::StoreHeaderExtensionTexts(network, desc);
}

template <typename CodecT>
std::map<uint8_t, uint8_t> build_rtx_payload_map(
    const std::vector<CodecT>& codecs) {
  std::map<uint8_t, uint8_t> map;
  for (const CodecT& codec : codecs) {
    if (codec.name != "rtx")
      continue;
    int apt = -1;
    if (!nbr_parameter_adaptors::AssociatedPayloadType(codec, &apt)) {
      std::string text;
      RTC_LOG_M(LM_ENGINE, LS_ERROR)
          << "RTX codec with invalid or no associated payload type: "
          << nbr_parameter_adaptors::CodecText(codec, &text);
      break;
    }
    map[static_cast<uint8_t>(apt)] = static_cast<uint8_t>(codec.id);
  }
  return map;
}

template <typename CodecT>
int32_t update_payload_types(NBRNetworkContext* network,
                             const std::vector<CodecT>& codecs) {
  if (codecs.empty()) {
    RTC_LOG_M(LM_ENGINE, LS_ERROR) << "update payload types with empty codecs";
    return 1;
  }
  network->payload_type_list.clear();
  network->red_payload_type = 255;
  network->kvfec_payload_type = 255;
  for (const CodecT& codec : codecs) {
    const uint8_t payload_type = static_cast<uint8_t>(codec.id);
    if (absl::EqualsIgnoreCase(codec.name, "red"))
      network->red_payload_type = payload_type;
    else if (absl::EqualsIgnoreCase(codec.name, "kvfec"))
      network->kvfec_payload_type = payload_type;
    network->payload_type_list.push_back(payload_type);
  }
  return 0;
}

template std::map<uint8_t, uint8_t> build_rtx_payload_map(
    const std::vector<vexo::AudioCodec>&);
template std::map<uint8_t, uint8_t> build_rtx_payload_map(
    const std::vector<vexo::VideoCodec>&);
template int32_t update_payload_types(NBRNetworkContext*,
                                      const std::vector<vexo::AudioCodec>&);
template int32_t update_payload_types(NBRNetworkContext*,
                                      const std::vector<vexo::VideoCodec>&);

bool select_audio_codec(const NBRAudioSendSettings& config,
                        NBRAudioSendSubpipelineContext* send,
                        NBRNetworkContext* network,
                        const std::vector<vexo::AudioCodec>& codecs) {
  const int32_t room_codec = config.audio_codec_id;
  int32_t wanted = room_codec;
  if (wanted == 10006 || wanted == 0) {
    RTC_LOG_M(LM_ENGINE, LS_WARNING)
        << "signal server sent invalid audio codec, using default audio "
           "codec: opus.";
    wanted = config.default_audio_codec_id != 0 ? config.default_audio_codec_id
                                                : kDefaultAudioCodecId;
  }
  RTC_LOG_M(LM_ENGINE, LS_INFO)
      << "select_audio_codec: room_codec: " << room_codec << ", (opus:10001).";
  const vexo::AudioCodec* candidate = nullptr;
  int32_t candidate_id = 0;
  for (const vexo::AudioCodec& codec : codecs) {
    const int32_t id = audio_codec_id_from_name(codec.name);
    if (id == 0) {
      RTC_LOG_M(LM_ENGINE, LS_WARNING) << "Unknown codec " << codec.name;
      continue;
    }
    if (candidate == nullptr || id == wanted) {
      candidate = &codec;
      candidate_id = id;
    }
    if (id == wanted)
      break;
  }
  if (candidate == nullptr || send == nullptr)
    return false;

  NBRAudioEncoderParams& params = send->audio_enc_params;
  const vexo::AudioCodec& codec = *candidate;
  params.enc_codec_type = candidate_id;
  params.stereo = codec.channels > 1;
  params.enc_sample_rate = codec.clockrate;
  params.enc_channel_num = static_cast<int32_t>(codec.channels);
  params.packet_time_ms = 20;
  int value = 0;
  if (nbr_parameter_adaptors::IntParam(codec, "ptime", &value))
    params.packet_time_ms = value <= 20 ? 20 : value <= 40 ? 40 : 60;
  if (nbr_parameter_adaptors::IntParam(codec, "useinbandfec", &value))
    params.use_fec = value != 0;
  if (nbr_parameter_adaptors::IntParam(codec, "usedtx", &value))
    params.dtx = value != 0;
  if (absl::EqualsIgnoreCase(codec.name, "G7221") &&
      nbr_parameter_adaptors::IntParam(codec, "bitrate", &value)) {
    params.target_bitrate = value;
  }
  if (candidate_id == 10004) {
    if (nbr_parameter_adaptors::IntParam(codec, "object", &value))
      params.aac_aot = value;
    if (nbr_parameter_adaptors::IntParam(codec, "cpresent", &value))
      params.latm_mode = value == 0 ? 4 : 3;
  }
  if (candidate_id == kDefaultAudioCodecId) {
    params.enc_channel_num =
        nbr_parameter_adaptors::IntParam(codec, "stereo", &value) && value == 1
            ? 2
            : 1;
  }
  if (absl::EqualsIgnoreCase(codec.name, "opus")) {
    if (config.override_mode)
      params.stereo = *config.override_mode != 0;
    if (config.override_bitrate) {
      params.target_bitrate = *config.override_bitrate;
      params.bitrate_b = *config.override_bitrate;
      params.bitrate_c = *config.override_bitrate;
    }
    if (config.override_sample_rate)
      params.enc_sample_rate = *config.override_sample_rate;
    if (config.override_channels)
      params.enc_channel_num = *config.override_channels;
    if (config.override_dtx)
      params.dtx = *config.override_dtx;
    if (config.override_inband_fec)
      params.use_fec = *config.override_inband_fec;
    if (config.override_inband_fec_mode)
      params.inband_fec_mode = *config.override_inband_fec_mode;
    if (config.override_value_b)
      params.value_b = *config.override_value_b;
    if (config.override_value_c)
      params.value_c = *config.override_value_c;
    params.non_opus_flag = false;
  }
  params.payload_type = codec.id;
  if (network != nullptr) {
    network->transport_cc_feedback = vexo::CodecHasTransportCc(codec);
    network->rrtr_enabled = vexo::CodecHasRrtr(codec);
    network->nack_enabled = vexo::CodecHasNack(codec);
  }
  return true;
}

int32_t update_audio_send_description(NBRGlobalContext* context,
                                      uint32_t id,
                                      const NBRTrackMediaDescription& desc) {
  NBRNetworkContext* network =
      context ? context->find_network_context(id) : nullptr;
  if (!network)
    return 1;
  network->is_sender = true;
  network->media_kind = 1;
  update_stream_description(network, desc, true);
  network->name = desc.name;
  network->rtx_payload_types = build_rtx_payload_map(desc.audio_codecs);
  update_payload_types(network, desc.audio_codecs);
  NBRAudioSendSubpipelineContext* send =
      context->find_audio_send_subpipeline_context(static_cast<int32_t>(id));
  if (!send)
    return 0;
  nbr_parameter_adaptors::StoreAudioSendCodecs(send, desc.audio_codecs);
  if (!select_audio_codec(context->audio_send_settings(), send, network,
                          desc.audio_codecs)) {
    RTC_LOG_M(LM_ENGINE, LS_ERROR) << "No vallid audio codec selected";
  }
  return 0;
}

int32_t refresh_audio_send_description(NBRGlobalContext* context,
                                       uint32_t id,
                                       const NBRTrackMediaDescription& desc) {
  NBRNetworkContext* network =
      context ? context->find_network_context(id) : nullptr;
  if (!network)
    return 1;
  update_stream_description(network, desc, false);
  NBRAudioSendSubpipelineContext* send =
      context->find_audio_send_subpipeline_context(static_cast<int32_t>(id));
  if (!send || send->description_codecs == desc.audio_codecs)
    return 0;
  network->rtx_payload_types = build_rtx_payload_map(desc.audio_codecs);
  update_payload_types(network, desc.audio_codecs);
  if (!select_audio_codec(context->audio_send_settings(), send, network,
                          desc.audio_codecs)) {
    RTC_LOG_M(LM_ENGINE, LS_ERROR) << "No vallid audio codec selected";
  }
  nbr_parameter_adaptors::StoreAudioSendCodecs(send, desc.audio_codecs);
  return 0;
}

int32_t update_audio_receive_description(NBRGlobalContext* context,
                                         uint32_t id,
                                         const NBRTrackMediaDescription& desc) {
  NBRNetworkContext* network =
      context ? context->find_network_context(id) : nullptr;
  if (!network)
    return 1;
  network->is_sender = false;
  network->media_kind = 1;
  update_stream_description(network, desc, true);
  nbr_parameter_adaptors::SetRemoteSsrc(network, desc);
  network->rtx_payload_types = build_rtx_payload_map(desc.audio_codecs);
  update_payload_types(network, desc.audio_codecs);
  for (const vexo::AudioCodec& codec : desc.audio_codecs) {
    if (vexo::CodecHasTransportCc(codec)) {
      network->transport_cc_enabled = true;
      network->transport_cc_feedback = true;
    }
    if (vexo::CodecHasNack(codec))
      network->nack_enabled = true;
    if (vexo::CodecHasRrtr(codec))
      network->rrtr_enabled = true;
  }
  NBRAudioRecvSubpipelineContext* recv =
      context->find_audio_recv_subpipeline_context(static_cast<int32_t>(id));
  if (!recv)
    return 0;
  recv->codec_list = desc.audio_codecs;
  const std::optional<int32_t>& channel_override =
      context->audio_recv_settings().channel_override;
  for (const vexo::AudioCodec& codec : desc.audio_codecs) {
    const int32_t codec_id = audio_codec_id_from_name(codec.name);
    if (codec_id == 0)
      continue;
    NBRAudioDecoderEntry entry;
    entry.codec_id = codec_id;
    entry.sample_rate = codec.clockrate;
    entry.channels = static_cast<int32_t>(codec.channels);
    entry.latm_mode = 0;
    entry.object_type = 2;
    entry.parameters = codec.params;
    int value = 0;
    if (codec_id == 10004) {
      if (nbr_parameter_adaptors::IntParam(codec, "object", &value))
        entry.object_type = value;
      entry.latm_mode = 3;
      std::string cpresent;
      if (codec.GetParam("cpresent", &cpresent) && cpresent == "0") {
        entry.latm_mode = 4;
        std::string config_hex;
        NbrAacConfig aac;
        if (codec.GetParam("config", &config_hex) &&
            NbrParseLatmConfigHex(config_hex, &aac)) {
          entry.object_type = aac.object_type;
          entry.sample_rate = aac.sample_rate;
          entry.channels = aac.channels;
        }
      }
    }
    if (codec_id == kDefaultAudioCodecId) {
      entry.channels =
          nbr_parameter_adaptors::IntParam(codec, "stereo", &value) &&
                  value == 1
              ? 2
              : 1;
      if (channel_override)
        entry.channels = *channel_override;
    }
    recv->decoder_table[static_cast<uint8_t>(codec.id)] = std::move(entry);
  }
  return 0;
}

int32_t update_video_send_description(NBRGlobalContext* context,
                                      uint32_t id,
                                      const NBRTrackMediaDescription& desc) {
  NBRNetworkContext* network =
      context ? context->find_network_context(id) : nullptr;
  if (!network)
    return 1;
  network->is_sender = true;
  network->media_kind = 2;
  update_stream_description(network, desc, true);
  network->name = desc.name;
  network->rtx_payload_types = build_rtx_payload_map(desc.video_codecs);
  const int32_t result = update_payload_types(network, desc.video_codecs);
  NBRVideoSendSubpipelineContext* send =
      context->find_video_send_subpipeline_context(static_cast<int32_t>(id));
  if (send) {
    send->codec_list = desc.video_codecs;
    if (nbr_parameter_adaptors::HasFrameDescriptor(*network))
      send->frame_descriptor_on_add = true;
  }
  return result;
}

int32_t refresh_video_send_description(NBRGlobalContext* context,
                                       uint32_t id,
                                       const NBRTrackMediaDescription& desc) {
  NBRNetworkContext* network =
      context ? context->find_network_context(id) : nullptr;
  if (!network)
    return 1;
  update_stream_description(network, desc, false);
  NBRVideoSendSubpipelineContext* send =
      context->find_video_send_subpipeline_context(static_cast<int32_t>(id));
  if (!send)
    return 0;
  if (send->codec_list != desc.video_codecs) {
    network->rtx_payload_types = build_rtx_payload_map(desc.video_codecs);
    update_payload_types(network, desc.video_codecs);
    send->codec_list = desc.video_codecs;
  }
  if (nbr_parameter_adaptors::HasFrameDescriptor(*network))
    send->frame_descriptor_on_update = true;
  return 0;
}

int32_t update_video_receive_description(NBRGlobalContext* context,
                                         uint32_t id,
                                         const NBRTrackMediaDescription& desc) {
  NBRNetworkContext* network =
      context ? context->find_network_context(id) : nullptr;
  if (!network)
    return 1;
  network->is_sender = false;
  network->media_kind = 2;
  update_stream_description(network, desc, true);
  for (const vexo::VideoCodec& codec : desc.video_codecs) {
    if (vexo::CodecHasTransportCc(codec)) {
      network->transport_cc_enabled = true;
      network->transport_cc_feedback = true;
    }
    if (vexo::CodecHasNack(codec))
      network->nack_enabled = true;
    if (vexo::CodecHasRrtr(codec))
      network->rrtr_enabled = true;
    if (vexo::CodecHasSysFeedback(codec))
      network->sys_feedback_enabled = true;
    if (vexo::CodecHasFrameAck(codec))
      network->frame_ack_enabled = true;
  }
  nbr_parameter_adaptors::SetRemoteSsrc(network, desc);
  network->rtx_payload_types = build_rtx_payload_map(desc.video_codecs);
  update_payload_types(network, desc.video_codecs);
  NBRVideoRecvSubpipelineContext* recv =
      context->find_video_recv_subpipeline_context(static_cast<int32_t>(id));
  if (recv)
    nbr_parameter_adaptors::StoreVideoReceiveCodecs(recv, desc.video_codecs);
  return 0;
}

}  // namespace nbr
