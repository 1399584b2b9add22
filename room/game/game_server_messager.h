// The room's link to the game features of the media server. It keeps the
// local user's game voice state, turns every change into a "gameMessage"
// request for the signaling manager (fire and forget: a lost request is
// repaired only by the resend after the next successful join), measures the
// speech level every 20 ms and reports position, orientation and level every
// 200 ms when something changed, else every 2 seconds. Inbound, it takes the
// "gameServerMessage" pushes of its room, posts "OnRangeAudioInfoChanged"
// and hands the factors of the users it knows to the room core, the
// application's range audio observer and the game room.
//
// All operations but the observer setters run on the engine's worker queue,
// as do both timer tasks and the push handling; the state takes no lock.
#ifndef ROOM_GAME_GAME_SERVER_MESSAGER_H_
#define ROOM_GAME_GAME_SERVER_MESSAGER_H_

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/engine/lifetime_guard.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "features/game/game_server_messager.h"
#include "room/signaling/signaling_request.h"

namespace Json {
class Value;
}

namespace vexo {

class BusMessage;
class RTCRoom;

// A repeating task; the messager's two timers. The default runs on the
// engine's worker queue; tests drive the ticks themselves.
class MessagerTimer {
 public:
  virtual ~MessagerTimer() = default;
  // Restarts with the first run one interval from now.
  virtual void Start(std::function<void()> task, int interval_ms) = 0;
  virtual void Stop() = 0;
};
using MessagerTimerFactory = std::function<std::unique_ptr<MessagerTimer>()>;

// Reads the audio engine's linear input level (0 to 32767) and its input
// volume in percent; false when there is no audio engine.
using SpeechLevelReader = std::function<bool(double* level, float* volume)>;

class GameServerMessager : public IGameServerMessager, public LifetimeGuard {
 public:
  // `timers` and `level_reader` may be empty for the engine's own.
  GameServerMessager(const EngineContextRef& engine,
                     std::weak_ptr<RTCRoom> room,
                     const std::string& room_id,
                     MessagerTimerFactory timers = nullptr,
                     SpeechLevelReader level_reader = nullptr);
  ~GameServerMessager() override;

  void EnableLevelSampling(bool enable) override;
  bool IsLevelSamplingEnabled() override { return level_sampling_on_; }
  void EnableRangeAudio(bool enable) override;
  void EnableSpatialAudio(bool enable) override;
  void SetSessionId(const std::string& session_id) override;
  void SetTeamId(const std::set<std::string>& team_ids) override;
  int32_t UpdateReceiveRange(const AudioReceiveRange& range) override;
  int32_t UpdatePosition(const SpatialPosition& position) override;
  int32_t UpdateSelfOrientation(const SpatialOrientation& orientation) override;
  void DisableRemoteOrientation() override;
  void SetAudioSendMode(int32_t mode) override;
  void SetAudioRecvMode(int32_t mode) override;
  int32_t SetAttenuationModel(int32_t type, float coefficient) override;
  void SetRoomProfile(int32_t profile) override;
  void RegisterRangeAudioObserver(
      vexortc::IRangeAudioObserver* observer) override;
  void SetRangeSelectionReceiver(RangeSelectionReceiver* receiver) override;
  void OnJoinRoom(const std::string& user_id,
                  const std::string& session_id,
                  const std::string& business_id) override;
  void OnLeaveRoom() override;
  void SetCanSendSignaling(bool can_send) override;
  void OnJoinRoomResult(const std::string& text, int32_t error) override;
  void OnUserJoined(const vexortc::UserInfo& user) override;
  void OnUserLeave(const std::string& user_id, int32_t reason) override;

  const std::string& room_id() const { return room_id_; }
  int32_t min_user_numbers() const { return min_user_numbers_; }
  // The remote users with their last factors, for tests and diagnostics.
  std::unordered_map<std::string, int32_t> users() const { return users_; }

 private:
  bool CanSend(const char* sender, const char* literal, const char* tag);
  template <typename Request>
  std::shared_ptr<Request> NewRequest();
  void Post(const std::shared_ptr<SignalingRequest>& request);
  void SendEnableRangeAudioReq();
  void SendEnableSpatialAudioReq();
  void SendTeamIdReq();
  void SendUpdateReceiveRangeReq();
  void SendUpdateSendModeReq();
  void SendUpdateRecvModeReq();
  void SendSetAttenuationModelReq();
  void SendUpdatePositionReq();
  int32_t MaxAudience();
  void ReadMinUserNumbers();
  void OnSamplingTick();
  void OnReportTick();
  void OnBusPush(const BusMessage& message);
  void HandleServerMessage(const std::string& text);
  void DispatchRangeAudioInfo(const Json::Value& root);

  std::weak_ptr<RTCRoom> room_;
  const std::string room_id_;
  std::string app_id_;
  std::string user_id_;
  std::string session_id_;
  std::string business_id_;
  int32_t room_profile_ = 2;
  bool is_in_room_ = false;
  bool can_send_signaling_ = false;
  bool level_sampling_on_ = false;
  bool range_audio_on_ = false;
  bool spatial_audio_on_ = false;
  bool orientation_on_ = true;
  AudioReceiveRange receive_range_;
  bool receive_range_set_ = false;
  SpatialPosition position_;
  SpatialPosition reported_position_;
  bool position_set_ = false;
  SpatialOrientation orientation_;
  std::set<std::string> team_ids_;
  int32_t send_mode_ = 2;
  int32_t recv_mode_ = 2;
  bool range_audio_off_ = false;
  std::unordered_map<std::string, int32_t> users_;
  EngineContextRef engine_;
  std::unique_ptr<MessagerTimer> sampling_timer_;
  std::unique_ptr<MessagerTimer> report_timer_;
  SpeechLevelReader level_reader_;
  int32_t last_level_ = 127;
  std::vector<int32_t> level_samples_;
  int32_t quiet_ticks_ = 0;
  int32_t min_user_numbers_ = 5;
  int32_t attenuation_type_ = 1;
  float attenuation_coefficient_ = 1.0f;
  vexortc::IRangeAudioObserver* observer_ = nullptr;
  std::mutex observer_mutex_;
  RangeSelectionReceiver* receiver_ = nullptr;
  std::mutex receiver_mutex_;
};

}  // namespace vexo

#endif  // ROOM_GAME_GAME_SERVER_MESSAGER_H_
