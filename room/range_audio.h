// The range-audio object that a room hands out: the public range-audio
// interface over a shared inner core. CreateRangeAudio builds it and hands
// the room a weak reference to the core through the room's registration
// operation.
#ifndef ROOM_RANGE_AUDIO_H_
#define ROOM_RANGE_AUDIO_H_

#include <memory>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"
#include "features/game/range_audio_core.h"
#include "room/alive_gate.h"
#include "vexortc/vexo_rtc_room.h"

namespace vexo {

// The room's side: takes the core of a new range-audio object.
class RangeAudioCoreRegistry {
 public:
  virtual ~RangeAudioCoreRegistry() = default;
  virtual void RegisterRangeAudioCore(std::weak_ptr<RangeAudioCore> core) = 0;
};

class RangeAudio : public vexortc::IRangeAudio, public AliveGate {
 public:
  RangeAudio();
  ~RangeAudio() override;

  const std::shared_ptr<RangeAudioCore>& core() const { return core_; }
  const std::string& room_id() const { return room_id_; }

 private:
  friend RangeAudio* CreateRangeAudio(
      const EngineContextRef& engine,
      std::weak_ptr<RangeAudioCoreRegistry> room,
      const std::string& room_id);

  std::shared_ptr<RangeAudioCore> core_;
  std::shared_ptr<EngineContextRef> engine_;
  std::string room_id_;
};

// The caller owns the result. A room that is already gone gets no
// registration; the object is still made.
RangeAudio* CreateRangeAudio(const EngineContextRef& engine,
                             std::weak_ptr<RangeAudioCoreRegistry> room,
                             const std::string& room_id);

}  // namespace vexo

#endif  // ROOM_RANGE_AUDIO_H_
