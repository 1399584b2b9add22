// The game server messager of a room, in its least form: it keeps what the
// room tells it and answers whether range audio is on. The range-audio flag
// is read from application threads while the worker queue changes it.
#ifndef FEATURES_GAME_GAME_SERVER_MESSAGER_H_
#define FEATURES_GAME_GAME_SERVER_MESSAGER_H_

#include <atomic>
#include <memory>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"
#include "features/game/game_voice_object.h"

namespace vexo {

class GameServerMessager : public GameVoiceObject {
 public:
  GameServerMessager(const EngineContextRef& engine,
                     std::weak_ptr<void> room,
                     const std::string& room_id);

  bool IsRangeAudioEnabled() const { return range_audio_enabled_.load(); }
  void SetRangeAudioEnabled(bool enabled) {
    range_audio_enabled_.store(enabled);
  }
  const std::string& room_id() const { return room_id_; }

 private:
  EngineContextRef engine_;
  std::weak_ptr<void> room_;
  const std::string room_id_;
  std::atomic<bool> range_audio_enabled_{false};
};

}  // namespace vexo

#endif  // FEATURES_GAME_GAME_SERVER_MESSAGER_H_
