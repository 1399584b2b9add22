// The room facade (IRTCRoom). Each operation records its API call and hands
// its work to the room core on the engine's worker queue. No room core (join,
// signaling, messages, forwarding) is built in yet: the joins, the message
// sends and the forward operations check their arguments, log "room core not
// available" and return -1.
#ifndef ROOM_VEXO_RTC_ROOM_H_
#define ROOM_VEXO_RTC_ROOM_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "vexortc/vexo_rtc_room.h"

namespace vexo {

class EchoTestProcessor;

// Settings the single-object engine keeps for its default room; entries
// whose set flag is 1 are applied to each room it creates.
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

// 0 when both texts are valid, -1 otherwise (user id checked first). Valid:
// not null, 1 to 128 characters, each an ASCII letter, digit, ".", "@", "_"
// or "-".
int CheckJoinParams(const char* user_id, const char* room_id);

// What the room core holds of the engine settings it applied.
struct AppliedRoomSettings {
  int32_t role = 1;
  std::string custom_role;
  bool mute_all_remote_video = false;
  bool mute_all_remote_audio = false;
  bool subscribe_self = false;
  bool visible = true;
  int32_t volume_indication_interval = 0;
  int32_t auto_subscribe_audio_mode = 1;
  int32_t auto_subscribe_video_mode = 1;
  bool audio_paused = false;
  bool video_paused = false;
  std::string multi_device_sync_user_id;
  bool publish_main_audio = true;
  bool publish_main_video = true;
  bool publish_screen_audio = true;
  bool publish_screen_video = true;
  int32_t times_applied = 0;
};

class VexoRtcRoom : public vexortc::IRTCRoom {
 public:
  VexoRtcRoom(const EngineContextRef& engine,
              const std::string& room_id,
              int kind);

  void SetEchoTestProcessor(std::weak_ptr<EchoTestProcessor> processor) {
    echo_test_ = std::move(processor);
  }
  // Operations the room received, in order (diagnostics and tests).
  std::vector<std::string> calls();
  AppliedRoomSettings applied_settings();
  bool engine_ended() const;
  const std::string& room_id() const { return room_id_; }

  // Copies `settings` into a task on the room's queue that applies them.
  void ApplyEngineSettings(const PendingRoomSettings& settings);

  void destroy() override;
  const char* getRoomId() override { return room_id_.c_str(); }
  void setRTCRoomEventHandler(
      vexortc::IRTCRoomEventHandler* room_event_handler) override;
  int joinRoom(const char* token,
               const vexortc::UserInfo& user_info,
               const vexortc::RTCRoomConfig& config) override;
  int joinRoom(const char* token,
               const vexortc::UserInfo& user_info,
               vexortc::RoomProfileType profile) override;
  void leaveRoom() override;
  void updateToken(const char* token) override;
  void setUserVisibility(bool enable) override;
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
  void subscribeStream(
      const char* user_id,
      vexortc::StreamType stream_type,
      vexortc::MediaStreamType media_type,
      const vexortc::SubscribeVideoConfig& video_config) override;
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
      vexortc::PauseResumeControlMediaType media_type) override;
  void resumeAllSubscribedStream(
      vexortc::PauseResumeControlMediaType media_type) override;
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
  void setUserRole(vexortc::UserRoleType role) override;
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
  void muteLocalMedia(int media_kind,
                      vexortc::StreamIndex index,
                      vexortc::MuteState mute_state) override;
  void publishScreen() override;
  void publishScreen(const vexortc::ScreenSize& screen_size) override;
  void unpublishScreen() override;
  void setRemoteVideoCanvas(const char* user_id,
                            vexortc::StreamIndex index,
                            const vexortc::VideoCanvas& canvas) override;
  void enableAutoSubscribe(vexortc::SubscribeMode audio_mode,
                           vexortc::SubscribeMode video_mode) override;

 private:
  struct Core {
    std::mutex mutex;
    AppliedRoomSettings applied;
    std::vector<std::string> calls;
    bool engine_ended = false;
  };

  ~VexoRtcRoom() override;
  // Records the API call with the room's id and keeps it in the call list.
  void Record(const char* api_name);
  std::string SubscriberName() const;
  // Logs that nothing stands behind `operation` yet; returns -1.
  int NotAvailable(const char* operation);
  void PublishHandlerUpdate(vexortc::IRTCRoomEventHandler* handler);

  EngineContextRef engine_;
  const std::string room_id_;
  const int kind_;
  std::shared_ptr<Core> core_;
  std::atomic<bool> has_handler_{false};
  std::weak_ptr<EchoTestProcessor> echo_test_;
};

}  // namespace vexo

#endif  // ROOM_VEXO_RTC_ROOM_H_
