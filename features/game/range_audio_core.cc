#include "features/game/range_audio_core.h"

#include <utility>

namespace vexo {

RangeAudioCore::RangeAudioCore(const EngineContextRef& engine,
                               std::weak_ptr<GameVoiceRoom> room,
                               const std::string& room_id)
    : room_(std::move(room)),
      room_id_(room_id),
      app_id_(engine.app_id()),
      engine_(engine) {}

RangeAudioCore::~RangeAudioCore() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    observer_ = nullptr;
    enabled_ = false;
  }
  Invalidate();
}

void RangeAudioCore::Enable(bool enable) {
  if (enable == enabled_)
    return;
  enabled_ = enable;
  if (std::shared_ptr<IGameServerMessager> messager = messager_.lock())
    messager->EnableRangeAudio(enable);
  if (std::shared_ptr<GameVoiceRoom> room = room_.lock())
    room->OnRangeAudioEnabled(enable);
}

void RangeAudioCore::UpdateReceiveRange(const AudioReceiveRange& range) {
  range_set_ = true;
  range_ = range;
  if (std::shared_ptr<IGameServerMessager> messager = messager_.lock())
    messager->UpdateReceiveRange(range);
}

void RangeAudioCore::UpdatePosition(const SpatialPosition& position) {
  if (position_set_ && position.x == position_.x && position.y == position_.y &&
      position.z == position_.z)
    return;
  position_ = position;
  position_set_ = true;
  if (std::shared_ptr<IGameServerMessager> messager = messager_.lock())
    messager->UpdatePosition(position);
}

void RangeAudioCore::RegisterObserver(vexortc::IRangeAudioObserver* observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  observer_ = observer;
  if (std::shared_ptr<IGameServerMessager> messager = messager_.lock())
    messager->RegisterRangeAudioObserver(observer);
}

void RangeAudioCore::SetAttenuationModel(int32_t type, float coefficient) {
  // A NaN coefficient never compares equal and is always forwarded.
  if (type == attenuation_type_ && coefficient == attenuation_coefficient_)
    return;
  attenuation_type_ = type;
  attenuation_coefficient_ = coefficient;
  if (std::shared_ptr<IGameServerMessager> messager = messager_.lock())
    messager->SetAttenuationModel(type, coefficient);
}

void RangeAudioCore::SetRoomIdentity(const std::string& user_id,
                                     const std::string& session_id,
                                     const std::string& business_id) {
  user_id_ = user_id;
  session_id_ = session_id;
  business_id_ = business_id;
  identity_set_ = true;
}

void RangeAudioCore::Reset() {
  identity_set_ = false;
  range_ = AudioReceiveRange();
  range_set_ = false;
  position_ = SpatialPosition();
  position_set_ = false;
  user_id_.clear();
  session_id_.clear();
  business_id_.clear();
  factors_.clear();
}

void RangeAudioCore::SetMessager(std::weak_ptr<IGameServerMessager> messager) {
  messager_ = std::move(messager);
}

int32_t RangeAudioCore::GetUserFactor(const std::string& user_id) {
  auto it = factors_.find(user_id);
  return it == factors_.end() ? 0 : it->second;
}

void RangeAudioCore::AddUser(const std::string& user_id) {
  if (!user_id.empty())
    factors_[user_id] = 0;
}

void RangeAudioCore::RemoveUser(const std::string& user_id) {
  factors_.erase(user_id);
}

void RangeAudioCore::SetUserFactor(const std::string& user_id, int32_t factor) {
  factors_[user_id] = factor;
}

}  // namespace vexo
