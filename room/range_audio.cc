#include "room/range_audio.h"

#include <utility>

namespace vexo {

RangeAudio::RangeAudio() = default;

RangeAudio::~RangeAudio() {
  Invalidate();
}

RangeAudio* CreateRangeAudio(const EngineContextRef& engine,
                             std::weak_ptr<RangeAudioCoreRegistry> room,
                             const std::string& room_id) {
  auto* range_audio = new RangeAudio();
  range_audio->engine_ = std::make_shared<EngineContextRef>(engine);
  range_audio->room_id_ = room_id;
  std::weak_ptr<void> owner = room;
  range_audio->core_ =
      std::make_shared<RangeAudioCore>(engine, std::move(owner), room_id);
  if (std::shared_ptr<RangeAudioCoreRegistry> registry = room.lock())
    registry->RegisterRangeAudioCore(range_audio->core_);
  return range_audio;
}

}  // namespace vexo
