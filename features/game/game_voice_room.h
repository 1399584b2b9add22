// The room core's face for the game voice objects of its room: the range
// audio core registers with it and tells it when range audio is switched.
// The room layer implements it; all calls run on the engine's worker queue.
#ifndef FEATURES_GAME_GAME_VOICE_ROOM_H_
#define FEATURES_GAME_GAME_VOICE_ROOM_H_

#include <memory>

namespace vexo {

class RangeAudioCore;

class GameVoiceRoom {
 public:
  virtual ~GameVoiceRoom() = default;
  // Replaces the room's range audio core; the room then gives it its in-room
  // flag, its identity, its users and the game server messager.
  virtual void SetRangeAudio(std::weak_ptr<RangeAudioCore> core) = 0;
  // Re-applies (on) or lifts (off) the range factors of the room's users.
  virtual void OnRangeAudioEnabled(bool enable) = 0;
};

}  // namespace vexo

#endif  // FEATURES_GAME_GAME_VOICE_ROOM_H_
