/*
 * Parameter adaptors between the tracks' parameter records and media
 * descriptions and the per-pipeline records of the global context: what
 * the RTP senders and receivers read back (encodings, header extensions)
 * and what a negotiated description sets (SSRCs, FEC and RTX mapping,
 * payload types, header extensions, feedback flags, the audio encoder and
 * the audio decoder table).
 *
 * Free functions without state, run on the media engine's thread that adds
 * or updates tracks; they take no lock of their own. The parameter getters
 * and setters answer 0 on success, 1 when the track's records are missing.
 */
#ifndef MEDIA_ENGINE_CONTEXT_NBR_PARAMETERS_ADAPTORS_H_
#define MEDIA_ENGINE_CONTEXT_NBR_PARAMETERS_ADAPTORS_H_

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "media_engine/context/nbr_audio_subpipeline.h"
#include "media_engine/context/nbr_network_context.h"
#include "media_engine/session/codec.h"
#include "media_engine/session/rtp_extension.h"
#include "media_engine/session/rtp_parameters.h"
#include "media_engine/session/stream_params.h"
#include "media_engine/tracks/nbr_track_params.h"

namespace nbr {

class NBRGlobalContext;

// RTP parameters of a track's senders and receivers. The getters replace
// the encodings' SSRCs (and, for video send, the encoder configuration) and
// the header extensions with what the records hold.
int32_t get_audio_send_rtp_parameters(NBRGlobalContext* context,
                                      uint32_t id,
                                      vexo::RtpParameters* parameters);
int32_t get_audio_receive_rtp_parameters(NBRGlobalContext* context,
                                         uint32_t id,
                                         vexo::RtpParameters* parameters);
int32_t get_video_send_rtp_parameters(NBRGlobalContext* context,
                                      uint32_t id,
                                      vexo::RtpParameters* parameters);
int32_t get_video_receive_rtp_parameters(NBRGlobalContext* context,
                                         uint32_t id,
                                         vexo::RtpParameters* parameters);
// Accepted; they change nothing.
int32_t set_audio_send_rtp_parameters(NBRGlobalContext* context,
                                      uint32_t id,
                                      const vexo::RtpParameters& parameters);
int32_t set_audio_receive_rtp_parameters(NBRGlobalContext* context,
                                         uint32_t id,
                                         const vexo::RtpParameters& parameters);
int32_t set_video_receive_rtp_parameters(NBRGlobalContext* context,
                                         uint32_t id,
                                         const vexo::RtpParameters& parameters);
// A video send track was added (after its description gave codecs): the
// content type from the sources, the layer states, then the encodings.
int32_t set_video_send_rtp_parameters(NBRGlobalContext* context,
                                      uint32_t id,
                                      const VideoSendTrackParams& params);
// The encodings (or the initial send encodings when there is one per
// stream configuration) into the stream configurations, the encoding to
// configuration maps and the applied copy.
int32_t apply_video_send_encodings(NBRGlobalContext* context,
                                   uint32_t id,
                                   const VideoSendTrackParams& params);

// Media descriptions of the tracks into the per-pipeline records (network
// context, audio and video send and receive contexts). Each returns 0, or 1
// when the pipeline has no network context (nothing is written); other
// records a pipeline lacks are skipped. A problem (unknown codec,
// bad RTX "apt", unsupported extension) is logged and the records keep what
// could be written.
//
// An audio send track was added / its description changed.
int32_t update_audio_send_description(NBRGlobalContext* context,
                                      uint32_t id,
                                      const NBRTrackMediaDescription& desc);
int32_t refresh_audio_send_description(NBRGlobalContext* context,
                                       uint32_t id,
                                       const NBRTrackMediaDescription& desc);
// An audio receive track was added or its description changed.
int32_t update_audio_receive_description(NBRGlobalContext* context,
                                         uint32_t id,
                                         const NBRTrackMediaDescription& desc);
// A video send track was added: answers the payload-type update's result
// (1 for an empty codec list), on which the caller applies no encodings.
int32_t update_video_send_description(NBRGlobalContext* context,
                                      uint32_t id,
                                      const NBRTrackMediaDescription& desc);
int32_t refresh_video_send_description(NBRGlobalContext* context,
                                       uint32_t id,
                                       const NBRTrackMediaDescription& desc);
// A video receive track was added or its description changed.
int32_t update_video_receive_description(NBRGlobalContext* context,
                                         uint32_t id,
                                         const NBRTrackMediaDescription& desc);

// Chooses the audio send encoder from `codecs`: the room codec when offered,
// else the first codec with a room codec id. False (nothing written) when no
// codec has one.
bool select_audio_codec(const NBRAudioSendSettings& config,
                        NBRAudioSendSubpipelineContext* send,
                        NBRNetworkContext* network,
                        const std::vector<vexo::AudioCodec>& codecs);

// Building blocks.
// CNAME, FEC stream mode, SSRCs (when `parse_ssrcs`) and header extensions.
void update_stream_description(NBRNetworkContext* network,
                               const NBRTrackMediaDescription& desc,
                               bool parse_ssrcs);
// Associated payload type -> RTX payload type of the "rtx" codecs; stops at
// the first one without a valid "apt" (0..127), keeping the entries before.
template <typename CodecT>
std::map<uint8_t, uint8_t> build_rtx_payload_map(
    const std::vector<CodecT>& codecs);
// Payload types in codec order with the RED and kvfec ones picked out.
// 1 (nothing changed) for an empty list, else 0.
template <typename CodecT>
int32_t update_payload_types(NBRNetworkContext* network,
                             const std::vector<CodecT>& codecs);
// Keeps the extensions `accept` takes, sorted (encrypted first, then by
// URI), without repeats, and with one bandwidth-estimation extension.
std::vector<vexo::RtpExtension> filter_rtp_extensions(
    const std::vector<vexo::RtpExtension>& extensions,
    bool (*accept)(const std::string& uri));
bool IsAudioRtpExtensionSupported(const std::string& uri);
bool IsVideoRtpExtensionSupported(const std::string& uri);
// The partner of `primary` in the first group of the semantics that has at
// least two SSRCs and starts with `primary`; 0 when there is none.
uint32_t get_fec_fr_ssrc(const vexo::StreamParams& stream, uint32_t primary);
uint32_t get_fid_ssrc(const vexo::StreamParams& stream, uint32_t primary);

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONTEXT_NBR_PARAMETERS_ADAPTORS_H_
