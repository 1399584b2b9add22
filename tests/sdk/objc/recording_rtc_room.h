// A recording double of the engine room (IRTCRoom) and of its range and
// spatial audio, for the Objective-C room's tests: every operation appends
// one line "operation args" to the double's call list (texts as given, a
// null text as "<null>") and answers what the test set. destroy() only
// records and marks the double ended; the test owns the object.
#ifndef TESTS_SDK_OBJC_RECORDING_RTC_ROOM_H_
#define TESTS_SDK_OBJC_RECORDING_RTC_ROOM_H_

#include <mutex>
#include <string>
#include <vector>

#include "vexortc/vexo_rtc_room.h"

namespace vexo {

// The call list shared by the doubles.
class CallLog {
 public:
  void Add(const std::string& line);
  std::vector<std::string> Calls() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

std::string TextArg(const char* text);

class RecordingRangeAudio : public vexortc::IRangeAudio {
 public:
  explicit RecordingRangeAudio(CallLog* log) : log_(log) {}
  void enableRangeAudio(bool enable) override;
  int updateReceiveRange(const vexortc::AudioReceiveRange& range) override;
  int updatePosition(const vexortc::SpatialPosition& pos) override;
  void registerRangeAudioObserver(
      vexortc::IRangeAudioObserver* observer) override;
  int setAttenuationModel(int type, float coefficient) override;

  // The observer registered last (null when cleared).
  vexortc::IRangeAudioObserver* observer() const { return observer_; }

 private:
  CallLog* log_;
  vexortc::IRangeAudioObserver* observer_ = nullptr;
};

class RecordingSpatialAudio : public vexortc::ISpatialAudio {
 public:
  explicit RecordingSpatialAudio(CallLog* log) : log_(log) {}
  void enableSpatialAudio(bool enable) override;
  int updatePosition(const vexortc::SpatialPosition& pos) override;
  int updateSelfOrientation(
      const vexortc::SpatialOrientation& orientation) override;
  void disableRemoteOrientation() override;

 private:
  CallLog* log_;
};

class RecordingRtcRoom : public vexortc::IRTCRoom {
 public:
  RecordingRtcRoom() : range_audio_(&log_), spatial_audio_(&log_) {}
  ~RecordingRtcRoom() override = default;

  std::vector<std::string> Calls() const { return log_.Calls(); }
  void ClearCalls() { log_.Clear(); }
  bool destroyed() const { return destroyed_; }
  vexortc::IRTCRoomEventHandler* handler() const { return handler_; }
  RecordingRangeAudio& range_audio() { return range_audio_; }

  // What the operations with a result answer.
  int join_result = 0;
  int forward_result = 0;
  int64_t message_id = 0;
  bool has_range_audio = true;
  bool has_spatial_audio = true;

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

 private:
  std::string Forward(const char* operation,
                      const vexortc::ForwardStreamConfiguration& c);

  CallLog log_;
  RecordingRangeAudio range_audio_;
  RecordingSpatialAudio spatial_audio_;
  vexortc::IRTCRoomEventHandler* handler_ = nullptr;
  bool destroyed_ = false;
};

}  // namespace vexo

#endif  // TESTS_SDK_OBJC_RECORDING_RTC_ROOM_H_
