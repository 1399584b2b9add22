#include "features/game/range_audio_impl.h"

#include <utility>

namespace vexo {

RangeAudioImpl::RangeAudioImpl(const EngineContextRef& engine,
                               std::weak_ptr<void> room,
                               const std::string& room_id)
    : engine_(engine), room_(std::move(room)), room_id_(room_id) {}

RangeAudioImpl::~RangeAudioImpl() = default;

void RangeAudioImpl::Enable(bool enable) {
  std::lock_guard<std::mutex> lock(mutex_);
  enabled_ = enable;
}

bool RangeAudioImpl::IsEnabled() {
  std::lock_guard<std::mutex> lock(mutex_);
  return enabled_;
}

void RangeAudioImpl::AddUser(const std::string& user_id) {
  if (user_id.empty())
    return;
  std::lock_guard<std::mutex> lock(mutex_);
  factors_[user_id] = 0;
}

void RangeAudioImpl::RemoveUser(const std::string& user_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  factors_.erase(user_id);
}

int32_t RangeAudioImpl::GetUserFactor(const std::string& user_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = factors_.find(user_id);
  return it == factors_.end() ? 0 : it->second;
}

void RangeAudioImpl::SetUserFactor(const std::string& user_id, int32_t factor) {
  std::lock_guard<std::mutex> lock(mutex_);
  factors_[user_id] = factor;
}

SpatialAudioImpl::SpatialAudioImpl(const EngineContextRef& engine,
                                   std::weak_ptr<void> room,
                                   const std::string& room_id)
    : engine_(engine), room_(std::move(room)), room_id_(room_id) {}

SpatialAudioImpl::~SpatialAudioImpl() = default;

}  // namespace vexo
