/*
 * Parameter adaptors between the tracks' parameter records and media
 * descriptions and the per-pipeline records of the global context: what
 * the RTP senders and receivers read back (encodings, header extensions)
 * and what a remote description sets (negotiated header extensions and
 * codecs).
 *
 * Run on the media engine's worker thread, like the tracks that call them.
 * Results: 0 success, 1 when the track's records are missing.
 */
#ifndef MEDIA_ENGINE_NBR_PARAMETER_ADAPTORS_H_
#define MEDIA_ENGINE_NBR_PARAMETER_ADAPTORS_H_

#include <stdint.h>

#include "media_engine/nbr_track_params.h"

namespace nbr {

class NBRGlobalContext;

int32_t GetAudioSendParameters(NBRGlobalContext* context,
                               uint32_t id,
                               AudioSendTrackParams& params);
int32_t SetAudioSendParameters(NBRGlobalContext* context,
                               uint32_t id,
                               AudioSendTrackParams& params);
int32_t GetAudioReceiveParameters(NBRGlobalContext* context,
                                  uint32_t id,
                                  AudioReceiveTrackParams& params);
int32_t SetAudioReceiveParameters(NBRGlobalContext* context,
                                  uint32_t id,
                                  AudioReceiveTrackParams& params);
int32_t GetVideoSendParameters(NBRGlobalContext* context,
                               uint32_t id,
                               VideoSendTrackParams& params);
int32_t SetVideoSendParameters(NBRGlobalContext* context,
                               uint32_t id,
                               VideoSendTrackParams& params);
int32_t GetVideoReceiveParameters(NBRGlobalContext* context,
                                  uint32_t id,
                                  VideoReceiveTrackParams& params);
int32_t SetVideoReceiveParameters(NBRGlobalContext* context,
                                  uint32_t id,
                                  VideoReceiveTrackParams& params);

int32_t ApplyAudioSendRemoteDescription(NBRGlobalContext* context,
                                        uint32_t id,
                                        const NBRTrackMediaDescription& desc);
int32_t ApplyAudioReceiveRemoteDescription(
    NBRGlobalContext* context,
    uint32_t id,
    const NBRTrackMediaDescription& desc);
int32_t ApplyVideoSendRemoteDescription(NBRGlobalContext* context,
                                        uint32_t id,
                                        const NBRTrackMediaDescription& desc);
int32_t ApplyVideoReceiveRemoteDescription(
    NBRGlobalContext* context,
    uint32_t id,
    const NBRTrackMediaDescription& desc);

}  // namespace nbr

#endif  // MEDIA_ENGINE_NBR_PARAMETER_ADAPTORS_H_
