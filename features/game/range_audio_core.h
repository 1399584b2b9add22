// The range audio state of one room, on the engine's worker queue: the
// switch, the receive range and position, the attenuation model and the
// observer, each forwarded to the game server messager as it changes, and
// the factor the server last gave each remote user, which the room core
// reads when it computes playback volumes. Built by the range audio facade
// (range_audio_impl.h), reached by the room core through a weak reference.
#ifndef FEATURES_GAME_RANGE_AUDIO_CORE_H_
#define FEATURES_GAME_RANGE_AUDIO_CORE_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "base/engine/lifetime_guard.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "features/game/game_server_messager.h"
#include "features/game/game_voice_room.h"

namespace vexo {

class RangeAudioCore : public LifetimeGuard {
 public:
  RangeAudioCore(const EngineContextRef& engine,
                 std::weak_ptr<GameVoiceRoom> room,
                 const std::string& room_id);
  ~RangeAudioCore() override;

  // Unchanged: nothing. Else the messager, then the room core, learn of it.
  virtual void Enable(bool enable);
  virtual bool IsEnabled() { return enabled_; }
  // Stored (also when equal) and forwarded.
  virtual void UpdateReceiveRange(const AudioReceiveRange& range);
  // A repeated equal position is not forwarded; the first always is.
  virtual void UpdatePosition(const SpatialPosition& position);
  virtual void RegisterObserver(vexortc::IRangeAudioObserver* observer);
  // Forwarded unless type and coefficient compare equal to the stored ones.
  virtual void SetAttenuationModel(int32_t type, float coefficient);
  virtual void SetRoomIdentity(const std::string& user_id,
                               const std::string& session_id,
                               const std::string& business_id);
  // Forgets the per-join state; the switch, the model and the observer stay.
  virtual void Reset();
  virtual void SetInRoom(bool in_room) { in_room_ = in_room; }
  virtual void SetMessager(std::weak_ptr<IGameServerMessager> messager);
  // 0 for a user not in the table.
  virtual int32_t GetUserFactor(const std::string& user_id);
  // An empty id is ignored; a known user's factor goes back to 0.
  virtual void AddUser(const std::string& user_id);
  virtual void RemoveUser(const std::string& user_id);
  // The factor the game server last gave the user.
  void SetUserFactor(const std::string& user_id, int32_t factor);

  const std::string& room_id() const { return room_id_; }
  std::shared_ptr<GameVoiceRoom> room() const { return room_.lock(); }
  bool in_room() const { return in_room_; }
  bool identity_set() const { return identity_set_; }
  bool range_set() const { return range_set_; }
  AudioReceiveRange receive_range() const { return range_; }
  bool position_set() const { return position_set_; }

 private:
  std::weak_ptr<GameVoiceRoom> room_;
  const std::string room_id_;
  std::string app_id_;
  std::string user_id_;
  std::string session_id_;
  std::string business_id_;
  bool identity_set_ = false;
  std::unordered_map<std::string, int32_t> factors_;
  bool enabled_ = false;
  AudioReceiveRange range_;
  bool range_set_ = false;
  SpatialPosition position_;
  bool position_set_ = false;
  int32_t attenuation_type_ = 1;
  float attenuation_coefficient_ = 1.0f;
  std::mutex mutex_;
  vexortc::IRangeAudioObserver* observer_ = nullptr;
  bool in_room_ = false;
  EngineContextRef engine_;
  std::weak_ptr<IGameServerMessager> messager_;
};

}  // namespace vexo

#endif  // FEATURES_GAME_RANGE_AUDIO_CORE_H_
