// The inner range-audio object of one room, in its least form: built from
// the engine, the owning room and the room id, and shared by the range-audio
// object that the room hands out.
#ifndef FEATURES_GAME_RANGE_AUDIO_CORE_H_
#define FEATURES_GAME_RANGE_AUDIO_CORE_H_

#include <memory>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

class RangeAudioCore {
 public:
  RangeAudioCore(const EngineContextRef& engine,
                 std::weak_ptr<void> room,
                 const std::string& room_id);
  ~RangeAudioCore();

  const std::string& room_id() const { return room_id_; }
  std::shared_ptr<void> room() const { return room_.lock(); }
  int64_t engine_id() const { return engine_.engine_id(); }

 private:
  EngineContextRef engine_;
  std::weak_ptr<void> room_;
  const std::string room_id_;
};

}  // namespace vexo

#endif  // FEATURES_GAME_RANGE_AUDIO_CORE_H_
