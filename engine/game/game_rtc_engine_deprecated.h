// The older game engine behind createGameRtcEngine: the multi-room engine
// with game voice on top. One room at a time, a game mode, a team, an audio
// send and receive mode, a receive range and the local position; the engine
// tells the server about them with "updateUserAttributes" and "gameMessage"
// requests and the room layer with a room game message. All game state lives
// under one recursive lock. In game mode the engine subscribes the other
// users' audio itself, from their teams and modes and the range list the
// server pushes; it learns of them from the room's callback records, three
// pushed events and the join acknowledgement, each handled as a task on
// "rtc_callback_queue".
#ifndef ENGINE_GAME_GAME_RTC_ENGINE_DEPRECATED_H_
#define ENGINE_GAME_GAME_RTC_ENGINE_DEPRECATED_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/facade/vexo_rtc_engine.h"

namespace Json {
class Value;
}

namespace vexo {

class BusMessage;
struct PositionChangedEntry;
struct MediaStreamInfoRecord;

// One other user of the room as the game rules see it.
struct GameUserRecord {
  std::string user_id;
  // The id under which the user's audio is subscribed; empty while the user
  // has no known stream.
  std::string stream_id;
  std::string team_id;
  // 0 not subscribed, 1 admitted by range without a stream yet, 2 audio
  // subscribed.
  int32_t subscription_state = 0;
  int32_t audio_send_mode = 0;
  int32_t audio_recv_mode = 0;
};

class GameRtcEngineDeprecated : public VexoRtcEngine {
 public:
  GameRtcEngineDeprecated(const std::string& app_id,
                          const std::shared_ptr<EngineContextRef>& engine);
  ~GameRtcEngineDeprecated() override;

  // EngineLifecycle.
  void Startup() override;
  void Shutdown() override;

  // IRtcEngine.
  int joinRoom(const char* token,
               const char* room_id,
               const vexortc::UserInfo& user_info,
               vexortc::RoomProfileType profile) override;
  int joinRoom(const char* token,
               const char* room_id,
               const vexortc::UserInfo& user_info,
               const vexortc::RoomConfig& config) override;
  void leaveRoom() override;
  void setRemoteAudioPlaybackVolume(const char* user_id, int volume) override;

  // The game operations: 0 accepted, negative refused (nothing changes).
  // Mode 0 normal, 1 game; accepted only while not joined.
  int32_t SetRtcMode(int32_t mode);
  // Game mode only. 0 sends no audio, 1 teammates, 2 teammates and others.
  int32_t SetAudioSendMode(int32_t mode);
  // Game mode only. 0 none, 1 teammates, 2 teammates and others by range.
  int32_t SetAudioRecvMode(int32_t mode);
  // Game mode and not joined; -1 outside game mode, -2 while joined.
  int32_t SetTeamId(const char* team_id);
  // Game mode with range audio on, max > 0 and max >= min.
  int32_t UpdateAudioRecvRange(int32_t min, int32_t max);
  // Game mode with range audio on.
  int32_t UpdateSelfPosition(int32_t x, int32_t y, int32_t z);
  // Game mode only; takes effect at the next range or position update.
  int32_t EnableRangeAudio(bool enable);

  // For tests and diagnostics.
  struct GameState {
    int32_t rtc_mode = 0;
    std::string local_user_id;
    std::string team_id;
    int32_t audio_send_mode = 0;
    int32_t audio_recv_mode = 0;
    bool joined = false;
    bool range_audio_enabled = true;
    std::string session_id;
    std::string room_id;
    bool join_acknowledged = false;
    bool position_set = false;
    bool receive_range_set = false;
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    int32_t range_min = 0;
    int32_t range_max = 0;
    size_t user_count = 0;
  };
  GameState game_state();
  std::map<std::string, int32_t> playback_volumes();
  std::vector<GameUserRecord> users();
  // Sees every subscribe ("subscribe <stream>"), unsubscribe ("unsubscribe
  // <stream> <is screen>") and range volume ("volume <user> <volume>") the
  // game rules hand the facade, under the state lock.
  void SetFacadeCallObserverForTesting(
      std::function<void(const std::string&)> observer);

 private:
  // Bus hand-off: copies the message into a task on "rtc_callback_queue".
  void SubscribeBus(int32_t type,
                    const char* name,
                    void (GameRtcEngineDeprecated::*task)(const BusMessage&));
  void PostGuardedTask(std::function<void()> task);
  void OnUserCallbackRecord(const BusMessage& message);
  void OnPushExtensionEvent(const BusMessage& message);
  void OnPushExtensionAck(const BusMessage& message);
  void OnGameJoinAck(const Json::Value& root);
  void OnUserAttributesPush(const Json::Value& root);
  void OnUserConnectionPush(const Json::Value& root);
  void OnGameServerMessagePush(const Json::Value& root);
  // A push naming another room than the joined one is dropped.
  bool IsForOtherRoom(const Json::Value& root, const char* push);
  // Tells the application of a user's changed modes; -1 means unchanged.
  void PostUserModeEvent(const std::string& user_id,
                         int32_t send_mode,
                         int32_t recv_mode);
  void AddUser(const std::string& user_id,
               const std::string& stream_id,
               const std::string& team_id,
               int32_t send_mode,
               int32_t recv_mode);

  // The subscription rules.
  bool IsTeammate(const GameUserRecord& user) const;
  void SubscribeStep(GameUserRecord& user);
  void DropStep(GameUserRecord& user);
  void EvaluateSubscription(GameUserRecord& user);
  void WalkReceiveMode(int32_t mode);
  void OnGameStreamAdd(const MediaStreamInfoRecord& stream);
  void OnGameStreamRemove(const MediaStreamInfoRecord& stream);
  void OnGameUserLeave(const std::string& user_id);
  void OnRemoteSendModeChanged(const std::string& user_id, int32_t mode);
  void ApplyRangeUpdate(const std::vector<PositionChangedEntry>& entries);
  void ResetVolume(const std::string& user_id);
  void FacadeSubscribeAudio(const std::string& stream_id);
  void FacadeUnsubscribe(const std::string& stream_id, bool is_screen);
  void FacadeRangeVolume(const std::string& user_id, int32_t volume);

  int JoinRoomLocked(const char* token,
                     const char* room_id,
                     const vexortc::UserInfo& user_info,
                     int32_t profile,
                     const vexortc::RoomConfig* config);
  void PostRoomProfileNotifications(int32_t profile);
  void ReportApiCall(const char* api_name, const std::string& params);
  // Sends the changed modes to the server, then the room game message.
  void SendUserAttributes(bool send_changed, bool recv_changed);
  // The "updatePosition" message, once the join is acknowledged and both the
  // range and the position are set with range audio on.
  void SendPositionUpdate();
  // The room game message of the modes and the team (bus type 0x10013).
  void PostGameMessage();
  void ResetGameState();

  std::unordered_map<std::string, GameUserRecord> users_;
  std::map<std::string, int32_t> playback_volumes_;
  std::recursive_mutex state_mutex_;
  std::shared_ptr<EngineContextRef> engine_ref_;
  int32_t rtc_mode_ = 0;
  std::string local_user_id_;
  std::string team_id_;
  int32_t audio_send_mode_ = 0;
  int32_t audio_recv_mode_ = 0;
  bool joined_ = false;
  bool range_audio_enabled_ = true;
  std::string session_id_;
  std::string room_id_;
  bool join_acknowledged_ = false;
  bool position_set_ = false;
  bool receive_range_set_ = false;
  int32_t x_ = 0;
  int32_t y_ = 0;
  int32_t z_ = 0;
  int32_t range_min_ = 0;
  int32_t range_max_ = 0;
  std::function<void(const std::string&)> facade_call_observer_;
};

// The live older game engine whose interface pointer is `engine`, held for
// the caller; null for a null, foreign or destroyed pointer.
std::shared_ptr<GameRtcEngineDeprecated> FindGameRtcEngine(void* engine);

}  // namespace vexo

#endif  // ENGINE_GAME_GAME_RTC_ENGINE_DEPRECATED_H_
