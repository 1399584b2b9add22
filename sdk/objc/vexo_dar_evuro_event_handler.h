// The bridge that carries the DAREvuro engine's events to the facade's
// delegate (VexoDAREvuroDelegate) and its log reports to the facade's
// monitor delegate (VexoRTCMonitorDelegate).
//
// The facade owns the bridge (created in its initialiser, deleted after the
// engine is destroyed); the bridge holds the facade and the delegate by
// zeroing weak references and retains neither between events. The engine
// calls every operation on "rtc_callback_queue", one at a time; each one
// runs in an ObjcBridgeScope, loads the delegate retained, asks
// respondsToSelector: with the selector it sends, builds new values and
// calls the delegate synchronously on that thread. The facade loaded for an
// event is given back with ReleaseOnEngineMsgQueue: when the application
// let go of the facade meanwhile, its teardown (which stops this thread and
// waits for it) then runs on the engine message queue, not here. Nothing is
// reported back to the engine; an event the delegate does not implement is
// dropped.
#ifndef SDK_OBJC_VEXO_DAR_EVURO_EVENT_HANDLER_H_
#define SDK_OBJC_VEXO_DAR_EVURO_EVENT_HANDLER_H_

#ifdef __OBJC__

#include "sdk/objc/objc_weak_slot.h"
#include "sdk/objc/vexo_rtc_event_delegates.h"
#include "vexortc/vexo_rtc_event_handler.h"

namespace vexo {

class VexoDarEvuroEventHandler : public vexortc::IDAREvuroEventHandler {
 public:
  // `facade` (a VexoDAREvuro) is the first argument of every delegate call
  // and the source of the monitor delegate; both are held weakly.
  VexoDarEvuroEventHandler(id facade, id delegate);
  ~VexoDarEvuroEventHandler() override;
  VexoDarEvuroEventHandler(const VexoDarEvuroEventHandler&) = delete;
  VexoDarEvuroEventHandler& operator=(const VexoDarEvuroEventHandler&) = delete;

  // Points the bridge at another delegate (nil stops the events); any
  // thread. An event that loaded the previous one still goes to it.
  void setDelegate(id delegate);

  void onWarning(int warn) override;
  void onError(int err) override;
  // Dropped for error 701.
  void onAudioMixingStateChanged(int mix_id,
                                 vexortc::AudioMixingState state,
                                 vexortc::AudioMixingError error) override;
  void onAudioMixingPlayingProgress(int mix_id, int64_t progress) override;
  void onLogReport(const char* log_type, const char* log_content) override;
  // Delivered only for values 1 to 5.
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
  void onCreateRoomStateChanged(const char* room_id, int error_code) override;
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
  void onLocalAudioStateChanged(vexortc::LocalAudioStreamState state,
                                vexortc::LocalAudioStreamError error) override;
  void onUserStartAudioCapture(const char* room_id,
                               const char* user_id) override;
  void onUserStopAudioCapture(const char* room_id,
                              const char* user_id) override;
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
  void onUserStartVideoCapture(const char* room_id,
                               const char* user_id) override;
  void onUserStopVideoCapture(const char* room_id,
                              const char* user_id) override;
  void onLocalVideoSizeChanged(vexortc::StreamIndex index,
                               const vexortc::VideoFrameInfo& info) override;
  void onRemoteVideoSizeChanged(vexortc::RemoteStreamKey key,
                                const vexortc::VideoFrameInfo& info) override;
  // Delivered only for the main stream (index 0).
  void onFirstLocalVideoFrameCaptured(vexortc::StreamIndex index,
                                      vexortc::VideoFrameInfo info) override;
  void onUserMuteAudio(const char* room_id,
                       const char* user_id,
                       vexortc::MuteState mute_state) override;
  void onFirstRemoteAudioFrame(const vexortc::RemoteStreamKey& key) override;
  void onUserMuteVideo(const char* room_id,
                       const char* uid,
                       vexortc::MuteState mute) override;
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
  void onAudioFrameSendStateChanged(
      const char* room_id,
      const vexortc::RtcUser& user,
      vexortc::FirstFrameSendState state) override;
  void onVideoFrameSendStateChanged(
      const char* room_id,
      const vexortc::RtcUser& user,
      vexortc::FirstFrameSendState state) override;
  void onFirstRemoteVideoFrameRendered(
      vexortc::RemoteStreamKey key,
      const vexortc::VideoFrameInfo& info) override;
  void onFirstRemoteVideoFrameDecoded(
      vexortc::RemoteStreamKey key,
      const vexortc::VideoFrameInfo& info) override;
  void onScreenVideoFrameSendStateChanged(
      const char* room_id,
      const vexortc::RtcUser& user,
      vexortc::FirstFrameSendState state) override;
  void onAudioFramePlayStateChanged(
      const char* room_id,
      const vexortc::RtcUser& user,
      vexortc::FirstFramePlayState state) override;
  void onVideoFramePlayStateChanged(
      const char* room_id,
      const vexortc::RtcUser& user,
      vexortc::FirstFramePlayState state) override;
  void onScreenVideoFramePlayStateChanged(
      const char* room_id,
      const vexortc::RtcUser& user,
      vexortc::FirstFramePlayState state) override;
  void onFirstLocalAudioFrame(vexortc::StreamIndex index) override;
  void onPushPublicStreamResult(const char* room_id,
                                const char* public_stream_id,
                                int error_code) override;
  void onFirstPublicStreamAudioFrame(const char* public_stream_id) override;
  void onCloudProxyConnected(int interval) override;
  // Results above 6 arrive as 7.
  void onEchoTestResult(vexortc::EchoTestResult result) override;

 private:
  // Runs `send` (delegate, facade) when the delegate implements `selector`,
  // each loaded retained for the call.
  template <typename Send>
  void Forward(SEL selector, Send&& send);

  ObjcWeakSlot<id> delegate_;
  ObjcWeakSlot<id> facade_;
};

}  // namespace vexo

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_DAR_EVURO_EVENT_HANDLER_H_
