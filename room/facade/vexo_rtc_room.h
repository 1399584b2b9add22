// The room facade (IRTCRoom). Each operation checks its arguments on the
// caller's thread, records an API-call telemetry event under the room key
// (the room id, "_" and the session id, or the room id alone before a join)
// and posts its work to the engine's worker queue, where the room core, the
// message module or another engine component does it. The facade keeps no
// room logic of its own.
//
// Threads: any application thread may call; tasks run in call order on
// "rtc_worker_queue" under the room base's life guard. The user id and the
// session id are guarded by the facade's mutex and copied into the tasks;
// the flags are atomic. destroy() waits for the worker queue once.
#ifndef ROOM_FACADE_VEXO_RTC_ROOM_H_
#define ROOM_FACADE_VEXO_RTC_ROOM_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "room/facade/echo_test_state.h"
#include "room/facade/room_base.h"
#include "vexortc/vexo_rtc_room.h"

namespace vexo {

class BusMessage;
class GameServerMessager;
class RangeAudioImpl;
class CanvasManager;
class SpatialAudioImpl;

// Room settings the older engine interface keeps for its room; entries whose
// set flag is 1 are applied before its join.
struct PendingRoomSettings {
  int32_t role_set = 0;
  int32_t role = 1;
  int32_t visibility_set = 0;
  int32_t visible = 1;
  int32_t mute_all_remote_audio_set = 0;
  int32_t mute_all_remote_audio_state = 0;
  int32_t mute_all_remote_video_set = 0;
  int32_t mute_all_remote_video_state = 0;
  int32_t custom_role_set = 0;
  std::string custom_role;
  int32_t subscribe_self_set = 0;
  int32_t subscribe_self = 0;
  int32_t volume_indication_set = 0;
  int32_t volume_indication_interval = 0;
  int32_t auto_subscribe_audio_set = 0;
  int32_t auto_subscribe_audio_mode = 1;
  int32_t auto_subscribe_video_set = 0;
  int32_t auto_subscribe_video_mode = 1;
  int32_t audio_pause_set = 0;
  int32_t audio_paused = 0;
  int32_t video_pause_set = 0;
  int32_t video_paused = 0;
  int32_t multi_device_sync_set = 0;
  std::string multi_device_sync_user_id;
  bool main_audio_off = false;
  bool main_video_off = false;
  bool screen_audio_off = false;
  bool screen_video_off = false;
};
using EngineRoomSettings = PendingRoomSettings;

// 0 when both texts are valid, -1 otherwise (user id checked first). Valid:
// not null, 1 to 128 characters, each an ASCII letter, digit, ".", "@", "_"
// or "-".
int CheckJoinParams(const char* user_id, const char* room_id);

// The longest token a join or a token update takes, in octets.
constexpr size_t kMaxJoinTokenLength = 8192;
// 0 when `token` (null reads as empty) is at most kMaxJoinTokenLength
// octets; -1, with one log line naming the bound, otherwise.
int CheckJoinToken(const char* token);

// The next id of the process-wide user-message counter (shared with the
// messages outside rooms) and of the room-message counter; both start at 1.
int64_t NextUserMessageId();
int64_t NextRoomMessageId();

class RTCRoomImpl : public vexortc::IRTCRoom, public RoomBase {
 public:
  // Only the room manager makes facades, on the worker queue.
  RTCRoomImpl(const EngineContextRef& engine,
              const std::string& room_id,
              bool is_standalone);

  // IRTCRoom, in interface order.
  void destroy() override;
  void setUserVisibility(bool enable) override;
  void setRtcRoomEventHandler(vexortc::IRTCRoomEventHandler* handler) override;
  int joinRoom(const char* token,
               const vexortc::UserInfo& user_info,
               const vexortc::RoomConfig& config) override;
  void leaveRoom() override;
  void updateToken(const char* token) override;
  int64_t sendUserMessage(const char* uid,
                          const char* message,
                          vexortc::MessageConfig config) override;
  int64_t sendUserBinaryMessage(const char* uid,
                                int length,
                                const uint8_t* message,
                                vexortc::MessageConfig config) override;
  int64_t sendRoomMessage(const char* message) override;
  int64_t sendRoomBinaryMessage(int length, const uint8_t* message) override;
  void publishStream(vexortc::MediaStreamType type) override;
  void unpublishStream(vexortc::MediaStreamType type) override;
  void publishScreen(vexortc::MediaStreamType type) override;
  void unpublishScreen(vexortc::MediaStreamType type) override;
  void subscribeUserStream(
      const char* user_id,
      vexortc::StreamType stream_type,
      vexortc::MediaStreamType media_type,
      const vexortc::SubscribeVideoConfig& video_config) override;
  void setRemoteVideoConfig(const char* user_id,
                            const vexortc::RemoteVideoConfig& config) override;
  void subscribeStream(const char* user_id,
                       vexortc::MediaStreamType type) override;
  void unsubscribeStream(const char* user_id,
                         vexortc::MediaStreamType type) override;
  void subscribeScreen(const char* user_id,
                       vexortc::MediaStreamType type) override;
  void unsubscribeScreen(const char* user_id,
                         vexortc::MediaStreamType type) override;
  void enableSubscribeLocalStream(bool enable) override;
  void pauseAllSubscribedStream(
      vexortc::PauseResumeMediaType media_type) override;
  void resumeAllSubscribedStream(
      vexortc::PauseResumeMediaType media_type) override;
  void setMultiDeviceAVSync(const char* audio_user_id) override;
  void updateCloudRending(const char* cloudrender_json_string) override;
  void setCustomUserRole(const char* role) override;
  int startForwardStreamToRooms(
      const vexortc::ForwardStreamConfiguration& configuration) override;
  int updateForwardStreamToRooms(
      const vexortc::ForwardStreamConfiguration& configuration) override;
  void stopForwardStreamToRooms() override;
  void pauseForwardStreamToAllRooms() override;
  void resumeForwardStreamToAllRooms() override;
  vexortc::IRangeAudio* getRangeAudio() override;
  vexortc::ISpatialAudio* getSpatialAudio() override;
  void setUserRole(vexortc::UserRoleType role) override;
  int joinRoom(const char* token,
               const vexortc::UserInfo& user_info,
               vexortc::RoomProfileType profile) override;
  void publish() override;
  void unpublish() override;
  void subscribeStream(const char* user_id,
                       const vexortc::SubscribeConfig& info) override;
  void unsubscribe(const char* user_id, bool is_screen) override;
  void setAudioVolumeIndicationInterval(int interval) override;
  void setRemoteAudioPlaybackVolume(const char* user_id, int volume) override;
  void muteAllRemoteAudio(vexortc::MuteState mute_state) override;
  void muteRemoteAudio(const char* user_id,
                       vexortc::MuteState mute_state) override;
  void removeAllRemoteVideo() override;
  void removeAllRemoteScreen() override;
  void muteAllRemoteVideo(vexortc::MuteState mute) override;
  void muteRemoteVideo(const char* user_id, vexortc::MuteState mute) override;
  int startPushPublicStream(const char* public_stream_id,
                            vexortc::IPublicStreamParam* param) override;
  int stopPushPublicStream(const char* public_stream_id) override;
  int updatePublicStreamParam(const char* public_stream_id,
                              vexortc::IPublicStreamParam* param) override;
  void muteLocalStreamMedia(int media_flags,
                            bool is_screen,
                            vexortc::MuteState mute_state) override;

  // Plain members the join path, the older engine interface and the echo
  // test call.
  void ApplyEngineRoomSettings(const EngineRoomSettings& settings);
  void ApplyEngineSettings(const PendingRoomSettings& settings) {
    ApplyEngineRoomSettings(settings);
  }
  void SetDefaultRemoteVideoConfig(const vexortc::RemoteVideoConfig& config);
  void enableAutoSubscribe(int32_t audio_mode, int32_t video_mode);
  void enableAutoSubscribe(vexortc::SubscribeMode audio_mode,
                           vexortc::SubscribeMode video_mode);
  // The older engine's name for subscribeUserStream.
  void subscribeStream(const char* user_id,
                       vexortc::StreamType stream_type,
                       vexortc::MediaStreamType media_type,
                       const vexortc::SubscribeVideoConfig& video_config) {
    subscribeUserStream(user_id, stream_type, media_type, video_config);
  }
  void publishScreen();
  void publishScreen(const vexortc::ScreenSize& screen_size);
  void publishScreenWithProfile(int32_t frame_rate, int32_t kbps);
  void unpublishScreen();
  // The engine's echo test processor; a join is refused while its echo test
  // runs. Kept as a weak reference.
  void SetEchoTestProcessor(const std::shared_ptr<EchoTestState>& processor);
  // The same check through a plain function (what SetEchoTestProcessor
  // installs; tests give their own).
  void SetEchoTestProbe(std::function<bool()> echo_test_running);
  void SetRemoteVideoCanvas(const char* user_id,
                            vexortc::StreamIndex index,
                            const vexortc::VideoCanvas& canvas);
  void setRemoteVideoCanvas(const char* user_id,
                            vexortc::StreamIndex index,
                            const vexortc::VideoCanvas& canvas) {
    SetRemoteVideoCanvas(user_id, index, canvas);
  }
  // The engine's canvas registry is looked up on every canvas call; the
  // facade keeps no reference to the one it is handed.
  void SetCanvasRegistry(std::shared_ptr<CanvasManager> registry) {
    (void)registry;
  }
  // The older engine's local mutes: media kind 1 audio, 2 video.
  void muteLocalMedia(int media_kind,
                      vexortc::StreamIndex index,
                      vexortc::MuteState mute_state);
  int CheckInRoom(const vexortc::UserInfo& user_info);

  const std::string& room_id() const { return room_id_; }
  std::string session_id();
  std::string user_id();
  std::string RoomKey();
  bool is_in_room() const { return is_in_room_.load(); }
  bool join_task_pending() const { return join_task_pending_.load(); }
  bool is_standalone() const { return is_standalone_.load(); }
  bool auto_publish() const { return auto_publish_.load(); }
  std::shared_ptr<GameServerMessager> messager() const { return messager_; }

 private:
  ~RTCRoomImpl() override;

  // The API-call record of `api_id` with the parameter text.
  void Record(int32_t api_id, const std::string& params);
  void RecordName(const std::string& api_name, const std::string& params);
  std::string DisableText() const;
  bool Post(int line, std::function<void()> task) {
    return PostToWorker(line, std::move(task));
  }
  void PrepareJoinIdentity(const std::string& user_id);
  void ReleaseJoinIdentity();
  void PostJoin(const std::string& user_id,
                const std::string& session_id,
                int32_t room_profile,
                const std::string& token,
                const std::string& extra_info);
  void PublishHandlerUpdate(vexortc::IRTCRoomEventHandler* handler);
  void OnRoomNotice(const BusMessage& message);
  void HandleNewRoomCreate(const std::string& new_room_id);
  void DisableAllRoom();
  bool RangeAudioEnabled();
  // The public-stream start (update false) or update.
  int PushPublicStream(const char* public_stream_id,
                       vexortc::IPublicStreamParam* param,
                       bool update);

  mutable std::mutex identity_mutex_;
  std::string user_id_;
  std::string session_id_;
  std::atomic<bool> join_task_pending_{false};
  std::atomic<bool> is_in_room_{false};
  std::atomic<bool> is_standalone_{false};
  std::atomic<bool> auto_publish_{true};
  std::shared_ptr<RangeAudioImpl> range_audio_;
  std::atomic<RangeAudioImpl*> range_audio_ptr_{nullptr};
  std::shared_ptr<SpatialAudioImpl> spatial_audio_;
  std::atomic<SpatialAudioImpl*> spatial_audio_ptr_{nullptr};
  std::mutex echo_mutex_;
  std::function<bool()> echo_test_running_;
  std::shared_ptr<GameServerMessager> messager_;
  std::string subscriber_name_;
};

// The facade is named after the room of the older engine interface too.
using VexoRtcRoom = RTCRoomImpl;

}  // namespace vexo

#endif  // ROOM_FACADE_VEXO_RTC_ROOM_H_
