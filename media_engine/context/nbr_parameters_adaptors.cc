#include "media_engine/context/nbr_parameters_adaptors.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "absl/strings/match.h"
#include "base/media/nbr_aac_config.h"
#include "base/rtc/logging.h"
#include "media_engine/congestion_control/rtp_extension_uri.h"
#include "media_engine/context/nbr_payload_type_allocator.h"

#include "media_engine/context/nbr_audio_subpipeline.h"
#include "media_engine/context/nbr_global_config.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_network_context.h"
#include "media_engine/context/nbr_video_recv_subpipeline.h"
#include "media_engine/context/nbr_video_send_subpipeline.h"

namespace nbr {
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

namespace nbr_parameters_adaptors {

// The frame rate of an encoding that names none (the video input's).
constexpr int32_t kDefaultEncodeFrameRate = 15;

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
  // The media SSRC that feedback refers to, and the SSRC the transport
  // takes off its waiting list when the pipeline is linked.
  network->ssrc = network->remote_ssrc;
  network->registered_ssrc = network->remote_ssrc;
  const uint32_t fec_ssrc = network->remote_ssrc + 1;
  if (network->fec_ssrcs.empty())
    network->fec_ssrcs.push_back(fec_ssrc);
  else
    network->fec_ssrcs[0] = fec_ssrc;
}

}  // namespace nbr_parameters_adaptors

uint32_t get_fec_fr_ssrc(const vexo::StreamParams& stream, uint32_t primary) {
  return nbr_parameters_adaptors::GroupPartner(stream, "FEC-FR", primary);
}

uint32_t get_fid_ssrc(const vexo::StreamParams& stream, uint32_t primary) {
  return nbr_parameters_adaptors::GroupPartner(stream, "FID", primary);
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
    network->ssrc_list = nbr_parameters_adaptors::PrimarySsrcs(stream);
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
  nbr_parameters_adaptors::StoreHeaderExtensionTexts(network, desc);
}

template <typename CodecT>
std::map<uint8_t, uint8_t> build_rtx_payload_map(
    const std::vector<CodecT>& codecs) {
  std::map<uint8_t, uint8_t> map;
  for (const CodecT& codec : codecs) {
    if (codec.name != "rtx")
      continue;
    int apt = -1;
    if (!nbr_parameters_adaptors::AssociatedPayloadType(codec, &apt)) {
      std::string text;
      RTC_LOG_M(LM_ENGINE, LS_ERROR)
          << "RTX codec with invalid or no associated payload type: "
          << nbr_parameters_adaptors::CodecText(codec, &text);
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
  if (nbr_parameters_adaptors::IntParam(codec, "ptime", &value))
    params.packet_time_ms = value <= 20 ? 20 : value <= 40 ? 40 : 60;
  if (nbr_parameters_adaptors::IntParam(codec, "useinbandfec", &value))
    params.use_fec = value != 0;
  if (nbr_parameters_adaptors::IntParam(codec, "usedtx", &value))
    params.dtx = value != 0;
  if (absl::EqualsIgnoreCase(codec.name, "G7221") &&
      nbr_parameters_adaptors::IntParam(codec, "bitrate", &value)) {
    params.target_bitrate = value;
  }
  if (candidate_id == 10004) {
    if (nbr_parameters_adaptors::IntParam(codec, "object", &value))
      params.aac_aot = value;
    if (nbr_parameters_adaptors::IntParam(codec, "cpresent", &value))
      params.latm_mode = value == 0 ? 4 : 3;
  }
  if (candidate_id == kDefaultAudioCodecId) {
    params.enc_channel_num =
        nbr_parameters_adaptors::IntParam(codec, "stereo", &value) && value == 1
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

namespace nbr_parameters_adaptors {

// Describes the network context of send pipeline `id` anew: a sender with no
// demuxer sink (a send pipeline receives no RTP), the stream's description
// and the payload-type tables of `codecs`. Null when the pipeline has no
// network context; `payload_result` gets update_payload_types' answer.
template <typename CodecT>
NBRNetworkContext* DescribeSendNetwork(NBRGlobalContext* context,
                                       uint32_t id,
                                       const NBRTrackMediaDescription& desc,
                                       int32_t media_kind,
                                       const std::vector<CodecT>& codecs,
                                       int32_t* payload_result) {
  NBRNetworkContext* network =
      context ? context->find_network_context(id) : nullptr;
  if (!network)
    return nullptr;
  network->is_sender = true;
  network->no_demux_sink = true;
  network->media_kind = media_kind;
  update_stream_description(network, desc, true);
  network->UpdateRtcpSsrcs();
  network->name = desc.name;
  network->rtx_payload_types = build_rtx_payload_map(codecs);
  *payload_result = update_payload_types(network, codecs);
  return network;
}

}  // namespace nbr_parameters_adaptors

int32_t update_audio_send_description(NBRGlobalContext* context,
                                      uint32_t id,
                                      const NBRTrackMediaDescription& desc) {
  int32_t payload_result = 0;
  NBRNetworkContext* network = nbr_parameters_adaptors::DescribeSendNetwork(
      context, id, desc, 1, desc.audio_codecs, &payload_result);
  if (!network)
    return 1;
  NBRAudioSendSubpipelineContext* send =
      context->find_audio_send_subpipeline_context(static_cast<int32_t>(id));
  if (!send)
    return 0;
  nbr_parameters_adaptors::StoreAudioSendCodecs(send, desc.audio_codecs);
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
  nbr_parameters_adaptors::StoreAudioSendCodecs(send, desc.audio_codecs);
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
  nbr_parameters_adaptors::SetRemoteSsrc(network, desc);
  network->UpdateRtcpSsrcs();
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
  std::lock_guard<std::mutex> decoder_lock(recv->decoder_mutex);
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
      if (nbr_parameters_adaptors::IntParam(codec, "object", &value))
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
          nbr_parameters_adaptors::IntParam(codec, "stereo", &value) &&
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
  int32_t result = 0;
  NBRNetworkContext* network = nbr_parameters_adaptors::DescribeSendNetwork(
      context, id, desc, 2, desc.video_codecs, &result);
  if (!network)
    return 1;
  NBRVideoSendSubpipelineContext* send =
      context->find_video_send_subpipeline_context(static_cast<int32_t>(id));
  if (send) {
    send->codec_list = desc.video_codecs;
    if (nbr_parameters_adaptors::HasFrameDescriptor(*network))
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
  if (nbr_parameters_adaptors::HasFrameDescriptor(*network))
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
  nbr_parameters_adaptors::SetRemoteSsrc(network, desc);
  network->UpdateRtcpSsrcs();
  network->rtx_payload_types = build_rtx_payload_map(desc.video_codecs);
  update_payload_types(network, desc.video_codecs);
  NBRVideoRecvSubpipelineContext* recv =
      context->find_video_recv_subpipeline_context(static_cast<int32_t>(id));
  if (recv)
    nbr_parameters_adaptors::StoreVideoReceiveCodecs(recv, desc.video_codecs);
  return 0;
}

// RTP parameters of the senders and receivers.

namespace nbr_parameters_adaptors {

void FillHeaderExtensions(const NBRNetworkContext& network,
                          vexo::RtpParameters* rtp) {
  rtp->header_extensions.clear();
  for (const auto& entry : network.extension_map) {
    rtp->header_extensions.emplace_back(RtpExtensionUriFromType(entry.first),
                                        entry.second, false);
  }
}

void FillReceiveEncoding(const NBRNetworkContext& network,
                         vexo::RtpParameters* rtp) {
  rtp->encodings.emplace_back();
  rtp->encodings[0].ssrc = network.remote_ssrc;
}

// Both absent, or both present with equal values.
bool SameOptional(const std::optional<int>& a, const std::optional<int>& b) {
  return a.has_value() == b.has_value() && (!a || *a == *b);
}

bool EncodingsMatch(const vexo::RtpEncodingParameters& encoding,
                    const vexo::RtpEncodingParameters& initial) {
  return SameOptional(encoding.width, initial.width) &&
         SameOptional(encoding.height, initial.height) &&
         SameOptional(encoding.max_framerate, initial.max_framerate) &&
         SameOptional(encoding.max_bitrate_bps, initial.max_bitrate_bps);
}

}  // namespace nbr_parameters_adaptors

// The encodings' own values E1 to E8 are, in declaration order, width,
// height, the two stream settings and the four layer settings; S1 and S2
// the two layer flags; the adaptation mode is the stream mode.

int32_t get_audio_send_rtp_parameters(NBRGlobalContext* context,
                                      uint32_t id,
                                      vexo::RtpParameters* parameters) {
  NBRNetworkContext* network =
      context ? context->find_network_context(id) : nullptr;
  if (!network || !parameters)
    return 1;
  parameters->encodings.resize(network->ssrc_list.size());
  for (size_t i = 0; i < network->ssrc_list.size(); ++i)
    parameters->encodings[i].ssrc = network->ssrc_list[i];
  nbr_parameters_adaptors::FillHeaderExtensions(*network, parameters);
  return 0;
}

int32_t get_audio_receive_rtp_parameters(NBRGlobalContext* context,
                                         uint32_t id,
                                         vexo::RtpParameters* parameters) {
  NBRNetworkContext* network =
      context ? context->find_network_context(id) : nullptr;
  if (!network || !parameters)
    return 1;
  nbr_parameters_adaptors::FillReceiveEncoding(*network, parameters);
  nbr_parameters_adaptors::FillHeaderExtensions(*network, parameters);
  return 0;
}

int32_t get_video_receive_rtp_parameters(NBRGlobalContext* context,
                                         uint32_t id,
                                         vexo::RtpParameters* parameters) {
  return get_audio_receive_rtp_parameters(context, id, parameters);
}

int32_t get_video_send_rtp_parameters(NBRGlobalContext* context,
                                      uint32_t id,
                                      vexo::RtpParameters* parameters) {
  NBRNetworkContext* network =
      context ? context->find_network_context(id) : nullptr;
  if (!network || !parameters)
    return 1;
  NBRVideoSendSubpipelineContext* send =
      context->find_video_send_subpipeline_context(static_cast<int32_t>(id));
  parameters->encodings.resize(network->ssrc_list.size());
  for (size_t i = 0; i < network->ssrc_list.size(); ++i) {
    vexo::RtpEncodingParameters& encoding = parameters->encodings[i];
    encoding.ssrc = network->ssrc_list[i];
    if (!send || i >= send->encoding_config_index.size())
      continue;
    const int32_t index = send->encoding_config_index[i];
    if (index < 0 || static_cast<size_t>(index) >= send->stream_configs.size())
      continue;
    const std::array<int32_t, 10>& e = send->stream_configs[index].entries;
    encoding.width = e[0];
    encoding.height = e[1];
    encoding.layer_setting_0 = e[5];
    encoding.layer_setting_1 = e[6];
    encoding.layer_setting_2 = e[8];
    encoding.layer_setting_3 = e[7];
    encoding.max_bitrate_bps = e[2];
    encoding.min_bitrate_bps = e[3];
    encoding.max_framerate = e[4];
    encoding.active = false;
    const size_t active_count =
        std::min(static_cast<size_t>(std::max(send->active_layer_count, 0)),
                 send->stream_configs.size());
    for (size_t k = 0; k < active_count && k < 32; ++k) {
      if (((send->active_layer_mask >> k) & 1u) != 0 &&
          send->stream_configs[k].layer_index == static_cast<int32_t>(i)) {
        encoding.active = true;
        break;
      }
    }
    if (send->value_x > 0)
      encoding.stream_setting_0 = send->value_x;
    if (send->value_y > 0)
      encoding.stream_setting_1 = send->value_y;
  }
  nbr_parameters_adaptors::FillHeaderExtensions(*network, parameters);
  return 0;
}

// The audio and video receive setters accept the call and change nothing:
// those pipelines take their parameters from the descriptions alone.
int32_t set_audio_send_rtp_parameters(NBRGlobalContext*,
                                      uint32_t,
                                      const vexo::RtpParameters&) {
  return 0;
}

int32_t set_audio_receive_rtp_parameters(NBRGlobalContext*,
                                         uint32_t,
                                         const vexo::RtpParameters&) {
  return 0;
}

int32_t set_video_receive_rtp_parameters(NBRGlobalContext*,
                                         uint32_t,
                                         const vexo::RtpParameters&) {
  return 0;
}

int32_t set_video_send_rtp_parameters(NBRGlobalContext* context,
                                      uint32_t id,
                                      const VideoSendTrackParams& params) {
  NBRVideoSendSubpipelineContext* send =
      context ? context->find_video_send_subpipeline_context(
                    static_cast<int32_t>(id))
              : nullptr;
  if (!send)
    return 1;
  uint8_t content_type = 0;
  if (params.content_source_b)
    content_type = params.content_source_b->content_type(id);
  else if (params.content_source_a)
    content_type = params.content_source_a->content_type(id);
  send->content_type = content_type;
  send->internal_content_type = content_type;
  send->layer_states.resize(params.encodings.size());
  return apply_video_send_encodings(context, id, params);
}

int32_t apply_video_send_encodings(NBRGlobalContext* context,
                                   uint32_t id,
                                   const VideoSendTrackParams& params) {
  NBRVideoSendSubpipelineContext* send =
      context ? context->find_video_send_subpipeline_context(
                    static_cast<int32_t>(id))
              : nullptr;
  if (!send)
    return 1;
  const std::vector<vexo::RtpEncodingParameters>& encodings = params.encodings;
  const std::vector<vexo::RtpEncodingParameters>& initial =
      params.second_encodings;
  const bool from_initial = initial.size() == send->stream_configs.size();
  for (size_t i = 0; i < send->stream_configs.size(); ++i) {
    NBRVideoStreamConfig& config = send->stream_configs[i];
    const vexo::RtpEncodingParameters* source = nullptr;
    if (from_initial) {
      source = &initial[i];
      if (source->layer_index)
        config.layer_index = *source->layer_index;
    } else {
      if (i >= encodings.size())
        continue;  // a configuration without an encoding
      source = &encodings[i];
      config.layer_index = static_cast<int32_t>(i);
    }
    const vexo::RtpEncodingParameters& e = *source;
    std::array<int32_t, 10>& entries = config.entries;
    if (e.width)
      entries[0] = *e.width;
    if (e.height)
      entries[1] = *e.height;
    if (e.layer_setting_3)
      entries[7] = *e.layer_setting_3;
    if (e.layer_setting_0)
      entries[5] = *e.layer_setting_0;
    if (e.layer_setting_1)
      entries[6] = *e.layer_setting_1;
    if (e.layer_setting_2)
      entries[8] = *e.layer_setting_2;
    if (e.max_bitrate_bps)
      entries[2] = *e.max_bitrate_bps;
    if (e.min_bitrate_bps)
      entries[3] = *e.min_bitrate_bps;
    if (e.max_framerate)
      entries[4] = *e.max_framerate;
    if (e.stream_setting_0)
      send->value_x = *e.stream_setting_0;
    if (e.stream_setting_1)
      send->value_y = *e.stream_setting_1;
    if (e.layer_flag_0)
      config.option_1 = static_cast<uint8_t>(*e.layer_flag_0 ? 2 : 1);
    if (e.layer_flag_1)
      config.option_2 = static_cast<uint8_t>(*e.layer_flag_1 ? 2 : 1);
    if (e.degradation_preference) {
      switch (*e.degradation_preference) {
        case 1:  // keep the frame rate
          entries[9] = 2;
          if (send->content_type == 1) {
            send->internal_content_type = 0;
            send->internal_content_forced_camera = true;
            RTC_LOG_M(LM_ENGINE, LS_INFO)
                << "screen content, but preference is MAINTAIN_FRAMERATE, set "
                   "internal_content_type to kCameraVideo";
          }
          break;
        case 2:  // keep the resolution
          entries[9] = 1;
          break;
        case 3:  // balanced
          entries[9] = 0;
          break;
        default:
          break;
      }
    }
    if (e.stream_mode) {
      if (*e.stream_mode == 1)
        send->adaptation_flag.store(1);
      else if (*e.stream_mode == 0)
        send->adaptation_flag.store(0);
    }
    if (e.engine_flag)
      context->encoding_global_flag.store(*e.engine_flag);
    const uint8_t codec_type = VideoCodecIdFromName(e.codec_name);
    if (codec_type != 2)
      config.option_3 = codec_type;
  }
  for (size_t j = 0; j < encodings.size(); ++j) {
    if (j >= send->encoding_config_index.size())
      break;  // more encodings than configurations
    if (initial.empty()) {
      send->encoding_config_index[j] = static_cast<int32_t>(j);
      send->encoding_config_index_2[j] = static_cast<int32_t>(j);
      continue;
    }
    for (size_t k = 0; k < initial.size(); ++k) {
      if (nbr_parameters_adaptors::EncodingsMatch(encodings[j], initial[k])) {
        send->encoding_config_index[j] = static_cast<int32_t>(k);
        send->encoding_config_index_2[j] = static_cast<int32_t>(k);
        break;
      }
    }
  }
  send->applied_stream_configs = send->stream_configs;
  // The encoder configurations the pre-analysis node and the quality
  // analyses start from, one per encoding (the working list starts as the
  // configured one; the pre-analysis node resizes it to the frames).
  if (!encodings.empty()) {
    std::vector<EncoderConfig> configured;
    for (size_t i = 0; i < encodings.size(); ++i) {
      const vexo::RtpEncodingParameters& e = encodings[i];
      EncoderConfig c;
      c.width = e.width.value_or(0);
      c.height = e.height.value_or(0);
      c.max_bitrate = e.max_bitrate_bps.value_or(-1);
      c.min_bitrate = e.min_bitrate_bps.value_or(0);
      c.frame_rate = e.max_framerate.value_or(
          nbr_parameters_adaptors::kDefaultEncodeFrameRate);
      c.layer_id = static_cast<int32_t>(i);
      configured.push_back(c);
    }
    send->cfg_enc_params = configured;
    send->working_enc_params = configured;
    send->encode_engine_cfg_index_map.assign(
        send->encoding_config_index.begin(), send->encoding_config_index.end());
  }
  return 0;
}

}  // namespace nbr
