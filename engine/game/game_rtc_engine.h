// The game voice engine behind createEngine: an engine of its own (context,
// worker queue "rtc_worker_queue", bus, components) with an audio kit it
// owns and one game room per joined room id. API calls record their
// telemetry and post their work to the worker queue; bus records of the
// rooms and the signaling manager come back as worker tasks too; events
// reach the application through the GameRTCEventHandlerManager of slot 3.
//
// Threads: the API methods run on the application's threads and only check,
// record and post (and, in UpdateToken, give a joined room a new session id,
// which the room guards). Every task runs on the worker queue in posting
// order; the audio room id and the network type live there. The room table
// is read and changed under the room-table lock on every thread; rooms are
// called with the lock released, since a team room asks IsTeammate, which
// walks the table. Tasks and bus handlers are guarded by the engine's
// lifetime gate: once the destructor began they do nothing, and it waits for
// a running one.
#ifndef ENGINE_GAME_GAME_RTC_ENGINE_H_
#define ENGINE_GAME_GAME_RTC_ENGINE_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/lifetime_guard.h"
#include "base/engine/source_location.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "room/game/game_rtc_room.h"
#include "vexortc/vexo_rtc_game_voice_engine.h"

namespace Json {
class Value;
}

namespace vexortc {
class IAudioDeviceManager;
}

namespace vexo {

class AudioKitImplBase;
class BusMessage;
class DeviceStatusMonitor;
class NetworkStatusMonitor;

class GameVoiceEngine : public vexortc::IGameVoiceEngine,
                        public TeammateChecker,
                        public LifetimeGuard {
 public:
  explicit GameVoiceEngine(const std::shared_ptr<EngineContextRef>& engine);
  ~GameVoiceEngine() override;
  GameVoiceEngine(const GameVoiceEngine&) = delete;
  GameVoiceEngine& operator=(const GameVoiceEngine&) = delete;

  // The construction step: stores the application id, makes the audio
  // kit, posts the start-up task, applies the parameters, records
  // "GStartup", subscribes to the bus and registers the extension events.
  void Initialize(const char* app_id, const char* parameters);
  // Takes "rtc.common_extra_info" (a string) into telemetry; anything else,
  // and a text that is no JSON, is ignored.
  void SetRuntimeParameters(const char* parameters);
  // Posts `task` to the worker queue, guarded; nothing once the queue is
  // gone or the engine is being destroyed.
  void PostWorkerTask(const SourceLocation& location,
                      std::function<void()> task);
  // The bus subscribers (publisher's thread): each posts one task.
  void OnGameRoomCallback(const BusMessage& message);
  void OnPushExtensionEvent(const BusMessage& message);
  void OnPushExtensionAck(const BusMessage& message);
  // The network status monitor's entry; posts the network-type task.
  void OnNetworkTypeChanged(int32_t type, const std::string& extra_info);
  // The tear-down of destroyEngine: every room left and the table emptied,
  // the monitor and the observer gone, when it returns.
  void BeforeDestroy();

  // IGameVoiceEngine: room operations.
  int32_t JoinRoom(const char* room_id,
                   const char* user_id,
                   const char* token,
                   const vexortc::GameJoinRoomConfig& config) override;
  int32_t LeaveRoom(const char* room_id) override;
  int32_t UpdateToken(const char* room_id, const char* token) override;
  int32_t UpdateReceiveRange(const char* room_id,
                             const vexortc::AudioReceiveRange& range) override;
  int32_t SetAttenuationModel(const char* room_id,
                              int32_t type,
                              float coefficient) override;
  int32_t UpdatePosition(const char* room_id,
                         const vexortc::SpatialPosition& position) override;
  int32_t UpdateSelfOrientation(const char* room_id,
                                const vexortc::SpatialVector& forward,
                                const vexortc::SpatialVector& right,
                                const vexortc::SpatialVector& up) override;
  int32_t EnableMicrophone(const char* room_id, bool enable) override;
  int32_t EnableAudioSend(const char* room_id, bool enable) override;
  int32_t EnableSpeakerphone(const char* room_id, bool enable) override;
  int32_t EnableAudioReceive(const char* room_id,
                             const char* user_id,
                             bool enable) override;
  int32_t SetRemoteAudioPlaybackVolume(const char* room_id,
                                       const char* user_id,
                                       int32_t volume) override;
  // IGameVoiceEngine: audio and devices.
  int32_t SetRecordingVolume(int32_t volume) override;
  int32_t SetPlaybackVolume(int32_t volume) override;
  int32_t GetRecordingDeviceCount() override;
  int32_t SetRecordingDevice(const char* device_id) override;
  int32_t GetCurrentRecordingDevice(char* device_id) override;
  int32_t GetAllRecordingDevices(char* devices, int32_t count) override;
  int32_t GetPlaybackDeviceCount() override;
  int32_t SetPlaybackDevice(const char* device_id) override;
  int32_t GetCurrentPlaybackDevice(char* device_id) override;
  int32_t GetAllPlaybackDevices(char* devices, int32_t count) override;
  void FollowSystemPlaybackDevice(bool followed) override;
  void FollowSystemCaptureDevice(bool followed) override;
  void EnableExternalAudioDevice(int32_t recording_sample_rate,
                                 int32_t recording_channels,
                                 int32_t playback_sample_rate,
                                 int32_t playback_channels) override;
  void DisableExternalAudioDevice() override;
  bool PushExternalAudioFrame(const int16_t* data,
                              int32_t samples_per_channel) override;
  bool PullExternalAudioFrame(int16_t* data,
                              int32_t samples_per_channel) override;
  void SetAudioScenario(int32_t scenario) override;
  int32_t SetVoiceChangerType(int32_t type) override;
  int32_t SetVoiceReverbType(int32_t type) override;
  void SetAudioProfile(int32_t profile) override;

  // TeammateChecker: some basic room of the table has the user.
  bool IsTeammate(const std::string& user_id) override;

  // The steps over the set of rooms (worker queue unless said otherwise).
  // None for a room id already in the table or a type other than 0 and 1.
  std::shared_ptr<GameRtcRoom> CreateGameRoom(
      const std::string& room_id,
      const vexortc::GameJoinRoomConfig& config);
  // "<room id>_<session id>" of a room in the table, else empty; any thread.
  std::string GetRoomTelemetryKey(const std::string& room_id);
  // Any thread.
  void AddRoomTelemetry(const std::string& room_id,
                        const std::string& user_id,
                        const std::string& session_id);
  void RemoveRoomTelemetry(const std::string& room_id,
                           const std::string& user_id,
                           const std::string& session_id);
  // The team room gets the ids of every basic room as its team ids.
  void RefreshTeamIds();
  // All rooms of one local user, exactly one team room, at least one basic.
  bool IsDualRoomMode();
  void ApplyDualRoomJoin(const std::shared_ptr<GameRtcRoom>& room);
  void EnableSpeakerForTeamAudioMode(bool enable,
                                     const std::shared_ptr<GameRtcRoom>& room);
  void ReceiveTeammateInTeamRoom(const std::string& user_id);

  // For tests and diagnostics; any thread.
  std::shared_ptr<GameRtcRoom> FindRoom(const std::string& room_id);
  std::vector<std::shared_ptr<GameRtcRoom>> Rooms();
  // Worker queue values, read there (tests run a task to read them).
  const std::string& audio_room_id() const { return audio_room_id_; }
  int32_t network_type() const { return network_type_; }
  int32_t audio_profile() const { return audio_profile_.load(); }
  const std::shared_ptr<EngineContextRef>& engine_ref() const {
    return engine_;
  }
  AudioKitImplBase* audio_kit() const { return audio_kit_.get(); }

 private:
  void ReportApiCall(const std::string& room_key,
                     const std::string& name,
                     const std::string& params);
  // Records under the room's key, then posts `task` with the room (a task
  // for a room id the table does not hold when it runs does nothing).
  void PostRoomTask(
      const std::string& room_id,
      std::function<void(const std::shared_ptr<GameRtcRoom>&)> task);
  // One room switch of the API: records `name` with the room id and the
  // flag, refuses an empty room id (-1), posts `task` for the room (0).
  using RoomSwitchTask =
      void (GameVoiceEngine::*)(const std::shared_ptr<GameRtcRoom>& room,
                                bool enable);
  int32_t PostRoomSwitch(const char* room_id_text,
                         const char* name,
                         bool enable,
                         RoomSwitchTask task);
  std::vector<std::pair<std::string, std::shared_ptr<GameRtcRoom>>> TableCopy();
  // Dual-room mode's team room and basic room (the last basic room).
  bool DualRooms(std::shared_ptr<GameRtcRoom>* team,
                 std::shared_ptr<GameRtcRoom>* basic);
  vexortc::IAudioDeviceManager* DeviceManager();
  int32_t DeviceCount(bool capture);
  int32_t AllDevices(bool capture, char* devices, int32_t count);

  // The tasks.
  void JoinTask(const std::string& room_id,
                const std::string& user_id,
                const std::string& token,
                const std::string& session_id,
                const vexortc::GameJoinRoomConfig& config);
  void LeaveTask(const std::weak_ptr<GameRtcRoom>& room,
                 const std::string& room_id);
  void MicrophoneTask(const std::shared_ptr<GameRtcRoom>& room, bool enable);
  void AudioSendTask(const std::shared_ptr<GameRtcRoom>& room, bool enable);
  void SpeakerphoneTask(const std::shared_ptr<GameRtcRoom>& room, bool enable);
  void StartupTask();
  void NetworkTypeTask(int32_t type, const std::string& extra_info);
  void RoomCallbackTask(const BusMessage& message);
  void UserEventTask(const std::string& room_id,
                     const std::string& name,
                     const Json::Value& body);
  void AckTask(const std::string& room_id,
               int32_t kind,
               const Json::Value& body);
  void RoomTearDownTask();
  void ServiceTearDownTask();
  void SendModeOn(const std::shared_ptr<GameRtcRoom>& room);

  std::shared_ptr<EngineContextRef> engine_;
  std::mutex table_mutex_;
  std::map<std::string, std::shared_ptr<GameRtcRoom>> rooms_;
  std::string app_id_;
  std::string audio_room_id_;
  int32_t network_type_ = -1;
  std::unique_ptr<NetworkStatusMonitor> network_monitor_;
  std::unique_ptr<DeviceStatusMonitor> device_observer_;
  std::mutex device_mutex_;
  vexortc::IAudioDeviceManager* device_manager_ = nullptr;
  std::unique_ptr<AudioKitImplBase> audio_kit_;
  std::atomic<int32_t> audio_profile_{1};
};

// The live game voice engine whose interface pointer is `engine`, held for
// the caller; null for a null, foreign or destroyed pointer.
std::shared_ptr<GameVoiceEngine> FindGameVoiceEngine(
    vexortc::IGameVoiceEngine* engine);

}  // namespace vexo

#endif  // ENGINE_GAME_GAME_RTC_ENGINE_H_
