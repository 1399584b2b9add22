#include "features/game/range_audio_core.h"

#include <utility>

namespace vexo {

RangeAudioCore::RangeAudioCore(const EngineContextRef& engine,
                               std::weak_ptr<void> room,
                               const std::string& room_id)
    : engine_(engine), room_(std::move(room)), room_id_(room_id) {}

RangeAudioCore::~RangeAudioCore() = default;

}  // namespace vexo
