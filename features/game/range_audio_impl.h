// The range audio and spatial audio objects of one room, in their least
// form: they implement the public interfaces the room hands out and keep what
// the room tells them. Range audio keeps its enabled flag and a factor per
// user (the percentage of the user's playback volume it lets through).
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

  // Switches range audio; the room asks IsEnabled before it gates
  // subscriptions and playback volumes by range.
  void Enable(bool enable);
  bool IsEnabled();
  // A user enters the factor table with 0 (out of range) until the game
  // server reports a factor; 0 also for a user not in the table.
  void AddUser(const std::string& user_id);
  void RemoveUser(const std::string& user_id);
  int32_t GetUserFactor(const std::string& user_id);
  // The factor the game server last gave the user.
  void SetUserFactor(const std::string& user_id, int32_t factor);

 private:
  EngineContextRef engine_;
  std::weak_ptr<void> room_;
  const std::string room_id_;
  bool enabled_ = false;
  std::map<std::string, int32_t> factors_;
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
