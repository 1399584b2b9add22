#include "media_engine/tracks/nbr_track_engine_calls.h"

#include "media_engine/engine/nbr_media_engine.h"
#include "media_engine/framework/nbr_message.h"

namespace nbr {

NBRGlobalContext* NBRTrackEngineContext(NBRMediaEngine* engine) {
  return engine ? engine->global_context() : nullptr;
}

uint32_t NBRTrackEngineSsrc(NBRMediaEngine* engine, uint32_t id, int32_t kind) {
  const NBRTrackInfo* info = engine ? engine->FindTrackInfo(id, kind) : nullptr;
  return info ? info->ssrc : 0;
}

bool NBRTrackEnginePostMessage(NBRMediaEngine* engine, NBRMessage& message) {
  return engine && engine->post_track_message(message);
}

void NBRTrackEngineUpdateSubscribeParams(
    NBRMediaEngine* engine,
    uint32_t id,
    const NBRVideoSubscribeParams& params) {
  if (engine)
    engine->update_subscribe_params(id, params.text);
}

bool NBRTrackEngineFindAudioTrack(NBRMediaEngine* engine,
                                  const std::string& stream_id,
                                  uint32_t* id) {
  const NBRTrackInfo* info =
      engine ? engine->FindTrackInfoByStreamId(stream_id, kNBRAudioReceiveTrack)
             : nullptr;
  if (!info)
    return false;
  *id = info->id;
  return true;
}

bool NBRTrackEngineAvsyncBind(NBRMediaEngine* engine,
                              uint32_t audio_id,
                              uint32_t video_id) {
  return engine && engine->AvsyncBind(audio_id, video_id);
}

}  // namespace nbr
