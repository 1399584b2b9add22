// What a room's game server messager offers: the local user's game voice
// state (range and spatial audio switches, teams, receive range, position,
// orientation, send and receive modes, attenuation model) that it sends to
// the media server, and the room events it follows. The room layer
// implements it (room/game/game_server_messager.h); the range and spatial audio
// objects here use it. Everything but the two observer setters and
// IsRangeAudioEnabled runs on the engine's worker queue.
#ifndef FEATURES_GAME_GAME_SERVER_MESSAGER_H_
#define FEATURES_GAME_GAME_SERVER_MESSAGER_H_

#include <atomic>
#include <cstdint>
#include <set>
#include <string>

#include "features/game/spatial_direction.h"
#include "vexortc/vexo_rtc_defines.h"
#include "vexortc/vexo_rtc_room.h"

namespace vexo {

using AudioReceiveRange = vexortc::AudioReceiveRange;

// The game room's face for the range audio factors of each server report.
class RangeSelectionReceiver {
 public:
  virtual ~RangeSelectionReceiver() = default;
  virtual void OnRangeAudioSelection(const vexortc::RangeAudioInfo* infos,
                                     int32_t count) = 0;
};

class IGameServerMessager {
 public:
  virtual ~IGameServerMessager() = default;

  // Speech-level sampling ("l" of the position reports); once on it stays on.
  virtual void EnableLevelSampling(bool enable) = 0;
  virtual bool IsLevelSamplingEnabled() = 0;
  virtual void EnableRangeAudio(bool enable) = 0;
  virtual void EnableSpatialAudio(bool enable) = 0;
  virtual void SetSessionId(const std::string& session_id) = 0;
  virtual void SetTeamId(const std::set<std::string>& team_ids) = 0;
  virtual int32_t UpdateReceiveRange(const AudioReceiveRange& range) = 0;
  virtual int32_t UpdatePosition(const SpatialPosition& position) = 0;
  // Sent with the next position report.
  virtual int32_t UpdateSelfOrientation(
      const SpatialOrientation& orientation) = 0;
  virtual void DisableRemoteOrientation() = 0;
  virtual void SetAudioSendMode(int32_t mode) = 0;
  virtual void SetAudioRecvMode(int32_t mode) = 0;
  virtual int32_t SetAttenuationModel(int32_t type, float coefficient) = 0;
  virtual void SetRoomProfile(int32_t profile) = 0;
  // Any thread; null clears. The pointers stay owned by their callers.
  virtual void RegisterRangeAudioObserver(
      vexortc::IRangeAudioObserver* observer) = 0;
  virtual void SetRangeSelectionReceiver(RangeSelectionReceiver* receiver) = 0;
  // The room core's events.
  virtual void OnJoinRoom(const std::string& user_id,
                          const std::string& session_id,
                          const std::string& business_id) = 0;
  virtual void OnLeaveRoom() = 0;
  virtual void SetCanSendSignaling(bool can_send) = 0;
  virtual void OnJoinRoomResult(const std::string& text, int32_t error) = 0;
  virtual void OnUserJoined(const vexortc::UserInfo& user) = 0;
  virtual void OnUserLeave(const std::string& user_id, int32_t reason) = 0;

  // Whether range audio is switched on; any thread.
  bool IsRangeAudioEnabled() const { return range_audio_flag_.load(); }

 protected:
  std::atomic<bool> range_audio_flag_{false};
};

}  // namespace vexo

#endif  // FEATURES_GAME_GAME_SERVER_MESSAGER_H_
