// The bridge that carries the events of the engine kit's engine (the
// IRtcEngine of createGameRtcEngine) to Objective-C: each event becomes one
// VexoRTCEngineDelegate selector sent to the delegate reference with the
// kit first; log reports go to the kit's monitor delegate, and leave-room
// always goes to the kit, which completes the pending leave.
//
// The kit creates the bridge with itself as both references and deletes it
// after it destroyed the engine; both references are weak. The engine calls
// every operation on "rtc_callback_queue", one at a time; each one runs in
// an ObjcBridgeScope, loads the delegate retained, asks respondsToSelector:
// with the selector it sends, and calls the delegate synchronously on that
// thread. The kit loaded for an event is given back with
// ReleaseOnEngineMsgQueue: when the application let go of the kit
// meanwhile, its teardown (which stops this thread and waits for it) then
// runs on the engine message queue, not here. Nothing is reported back to
// the engine.
#ifndef SDK_OBJC_VEXO_RTC_ENGINE_EVENT_HANDLER_H_
#define SDK_OBJC_VEXO_RTC_ENGINE_EVENT_HANDLER_H_

#ifdef __OBJC__

#include "sdk/objc/objc_weak_slot.h"
#include "sdk/objc/vexo_rtc_event_delegates.h"
#include "vexortc/vexo_rtc_engine_event_handler.h"

namespace vexo {

// Filters of the engine's values (the others pass zero-extended):
// mixing states with error 701 and playback devices or routes outside 1 to
// 5 are dropped, as are first captured frames of the screen stream; alarm
// modes arrive as 0 or 1 and reasons above 2 as 3; mute-audio states other
// than 1 as 0; subscribe states other than 1 to 3 as 0; qualities above 5
// as 0; echo test results above 6 as 7. Counts of 0 or below, or a null
// array, give an empty array.
class VexoRtcEngineEventHandler : public vexortc::IRtcEngineEventHandler {
 public:
  // `engine` (the VexoRTCEngineKit) is the first argument of every selector
  // and the receiver of leave-room; `delegate` receives the other selectors.
  VexoRtcEngineEventHandler(id engine, id delegate);
  ~VexoRtcEngineEventHandler() override;
  VexoRtcEngineEventHandler(const VexoRtcEngineEventHandler&) = delete;
  VexoRtcEngineEventHandler& operator=(const VexoRtcEngineEventHandler&) =
      delete;

  // Points the selectors (all but leave-room) at another object; any
  // thread.
  void setDelegate(id delegate);

  void onUserAudioSendModeChange(const char* uid, int mode) override;
  void onUserAudioRecvModeChange(const char* uid, int mode) override;
  void onWarning(int warn) override;
  void onError(int err) override;
  void onAudioMixingFinished() override;
  void onAudioMixingStateChanged(int mix_id,
                                 vexortc::AudioMixingState state,
                                 vexortc::AudioMixingError error) override;
  void onAudioMixingPlayingProgress(int mix_id, int64_t progress) override;
  void onAudioEffectFinished(int sound_id) override;
  void onLogReport(const char* log_type, const char* log_content) override;
  void onAudioPlaybackDeviceChanged(
      vexortc::AudioPlaybackDevice device) override;
  void onAudioRouteChanged(vexortc::AudioRoute route) override;
  void onConnectionStateChanged(vexortc::ConnectionState state) override;
  void onNetworkTypeChanged(vexortc::NetworkType type) override;
  void onPerformanceAlarms(vexortc::PerformanceAlarmMode mode,
                           const char* room_id,
                           vexortc::PerformanceAlarmReason reason,
                           const vexortc::SourceWantedData& data) override;
  void onMediaDeviceStateChanged(
      const char* device_id,
      vexortc::MediaDeviceType device_type,
      vexortc::MediaDeviceState device_state,
      vexortc::MediaDeviceError device_error) override;
  void onAudioDeviceStateChanged(
      const char* device_id,
      vexortc::RTCAudioDeviceType device_type,
      vexortc::MediaDeviceState device_state,
      vexortc::MediaDeviceError device_error) override;
  void onVideoDeviceStateChanged(
      const char* device_id,
      vexortc::DAREvuroDeviceType device_type,
      vexortc::MediaDeviceState device_state,
      vexortc::MediaDeviceError device_error) override;
  void onMediaDeviceWarning(
      const char* device_id,
      vexortc::MediaDeviceType device_type,
      vexortc::MediaDeviceWarning device_warning) override;
  void onAudioDeviceWarning(
      const char* device_id,
      vexortc::RTCAudioDeviceType device_type,
      vexortc::MediaDeviceWarning device_warning) override;
  void onVideoDeviceWarning(
      const char* device_id,
      vexortc::DAREvuroDeviceType device_type,
      vexortc::MediaDeviceWarning device_warning) override;
  void onSysStats(const vexortc::SysStats& stats) override;
  void onHttpProxyState(int state) override;
  void onHttpsProxyState(int state) override;
  void onSocks5ProxyState(int state,
                          const char* cmd,
                          const char* proxy_address,
                          const char* local_address,
                          const char* remote_address) override;
  void onRecordingStateUpdate(vexortc::StreamIndex type,
                              vexortc::RecordingState state,
                              vexortc::RecordingErrorCode error_code,
                              vexortc::RecordingInfo info) override;
  void onRecordingProgressUpdate(vexortc::StreamIndex type,
                                 vexortc::RecordingProgress process,
                                 vexortc::RecordingInfo info) override;
  void onLoginResult(const char* uid, int error_code, int elapsed) override;
  void onLogout() override;
  void onServerParamsSetResult(int error) override;
  void onGetPeerOnlineStatus(const char* peer_user_id, int status) override;
  void onUserMessageReceivedOutsideRoom(const char* uid,
                                        const char* message) override;
  void onUserBinaryMessageReceivedOutsideRoom(const char* uid,
                                              int size,
                                              const uint8_t* message) override;
  void onUserMessageSendResultOutsideRoom(int64_t msgid, int error) override;
  void onServerMessageSendResult(int64_t msgid,
                                 int error,
                                 const vexortc::ServerACKMsg& msg) override;
  void onSEIMessageReceived(vexortc::RemoteStreamKey stream_key,
                            const uint8_t* message,
                            int length) override;
  void onSEIStreamUpdate(const vexortc::RemoteStreamKey& key,
                         vexortc::SEIStreamEventType type) override;
  void onRemoteAudioPropertiesReport(
      const vexortc::RemoteAudioPropertiesInfo* audio_properties_infos,
      int audio_properties_info_number,
      int total_remote_volume) override;
  void onLocalAudioPropertiesReport(
      const vexortc::LocalAudioPropertiesInfo* audio_properties_infos,
      int audio_properties_info_number) override;
  void onAudioPlaybackDeviceTestVolume(int volume) override;
  void onActiveSpeaker(const char* room_id, const char* uid) override;
  void onStreamSyncInfoReceived(vexortc::RemoteStreamKey stream_key,
                                vexortc::SyncInfoStreamType stream_type,
                                const uint8_t* data,
                                int length) override;
  void onNetworkDetectionResult(vexortc::NetworkDetectionLinkType type,
                                vexortc::NetworkQuality quality,
                                int rtt,
                                double lost_rate,
                                int bitrate,
                                int jitter) override;
  void onNetworkDetectionStopped(
      vexortc::NetworkDetectionStopReason reason) override;
  void onPlayPublicStreamResult(const char* public_stream_id,
                                int error_code) override;
  void onPublicStreamSEIMessageReceived(const char* public_stream_id,
                                        const uint8_t* message,
                                        int length) override;
  void onFirstPublicStreamVideoFrameDecoded(
      const char* public_stream_id,
      const vexortc::VideoFrameInfo& info) override;
  void onFirstPublicStreamAudioFrame(const char* public_stream_id) override;
  void onRoomStateChanged(const char* room_id,
                          const char* uid,
                          int state,
                          const char* extra_info) override;
  void onStreamStateChanged(const char* room_id,
                            const char* uid,
                            int state,
                            const char* extra_info) override;
  void onLeaveRoom(const vexortc::RtcRoomStats& stats) override;
  void onTokenWillExpire() override;
  void onAudioVolumeIndication(const vexortc::AudioVolumeInfo* speakers,
                               int speaker_number,
                               int total_vol) override;
  void onRoomStats(const vexortc::RtcRoomStats& stats) override;
  void onLocalStreamStats(const vexortc::LocalStreamStats& stats) override;
  void onRemoteStreamStats(const vexortc::RemoteStreamStats& stats) override;
  void onUserJoined(const vexortc::UserInfo& user_info, int elapsed) override;
  void onUserLeave(const char* uid, vexortc::UserOfflineReason reason) override;
  void onMuteAllRemoteAudio(const char* uid,
                            vexortc::MuteState mute_state) override;
  void onMuteAllRemoteVideo(const char* uid,
                            vexortc::MuteState mute_state) override;
  void onUserMuteAudio(const char* user_id,
                       vexortc::MuteState mute_state) override;
  void onUserEnableLocalAudio(const char* uid, bool enabled) override;
  void onUserStartAudioCapture(const char* user_id) override;
  void onUserStopAudioCapture(const char* user_id) override;
  void onFirstLocalAudioFrame(vexortc::StreamIndex index) override;
  void onFirstRemoteAudioFrame(const vexortc::RemoteStreamKey& key) override;
  void onStreamRemove(const vexortc::MediaStreamInfo& stream,
                      vexortc::StreamRemoveReason reason) override;
  void onStreamAdd(const vexortc::MediaStreamInfo& stream) override;
  void onUserPublishStream(const char* uid,
                           vexortc::MediaStreamType type) override;
  void onUserUnpublishStream(const char* uid,
                             vexortc::MediaStreamType type,
                             vexortc::StreamRemoveReason reason) override;
  void onUserPublishScreen(const char* uid,
                           vexortc::MediaStreamType type) override;
  void onUserUnpublishScreen(const char* uid,
                             vexortc::MediaStreamType type,
                             vexortc::StreamRemoveReason reason) override;
  void onStreamSubscribed(vexortc::SubscribeState state_code,
                          const char* user_id,
                          const vexortc::SubscribeConfig& info) override;
  void onSimulcastSubscribeFallback(
      const vexortc::RemoteStreamSwitch& event) override;
  void onStreamPublishSuccess(const char* user_id, bool is_screen) override;
  void onRoomMessageReceived(const char* uid, const char* message) override;
  void onRoomBinaryMessageReceived(const char* uid,
                                   int size,
                                   const uint8_t* message) override;
  void onUserMessageReceived(const char* uid, const char* message) override;
  void onUserBinaryMessageReceived(const char* uid,
                                   int size,
                                   const uint8_t* message) override;
  void onUserMessageSendResult(int64_t msgid, int error) override;
  void onRoomMessageSendResult(int64_t msgid, int error) override;
  void onRoomModeChanged(vexortc::RtcRoomMode mode) override;
  void onFirstLocalVideoFrameCaptured(vexortc::StreamIndex index,
                                      vexortc::VideoFrameInfo info) override;
  void onLocalVideoSizeChanged(vexortc::StreamIndex index,
                               const vexortc::VideoFrameInfo& info) override;
  void onRemoteVideoSizeChanged(vexortc::RemoteStreamKey key,
                                const vexortc::VideoFrameInfo& info) override;
  void onFirstRemoteVideoFrameRendered(
      vexortc::RemoteStreamKey key,
      const vexortc::VideoFrameInfo& info) override;
  void onFirstRemoteVideoFrameDecoded(
      vexortc::RemoteStreamKey key,
      const vexortc::VideoFrameInfo& info) override;
  void onUserMuteVideo(const char* uid, vexortc::MuteState mute) override;
  void onUserEnableLocalVideo(const char* uid, bool enabled) override;
  void onUserStartVideoCapture(const char* user_id) override;
  void onUserStopVideoCapture(const char* user_id) override;
  void onLocalAudioStateChanged(vexortc::LocalAudioStreamState state,
                                vexortc::LocalAudioStreamError error) override;
  void onRemoteAudioStateChanged(
      const vexortc::RemoteStreamKey& key,
      vexortc::RemoteAudioState state,
      vexortc::RemoteAudioStateChangeReason reason) override;
  void onLocalVideoStateChanged(vexortc::StreamIndex index,
                                vexortc::LocalVideoStreamState state,
                                vexortc::LocalVideoStreamError error) override;
  void onRemoteVideoStateChanged(
      vexortc::RemoteStreamKey key,
      vexortc::RemoteVideoState state,
      vexortc::RemoteVideoStateChangeReason reason) override;
  void onSubscribe(const char* user_id, bool is_reconnect) override;
  void onUnSubscribe(const char* user_id, bool is_reconnect) override;
  void onAudioFrameSendStateChanged(
      const vexortc::RtcUser& user,
      vexortc::FirstFrameSendState state) override;
  void onVideoFrameSendStateChanged(
      const vexortc::RtcUser& user,
      vexortc::FirstFrameSendState state) override;
  void onScreenVideoFrameSendStateChanged(
      const vexortc::RtcUser& user,
      vexortc::FirstFrameSendState state) override;
  void onAudioFramePlayStateChanged(
      const vexortc::RtcUser& user,
      vexortc::FirstFramePlayState state) override;
  void onVideoFramePlayStateChanged(
      const vexortc::RtcUser& user,
      vexortc::FirstFramePlayState state) override;
  void onScreenVideoFramePlayStateChanged(
      const vexortc::RtcUser& user,
      vexortc::FirstFramePlayState state) override;
  void onMaximumScreenShareFpsUpdated(int fps) override;
  void onMaximumScreenSharePixelsUpdated(int screen_pixels) override;
  void onNeedAvatar(const char* uid) override;
  void onVideoStreamBanned(const char* uid, bool banned) override;
  void onAudioStreamBanned(const char* uid, bool banned) override;
  void onForwardStreamStateChanged(vexortc::ForwardStreamStateInfo* infos,
                                   int info_count) override;
  void onForwardStreamEvent(vexortc::ForwardStreamEventInfo* infos,
                            int info_count) override;
  void onNetworkQuality(const vexortc::NetworkQualityStats& local_quality,
                        const vexortc::NetworkQualityStats* remote_qualities,
                        int remote_quality_num) override;
  void onPushPublicStreamResult(const char* public_stream_id,
                                int error_code) override;
  void onEchoTestResult(vexortc::EchoTestResult result) override;
  void onAVSyncStateChange(vexortc::AVSyncState state) override;
  void onCloudProxyConnected(int interval) override;

 private:
  // Runs `send` (delegate, kit) when the delegate implements `selector`.
  template <typename Send>
  void Forward(SEL selector, Send&& send);

  ObjcWeakSlot<id> delegate_;
  ObjcWeakSlot<id> engine_;
};

}  // namespace vexo

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_ENGINE_EVENT_HANDLER_H_
