// The spatial audio state of one room, on the engine's worker queue: the
// switch, the listener's position and orientation, and the remote users with
// their reported positions, orientations and computed directions. Each
// setting is forwarded to the game server messager; each change of the
// listener, and each position push of the server, recomputes directions,
// which go to the room core for that user's audio.
#ifndef FEATURES_GAME_SPATIAL_AUDIO_INTERNAL_IMPL_H_
#define FEATURES_GAME_SPATIAL_AUDIO_INTERNAL_IMPL_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/lifetime_guard.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "features/game/game_server_messager.h"
#include "features/game/game_voice_room.h"
#include "features/game/spatial_direction.h"
#include "features/game/spatial_position_push.h"

namespace vexo {

class BusMessage;

class SpatialAudioCore : public LifetimeGuard {
 public:
  // Subscribes to the server's pushes (bus type 0x20004).
  SpatialAudioCore(const EngineContextRef& engine,
                   std::weak_ptr<GameVoiceRoom> room,
                   const std::string& room_id);
  ~SpatialAudioCore() override;

  // Stored also when unchanged, and forwarded.
  virtual void Enable(bool enable);
  // A repeated equal position is neither forwarded nor recomputed.
  virtual void UpdatePosition(const SpatialPosition& position);
  // Stored unchecked, forwarded and recomputed every time.
  virtual void UpdateSelfOrientation(const SpatialOrientation& orientation);
  virtual void DisableRemoteOrientation();
  virtual void SetRoomIdentity(const std::string& user_id,
                               const std::string& session_id,
                               const std::string& business_id);
  // Forgets the position and the users; the switch and orientation stay.
  virtual void Reset();
  virtual void SetInRoom(bool in_room) { in_room_ = in_room; }
  virtual void SetMessager(std::weak_ptr<IGameServerMessager> messager);
  // An empty id is ignored; a known user keeps its entry.
  virtual void AddUser(const std::string& user_id);
  virtual void RemoveUser(const std::string& user_id);

  // Posts "OnSpatialAudioInfoChanged" with the whole list; with spatial
  // audio on, stores what changed for known users and passes their new
  // directions to the room core.
  void OnSpatialAudioInfoChanged(const std::vector<SpatialAudioUserInfo>& list);
  // Recomputes every user with a factor; -1 when the room core is gone.
  int32_t CalculateRemoteDirection();

  bool enabled() const { return enabled_; }
  // The user's entry, or null.
  const SpatialUserEntry* FindUser(const std::string& user_id) const;

 private:
  void OnBusPush(const BusMessage& message);

  std::weak_ptr<GameVoiceRoom> room_;
  const std::string room_id_;
  std::string app_id_;
  std::string user_id_;
  std::string session_id_;
  std::string business_id_;
  bool identity_set_ = false;
  bool in_room_ = false;
  std::map<std::string, SpatialUserEntry> users_;
  bool enabled_ = false;
  bool position_set_ = false;
  SpatialPosition position_;
  SpatialOrientation orientation_;
  EngineContextRef engine_;
  std::weak_ptr<IGameServerMessager> messager_;
};

}  // namespace vexo

#endif  // FEATURES_GAME_SPATIAL_AUDIO_INTERNAL_IMPL_H_
