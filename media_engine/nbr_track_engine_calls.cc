#include "media_engine/nbr_track_engine_calls.h"

#include "base/engine/not_available.h"
#include "media_engine/nbr_media_engine.h"
#include "media_engine/nbr_message.h"

namespace nbr {

NBRGlobalContext* NBRTrackEngineContext(NBRMediaEngine* engine) {
  return engine ? engine->global_context() : nullptr;
}

uint32_t NBRTrackEngineSsrc(NBRMediaEngine*, uint32_t, int32_t) {
  return vexo::NotAvailable<uint32_t>("NBRMediaEngine", "FindTrackInfo");
}

bool NBRTrackEnginePostMessage(NBRMediaEngine*, NBRMessage&) {
  return vexo::NotAvailable<bool>("NBRMediaEngine", "post_track_message");
}

void NBRTrackEngineUpdateSubscribeParams(NBRMediaEngine*,
                                         uint32_t,
                                         const NBRVideoSubscribeParams&) {
  vexo::NotAvailableVoid("NBRMediaEngine", "update_subscribe_params");
}

bool NBRTrackEngineFindAudioTrack(NBRMediaEngine*,
                                  const std::string&,
                                  uint32_t*) {
  return vexo::NotAvailable<bool>("NBRMediaEngine", "FindTrackInfoByStreamId");
}

bool NBRTrackEngineAvsyncBind(NBRMediaEngine*, uint32_t, uint32_t) {
  return vexo::NotAvailable<bool>("NBRMediaEngine", "AvsyncBind");
}

}  // namespace nbr
