// The room of the game voice engine: one per joined game room, over the room
// base (room core, room event sender). It adds what game voice needs: the
// other users with their audio subscription state, audio-only subscription
// driven by receive mode, team and the server's range selection, the three
// audio attributes a user announces (microphone, speakerphone, audio send),
// and the wiring of the room's game server messager, range audio and
// spatial audio. Two kinds: GameRtcBasicRoom (type 0, never range audio,
// hears everybody) and GameRtcTeamRoom (type 1, teammates, the others and
// the range selection).
//
// Threads: every operation and event entry runs on the engine's worker
// queue; the room takes no lock for its state. Only the session id is
// guarded (the room base's mutex), because the engine replaces it on the
// application's thread when a token is renewed while worker tasks read it.
#ifndef ROOM_GAME_GAME_RTC_ROOM_H_
#define ROOM_GAME_GAME_RTC_ROOM_H_

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "features/game/game_server_messager.h"
#include "room/facade/room_base.h"
#include "vexortc/vexo_rtc_defines.h"
#include "vexortc/vexo_rtc_room.h"

namespace Json {
class Value;
}

namespace vexo {

class GameServerMessager;
class RangeAudioImpl;
class SpatialAudioImpl;

// Tells a team room whether a user id is a teammate. The game engine
// implements it; the room never owns it. Called on the worker queue.
class TeammateChecker {
 public:
  virtual ~TeammateChecker() = default;
  virtual bool IsTeammate(const std::string& user_id) = 0;
};

// One other user of a game room.
struct GameRoomUserEntry {
  // The user has an audio stream the room may subscribe to.
  bool audio_stream = false;
  // 0 not subscribed, 1 dropped by the range selection, 2 subscribed.
  int32_t state = 0;
  // Playback volume chosen by the application.
  int32_t volume = 100;
};

// The kinds of game callback messages (bus type 0x120001).
enum GameCallbackKind : int32_t {
  kGameCallbackMicrophoneEnabled = 0,
  kGameCallbackAudioSendEnabled = 1,
  kGameCallbackSpeakerphoneEnabled = 2,
  kGameCallbackUserJoined = 3,
};
constexpr int32_t kGameCallbackBusType = 0x120001;

class GameRtcRoom : public RoomBase, public RangeSelectionReceiver {
 public:
  ~GameRtcRoom() override;

  // Joins through the room core; -1 while joined (nothing changes).
  virtual int JoinRoom(const std::string& user_id, const std::string& token);
  // Leaves; the users, the attribute values and the modes stay. 0.
  virtual int LeaveRoom();
  void SetTeammateChecker(TeammateChecker* checker) { checker_ = checker; }
  // Renews the token with the room core. 0.
  virtual int UpdateToken(const std::string& token);
  // Announce the local user's attributes to the others: a request goes out
  // only when the value differs from the last one sent. 0.
  int EnableMicrophone(bool enable);
  int EnableAudioSend(bool enable);
  int EnableSpeakerphone(bool enable);
  // 0 stops publishing audio, any other value publishes it. 0.
  int SetAudioSendMode(int32_t mode);
  // 0 nobody, 1 teammates, 2 everybody (a basic room takes 1 as 2). 0.
  virtual int SetAudioRecvMode(int32_t mode) = 0;
  // Hands the team ids to the messager. 0.
  int SetTeamId(const std::set<std::string>& team_ids);
  int32_t GetAudioRecvMode() const { return recv_mode_; }
  bool IsSpeakerphoneEnabled() const { return speakerphone_value_ != 0; }
  // -1 without range audio, else range audio's result.
  int UpdateReceiveRange(int32_t min, int32_t max);
  // Type 0 and 2 pass, any other becomes 1; -1 without range audio.
  int SetAttenuationModel(int32_t type, float coefficient);
  // -1 with neither range nor spatial audio, else 0.
  int UpdatePosition(int32_t x, int32_t y, int32_t z);
  // -1 without spatial audio, else spatial audio's result.
  int UpdateSelfOrientation(const vexortc::SpatialVector& forward,
                            const vexortc::SpatialVector& right,
                            const vexortc::SpatialVector& up);
  // Mutes (false) or unmutes (true) one remote user. 0.
  int EnableAudioReceive(bool enable, const std::string& user_id);
  // Stores the user's volume and applies it. 0.
  int SetRemoteAudioPlaybackVolume(const std::string& user_id, int32_t volume);
  int SetAudioVolumeIndicationInterval(int32_t interval);
  // 0 basic, 1 team.
  virtual int GetRoomType() const = 0;
  bool HasUser(const std::string& user_id) const;
  bool IsAudioPublished() const { return audio_published_; }
  void SetRoomProfile(int32_t profile) { room_profile_ = profile; }
  std::string GetRoomId() const { return room_id_; }
  std::string GetUserId() const { return user_id_; }
  // Any thread.
  void SetSessionId(const std::string& session_id);
  std::string GetSessionId() const { return session_id(); }
  // The room core's joined flag; false without a core.
  bool IsJoined() const;
  // The audio part of the local publish flags of the main stream (index 0)
  // or the screen stream (index 1): off for mute state 1.
  void MuteLocalAudio(int32_t stream_index, int32_t mute_state);

  // Events, from the engine's tasks.
  void OnUserJoined(const Json::Value& body);
  void OnUserLeave(const std::string& user_id);
  virtual void OnStreamAdd(const vexortc::MediaStreamInfo& stream);
  virtual void OnStreamRemove(const vexortc::MediaStreamInfo& stream);
  void OnJoinRoomAck(const Json::Value& body);
  void OnUserAttributesChanged(const Json::Value& body);
  // RangeSelectionReceiver: the server's factors of the users it names.
  void OnRangeAudioSelection(const vexortc::RangeAudioInfo* infos,
                             int32_t count) override;

  // For tests and diagnostics.
  const std::map<std::string, GameRoomUserEntry>& users() const {
    return users_;
  }
  int32_t room_profile() const { return room_profile_; }
  int32_t audio_send_mode() const { return send_mode_; }
  bool joined() const { return joined_; }
  GameServerMessager* messager() const { return messager_.get(); }
  RangeAudioImpl* range_audio() const { return range_audio_.get(); }
  SpatialAudioImpl* spatial_audio() const { return spatial_audio_.get(); }

 protected:
  GameRtcRoom(const EngineContextRef& engine,
              const std::string& room_id,
              bool enable_range_audio,
              bool enable_spatial_audio,
              bool enable_remote_orient);

  // The common first step of the kinds' stream add.
  void BaseStreamAdd(const vexortc::MediaStreamInfo& stream);
  // Stores the mode and tells the messager when it changed.
  void StoreRecvMode(int32_t mode);
  bool IsTeammate(const std::string& user_id) const;
  bool SamplingOn() const;
  void SubscribeUser(const std::string& user_id);
  void UnsubscribeUser(const std::string& user_id);
  void SubscribeAllUsers();
  void UnsubscribeAllUsers();
  void SubscribeTeammate();
  void SubscribeNonTeammate();
  GameRoomUserEntry* FindUser(const std::string& user_id);

  std::string Key() const;
  void RecordApiCall(const std::string& name, const std::string& params);
  void RecordCallback(const std::string& name, const std::string& text);

  std::string user_id_;
  bool joined_ = false;
  const bool enable_range_audio_;
  const bool enable_spatial_audio_;
  const bool enable_remote_orient_;
  std::map<std::string, GameRoomUserEntry> users_;

 private:
  // Sends one attribute when it changed; `field` selects it.
  int Announce(uint8_t* last, bool enable, int field);
  void ReportAttribute(const std::string& user_id, int kind, int32_t value);
  void PostGameCallback(int32_t kind, const std::string& user_id, bool status);
  void MuteRemoteAudio(const std::string& user_id, int32_t mute_state);
  void ApplyPlaybackVolume(const std::string& user_id,
                           int32_t volume,
                           bool store);

  uint8_t microphone_value_ = 0;
  uint8_t audio_send_value_ = 0;
  uint8_t speakerphone_value_ = 0;
  bool audio_published_ = false;
  int32_t send_mode_ = 0;
  int32_t recv_mode_ = 0;
  TeammateChecker* checker_ = nullptr;
  std::unique_ptr<SpatialAudioImpl> spatial_audio_;
  std::unique_ptr<RangeAudioImpl> range_audio_;
  int32_t room_profile_ = 2;
  std::shared_ptr<GameServerMessager> messager_;
};

class GameRtcBasicRoom : public GameRtcRoom {
 public:
  GameRtcBasicRoom(const EngineContextRef& engine,
                   const std::string& room_id,
                   bool enable_spatial_audio,
                   bool enable_remote_orient);
  int SetAudioRecvMode(int32_t mode) override;
  int GetRoomType() const override { return 0; }
  void OnStreamAdd(const vexortc::MediaStreamInfo& stream) override;
};

class GameRtcTeamRoom : public GameRtcRoom {
 public:
  GameRtcTeamRoom(const EngineContextRef& engine,
                  const std::string& room_id,
                  bool enable_range_audio,
                  bool enable_spatial_audio,
                  bool enable_remote_orient);
  int SetAudioRecvMode(int32_t mode) override;
  int GetRoomType() const override { return 1; }
  void OnStreamAdd(const vexortc::MediaStreamInfo& stream) override;
  void OnStreamRemove(const vexortc::MediaStreamInfo& stream) override;
};

}  // namespace vexo

#endif  // ROOM_GAME_GAME_RTC_ROOM_H_
