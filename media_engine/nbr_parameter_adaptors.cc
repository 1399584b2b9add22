#include "media_engine/nbr_parameter_adaptors.h"

#include <utility>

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

void StoreHeaderExtensions(NBRNetworkContext* network,
                           const NBRTrackMediaDescription& desc) {
  network->header_extensions.clear();
  for (const vexo::RtpExtension& extension : desc.header_extensions)
    network->header_extensions.emplace_back(extension.id, extension.uri);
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

int32_t ApplyAudioSendRemoteDescription(NBRGlobalContext* context,
                                        uint32_t id,
                                        const NBRTrackMediaDescription& desc) {
  NBRNetworkContext* network =
      context ? context->find_network_context(id) : nullptr;
  if (!network)
    return 1;
  nbr_parameter_adaptors::StoreHeaderExtensions(network, desc);
  NBRAudioSendSubpipelineContext* send =
      context->find_audio_send_subpipeline_context(static_cast<int32_t>(id));
  if (send) {
    send->codec_list.clear();
    for (const vexo::AudioCodec& codec : desc.audio_codecs) {
      NBRNegotiatedCodec negotiated;
      negotiated.name = codec.name;
      negotiated.payload_type = codec.id;
      negotiated.clock_rate = codec.clockrate;
      negotiated.channels = static_cast<int32_t>(codec.channels);
      negotiated.parameters = codec.params;
      send->codec_list.push_back(std::move(negotiated));
    }
  }
  return 0;
}

int32_t ApplyAudioReceiveRemoteDescription(
    NBRGlobalContext* context,
    uint32_t id,
    const NBRTrackMediaDescription& desc) {
  NBRNetworkContext* network =
      context ? context->find_network_context(id) : nullptr;
  if (!network)
    return 1;
  nbr_parameter_adaptors::StoreHeaderExtensions(network, desc);
  network->payload_type_list.clear();
  for (const vexo::AudioCodec& codec : desc.audio_codecs)
    network->payload_type_list.push_back(codec.id);
  return 0;
}

int32_t ApplyVideoSendRemoteDescription(NBRGlobalContext* context,
                                        uint32_t id,
                                        const NBRTrackMediaDescription& desc) {
  NBRNetworkContext* network =
      context ? context->find_network_context(id) : nullptr;
  if (!network)
    return 1;
  nbr_parameter_adaptors::StoreHeaderExtensions(network, desc);
  network->codec_map.clear();
  for (const vexo::VideoCodec& codec : desc.video_codecs)
    network->codec_map[codec.id] = codec.name;
  return 0;
}

int32_t ApplyVideoReceiveRemoteDescription(
    NBRGlobalContext* context,
    uint32_t id,
    const NBRTrackMediaDescription& desc) {
  NBRNetworkContext* network =
      context ? context->find_network_context(id) : nullptr;
  if (!network)
    return 1;
  nbr_parameter_adaptors::StoreHeaderExtensions(network, desc);
  NBRVideoRecvSubpipelineContext* recv =
      context->find_video_recv_subpipeline_context(static_cast<int32_t>(id));
  if (recv) {
    recv->codec_list.clear();
    for (const vexo::VideoCodec& codec : desc.video_codecs) {
      NBRVideoRecvCodec negotiated;
      negotiated.payload_type = static_cast<uint8_t>(codec.id);
      negotiated.name = codec.name;
      for (const auto& param : codec.params)
        negotiated.parameters.emplace_back(param.first, param.second);
      recv->codec_list.push_back(std::move(negotiated));
    }
  }
  return 0;
}

}  // namespace nbr
