// The room core's face for the game voice objects of its room: the range and
// spatial audio cores register with it, range audio tells it when it is
// switched, and spatial audio hands it the direction of each remote speaker.
// The room layer implements it (RTCRoom); all calls run on the engine's
// worker queue.
#ifndef FEATURES_GAME_GAME_VOICE_ROOM_H_
#define FEATURES_GAME_GAME_VOICE_ROOM_H_

#include <memory>

#include "features/game/spatial_direction.h"

namespace vexo {

class RangeAudioCore;
class SpatialAudioCore;

class GameVoiceRoom {
 public:
  virtual ~GameVoiceRoom() = default;
  // Replaces the room's range audio core; the room then gives it its in-room
  // flag, its identity, its users and the game server messager.
  virtual void SetRangeAudio(std::weak_ptr<RangeAudioCore> core) = 0;
  // Re-applies (on) or lifts (off) the range factors of the room's users.
  virtual void OnRangeAudioEnabled(bool enable) = 0;
  // The same for the spatial audio core.
  virtual void SetSpatialAudio(std::weak_ptr<SpatialAudioCore> core) = 0;
  // Hands `direction` to the audio of every remote stream of `user_id` (a
  // NUL-terminated text; null is ignored).
  virtual void SetRemoteAudioDirection(const char* user_id,
                                       RemoteAudioDirection direction) = 0;
};

}  // namespace vexo

#endif  // FEATURES_GAME_GAME_VOICE_ROOM_H_
