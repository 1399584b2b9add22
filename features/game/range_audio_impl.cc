#include "features/game/range_audio_impl.h"

#include <utility>

namespace vexo {

RangeAudioImpl::RangeAudioImpl(const EngineContextRef& engine,
                               std::weak_ptr<void> room,
                               const std::string& room_id)
    : engine_(engine), room_(std::move(room)), room_id_(room_id) {}

RangeAudioImpl::~RangeAudioImpl() = default;

int32_t RangeAudioImpl::GainFor(const std::string& user_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = gains_.find(user_id);
  return it == gains_.end() ? 100 : it->second;
}

void RangeAudioImpl::SetGainForTesting(const std::string& user_id,
                                       int32_t gain) {
  std::lock_guard<std::mutex> lock(mutex_);
  gains_[user_id] = gain;
}

SpatialAudioImpl::SpatialAudioImpl(const EngineContextRef& engine,
                                   std::weak_ptr<void> room,
                                   const std::string& room_id)
    : engine_(engine), room_(std::move(room)), room_id_(room_id) {}

SpatialAudioImpl::~SpatialAudioImpl() = default;

}  // namespace vexo
