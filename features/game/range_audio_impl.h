// The range audio and spatial audio objects of one room, in their least
// form: they implement the public interfaces the room hands out and keep what
// the room tells them. The gain per user is 100 percent until range audio
// computes one.
#ifndef FEATURES_GAME_RANGE_AUDIO_IMPL_H_
#define FEATURES_GAME_RANGE_AUDIO_IMPL_H_

#include <map>
#include <memory>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"
#include "features/game/game_voice_object.h"
#include "vexortc/vexo_rtc_room.h"

namespace vexo {

class RangeAudioImpl : public vexortc::IRangeAudio, public GameVoiceObject {
 public:
  RangeAudioImpl(const EngineContextRef& engine,
                 std::weak_ptr<void> room,
                 const std::string& room_id);
  ~RangeAudioImpl() override;

  // Percent of the user's playback volume that range audio lets through.
  int32_t GainFor(const std::string& user_id);
  void SetGainForTesting(const std::string& user_id, int32_t gain);

 private:
  EngineContextRef engine_;
  std::weak_ptr<void> room_;
  const std::string room_id_;
  std::map<std::string, int32_t> gains_;
};

class SpatialAudioImpl : public vexortc::ISpatialAudio, public GameVoiceObject {
 public:
  SpatialAudioImpl(const EngineContextRef& engine,
                   std::weak_ptr<void> room,
                   const std::string& room_id);
  ~SpatialAudioImpl() override;

 private:
  EngineContextRef engine_;
  std::weak_ptr<void> room_;
  const std::string room_id_;
};

}  // namespace vexo

#endif  // FEATURES_GAME_RANGE_AUDIO_IMPL_H_
