/*
 * The operations of the media engine that the tracks call besides its
 * global context: the SSRC of a track's information record, track
 * messages, subscribe parameters, the audio track of a stream and the A/V
 * sync binding. Kept in one place so that the tracks do not depend on the
 * rest of the engine's interface.
 *
 * Called on the media engine's worker thread. Each reports a missing engine
 * operation through the not-available helper.
 */
#ifndef MEDIA_ENGINE_TRACKS_NBR_TRACK_ENGINE_CALLS_H_
#define MEDIA_ENGINE_TRACKS_NBR_TRACK_ENGINE_CALLS_H_

#include <stdint.h>

#include <string>

#include "media_engine/tracks/nbr_track_params.h"

namespace nbr {

class NBRGlobalContext;
class NBRMediaEngine;
class NBRMessage;

NBRGlobalContext* NBRTrackEngineContext(NBRMediaEngine* engine);
// The SSRC of the engine's information record of (id, kind); 0 without.
uint32_t NBRTrackEngineSsrc(NBRMediaEngine* engine, uint32_t id, int32_t kind);
// The engine's track-message operation (session ids of types 6, 7, 8).
bool NBRTrackEnginePostMessage(NBRMediaEngine* engine, NBRMessage& message);
void NBRTrackEngineUpdateSubscribeParams(NBRMediaEngine* engine,
                                         uint32_t id,
                                         const NBRVideoSubscribeParams& params);
// The id of the audio receive track of `stream_id`; false without one.
bool NBRTrackEngineFindAudioTrack(NBRMediaEngine* engine,
                                  const std::string& stream_id,
                                  uint32_t* id);
bool NBRTrackEngineAvsyncBind(NBRMediaEngine* engine,
                              uint32_t audio_id,
                              uint32_t video_id);

}  // namespace nbr

#endif  // MEDIA_ENGINE_TRACKS_NBR_TRACK_ENGINE_CALLS_H_
