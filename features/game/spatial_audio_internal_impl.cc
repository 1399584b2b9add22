#include "features/game/spatial_audio_internal_impl.h"

#include <json/json.h>

#include <utility>

#include "base/engine/bus_param.h"
#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "stats/traces/callback_names.h"

namespace vexo {
namespace spatial_audio_internal_impl {

constexpr int32_t kEngineCallbackBusType = 0x10002;
constexpr int32_t kForwardedPushBusType = 0x20004;
constexpr int32_t kOnSpatialAudioInfoChangedId = 103;

std::string TextAt(const BusMessage& message, size_t index) {
  const auto& params = message.params();
  if (index >= params.size() || !params[index].second ||
      !params[index].second->text)
    return std::string();
  return *params[index].second->text;
}

std::shared_ptr<BusParam> Text(const std::string& text) {
  return std::make_shared<BusParam>(std::make_shared<std::string>(text),
                                    std::make_shared<std::string>(text));
}

}  // namespace spatial_audio_internal_impl

namespace sac = spatial_audio_internal_impl;

SpatialAudioCore::SpatialAudioCore(const EngineContextRef& engine,
                                   std::weak_ptr<GameVoiceRoom> room,
                                   const std::string& room_id)
    : room_(std::move(room)),
      room_id_(room_id),
      app_id_(engine.app_id()),
      engine_(engine) {
  // Every spatial audio core of the engine takes every push; each applies
  // it to the users of its own table.
  MessageBus::SubscribeAnonymous(
      sac::kForwardedPushBusType,
      Wrap([this](const BusMessage& message) { OnBusPush(message); }), engine_);
}

SpatialAudioCore::~SpatialAudioCore() {
  Invalidate();
}

void SpatialAudioCore::Enable(bool enable) {
  enabled_ = enable;
  if (std::shared_ptr<IGameServerMessager> messager = messager_.lock())
    messager->EnableSpatialAudio(enable);
}

void SpatialAudioCore::UpdatePosition(const SpatialPosition& position) {
  if (position_set_ && position.x == position_.x && position.y == position_.y &&
      position.z == position_.z)
    return;
  position_ = position;
  position_set_ = true;
  if (std::shared_ptr<IGameServerMessager> messager = messager_.lock())
    messager->UpdatePosition(position);
  CalculateRemoteDirection();
}

void SpatialAudioCore::UpdateSelfOrientation(
    const SpatialOrientation& orientation) {
  orientation_ = orientation;
  if (std::shared_ptr<IGameServerMessager> messager = messager_.lock())
    messager->UpdateSelfOrientation(orientation);
  CalculateRemoteDirection();
}

void SpatialAudioCore::DisableRemoteOrientation() {
  if (std::shared_ptr<IGameServerMessager> messager = messager_.lock())
    messager->DisableRemoteOrientation();
}

void SpatialAudioCore::SetRoomIdentity(const std::string& user_id,
                                       const std::string& session_id,
                                       const std::string& business_id) {
  user_id_ = user_id;
  session_id_ = session_id;
  business_id_ = business_id;
  identity_set_ = true;
}

void SpatialAudioCore::Reset() {
  identity_set_ = false;
  position_set_ = false;
  position_ = SpatialPosition();
  user_id_.clear();
  session_id_.clear();
  business_id_.clear();
  users_.clear();
}

void SpatialAudioCore::SetMessager(
    std::weak_ptr<IGameServerMessager> messager) {
  messager_ = std::move(messager);
}

void SpatialAudioCore::AddUser(const std::string& user_id) {
  if (user_id.empty() || users_.count(user_id))
    return;
  SpatialUserEntry entry;
  entry.has_remote_orientation = true;
  users_[user_id] = entry;
}

void SpatialAudioCore::RemoveUser(const std::string& user_id) {
  users_.erase(user_id);
}

const SpatialUserEntry* SpatialAudioCore::FindUser(
    const std::string& user_id) const {
  auto it = users_.find(user_id);
  return it == users_.end() ? nullptr : &it->second;
}

int32_t SpatialAudioCore::CalculateRemoteDirection() {
  std::shared_ptr<GameVoiceRoom> room = room_.lock();
  return vexo::CalculateRemoteDirection(&users_, position_, orientation_,
                                        room.get());
}

void SpatialAudioCore::OnBusPush(const BusMessage& message) {
  if (sac::TextAt(message, 0) != "gameServerMessage")
    return;
  std::shared_ptr<TaskQueue> worker = engine_.GetWorkerQueue().lock();
  if (!worker)
    return;
  worker->PostTask(VEXO_FROM_HERE, Wrap([this, text = sac::TextAt(message, 1)] {
                     Json::Value root;
                     if (!Json::Reader().parse(text, root, true))
                       return;
                     OnSpatialAudioInfoChanged(ReadSpatialPositionPush(root));
                   }));
}

void SpatialAudioCore::OnSpatialAudioInfoChanged(
    const std::vector<SpatialAudioUserInfo>& list) {
  BusMessage(sac::kEngineCallbackBusType, VEXO_FROM_HERE)
      .AddParam(
          "callback_name",
          std::make_shared<BusParam>(
              std::make_shared<int32_t>(sac::kOnSpatialAudioInfoChangedId),
              std::make_shared<std::string>(
                  CallbackIdName(sac::kOnSpatialAudioInfoChangedId))))
      .AddParam("spatial_audio_info", sac::Text(SpatialAudioInfoText(list)))
      .Post(engine_);
  if (!enabled_)
    return;
  for (const SpatialAudioUserInfo& info : list) {
    auto found = users_.find(info.user_id);
    if (found == users_.end())
      continue;
    SpatialUserEntry& entry = found->second;
    if (entry.position.x == info.x && entry.position.y == info.y &&
        entry.position.z == info.z && entry.factor == info.factor &&
        entry.u == info.u && entry.v == info.v && entry.w == info.w)
      continue;
    entry.factor = info.factor;
    entry.position = SpatialPosition{info.x, info.y, info.z};
    entry.has_remote_orientation = info.has_remote_orientation;
    entry.u = info.u;
    entry.v = info.v;
    entry.w = info.w;
    if (entry.factor == 0)
      continue;
    if (CalculateDirection(info.user_id, position_, orientation_, &entry) != 0)
      continue;
    EngineLogMessage(kEngineLogVerbose, VEXO_FROM_HERE,
                     "OnSpatialAudioInfoChanged", "SpatialAudio")
        << "func: SetRemoteAudioDirection, uid: " << info.user_id
        << ", direction: [" << entry.direction.distance << ", "
        << entry.direction.azimuth << ", " << entry.direction.polar << "]";
    if (std::shared_ptr<GameVoiceRoom> room = room_.lock())
      room->SetRemoteAudioDirection(info.user_id.c_str(), entry.direction);
  }
}

}  // namespace vexo
