// Handler interfaces that the application implements for the DAREvuro engine
// and its rooms. Every operation has an empty default body, so an application
// overrides only what it needs. The engine calls them on its callback thread,
// one at a time; texts and records are valid only during the call.
#ifndef VEXORTC_VEXO_RTC_EVENT_HANDLER_H_
#define VEXORTC_VEXO_RTC_EVENT_HANDLER_H_

#include <stdint.h>

#include "vexortc/vexo_rtc_defines.h"

namespace vexortc {

// What the DAREvuro engine tells the application outside rooms: devices,
// audio mixing, local media, network, messages outside rooms, warnings and
// errors. None of the operations returns a value.
class IDAREvuroEventHandler {
 public:
  virtual ~IDAREvuroEventHandler() {}

  virtual void onWarning(int warn) { (void)warn; }
  virtual void onError(int err) { (void)err; }
  virtual void onAudioMixingStateChanged(int mix_id,
                                         AudioMixingState state,
                                         AudioMixingError error) {
    (void)mix_id, (void)state, (void)error;
  }
  virtual void onAudioMixingPlayingProgress(int mix_id, int64_t progress) {
    (void)mix_id, (void)progress;
  }
  virtual void onLogReport(const char* log_type, const char* log_content) {
    (void)log_type, (void)log_content;
  }
  virtual void onAudioPlaybackDeviceChanged(AudioPlaybackDevice device) {
    (void)device;
  }
  virtual void onAudioRouteChanged(AudioRoute route) { (void)route; }
  virtual void onConnectionStateChanged(ConnectionState state) { (void)state; }
  virtual void onNetworkTypeChanged(NetworkType type) { (void)type; }
  virtual void onSimulcastSubscribeFallback(const RemoteStreamSwitch& event) {
    (void)event;
  }
  virtual void onPerformanceAlarms(PerformanceAlarmMode mode,
                                   const char* room_id,
                                   PerformanceAlarmReason reason,
                                   const SourceWantedData& data) {
    (void)mode, (void)room_id, (void)reason, (void)data;
  }
  virtual void onMediaDeviceStateChanged(const char* device_id,
                                         MediaDeviceType device_type,
                                         MediaDeviceState device_state,
                                         MediaDeviceError device_error) {
    (void)device_id, (void)device_type, (void)device_state, (void)device_error;
  }
  virtual void onAudioDeviceStateChanged(const char* device_id,
                                         RTCAudioDeviceType device_type,
                                         MediaDeviceState device_state,
                                         MediaDeviceError device_error) {
    (void)device_id, (void)device_type, (void)device_state, (void)device_error;
  }
  virtual void onVideoDeviceStateChanged(const char* device_id,
                                         DAREvuroDeviceType device_type,
                                         MediaDeviceState device_state,
                                         MediaDeviceError device_error) {
    (void)device_id, (void)device_type, (void)device_state, (void)device_error;
  }
  virtual void onMediaDeviceWarning(const char* device_id,
                                    MediaDeviceType device_type,
                                    MediaDeviceWarning device_warning) {
    (void)device_id, (void)device_type, (void)device_warning;
  }
  virtual void onAudioDeviceWarning(const char* device_id,
                                    RTCAudioDeviceType device_type,
                                    MediaDeviceWarning device_warning) {
    (void)device_id, (void)device_type, (void)device_warning;
  }
  virtual void onVideoDeviceWarning(const char* device_id,
                                    DAREvuroDeviceType device_type,
                                    MediaDeviceWarning device_warning) {
    (void)device_id, (void)device_type, (void)device_warning;
  }
  virtual void onSysStats(const SysStats& stats) { (void)stats; }
  virtual void onCreateRoomStateChanged(const char* room_id, int error_code) {
    (void)room_id, (void)error_code;
  }
  virtual void onHttpProxyState(int state) { (void)state; }
  virtual void onHttpsProxyState(int state) { (void)state; }
  virtual void onSocks5ProxyState(int state,
                                  const char* cmd,
                                  const char* proxy_address,
                                  const char* local_address,
                                  const char* remote_address) {
    (void)state, (void)cmd, (void)proxy_address, (void)local_address,
        (void)remote_address;
  }
  virtual void onRecordingStateUpdate(StreamIndex type,
                                      RecordingState state,
                                      RecordingErrorCode error_code,
                                      RecordingInfo info) {
    (void)type, (void)state, (void)error_code, (void)info;
  }
  virtual void onRecordingProgressUpdate(StreamIndex type,
                                         RecordingProgress process,
                                         RecordingInfo info) {
    (void)type, (void)process, (void)info;
  }
  virtual void onLoginResult(const char* uid, int error_code, int elapsed) {
    (void)uid, (void)error_code, (void)elapsed;
  }
  virtual void onLogout() {}
  virtual void onServerParamsSetResult(int error) { (void)error; }
  virtual void onGetPeerOnlineStatus(const char* peer_user_id, int status) {
    (void)peer_user_id, (void)status;
  }
  virtual void onUserMessageReceivedOutsideRoom(const char* uid,
                                                const char* message) {
    (void)uid, (void)message;
  }
  virtual void onUserBinaryMessageReceivedOutsideRoom(const char* uid,
                                                      int size,
                                                      const uint8_t* message) {
    (void)uid, (void)size, (void)message;
  }
  virtual void onUserMessageSendResultOutsideRoom(int64_t msgid, int error) {
    (void)msgid, (void)error;
  }
  virtual void onServerMessageSendResult(int64_t msgid,
                                         int error,
                                         const ServerACKMsg& msg) {
    (void)msgid, (void)error, (void)msg;
  }
  virtual void onSEIMessageReceived(RemoteStreamKey stream_key,
                                    const uint8_t* message,
                                    int length) {
    (void)stream_key, (void)message, (void)length;
  }
  virtual void onSEIStreamUpdate(const RemoteStreamKey& key,
                                 SEIStreamEventType type) {
    (void)key, (void)type;
  }
  virtual void onRemoteAudioPropertiesReport(
      const RemoteAudioPropertiesInfo* audio_properties_infos,
      int audio_properties_info_number,
      int total_remote_volume) {
    (void)audio_properties_infos, (void)audio_properties_info_number,
        (void)total_remote_volume;
  }
  virtual void onLocalAudioPropertiesReport(
      const LocalAudioPropertiesInfo* audio_properties_infos,
      int audio_properties_info_number) {
    (void)audio_properties_infos, (void)audio_properties_info_number;
  }
  virtual void onAudioPlaybackDeviceTestVolume(int volume) { (void)volume; }
  virtual void onLocalAudioStateChanged(LocalAudioStreamState state,
                                        LocalAudioStreamError error) {
    (void)state, (void)error;
  }
  virtual void onUserStartAudioCapture(const char* room_id,
                                       const char* user_id) {
    (void)room_id, (void)user_id;
  }
  virtual void onUserStopAudioCapture(const char* room_id,
                                      const char* user_id) {
    (void)room_id, (void)user_id;
  }
  virtual void onActiveSpeaker(const char* room_id, const char* uid) {
    (void)room_id, (void)uid;
  }
  virtual void onStreamSyncInfoReceived(RemoteStreamKey stream_key,
                                        SyncInfoStreamType stream_type,
                                        const uint8_t* data,
                                        int length) {
    (void)stream_key, (void)stream_type, (void)data, (void)length;
  }
  virtual void onNetworkDetectionResult(NetworkDetectionLinkType type,
                                        NetworkQuality quality,
                                        int rtt,
                                        double lost_rate,
                                        int bitrate,
                                        int jitter) {
    (void)type, (void)quality, (void)rtt, (void)lost_rate, (void)bitrate,
        (void)jitter;
  }
  virtual void onNetworkDetectionStopped(NetworkDetectionStopReason reason) {
    (void)reason;
  }
  // The outcome of each attempt to start playing a public stream: the
  // server's code (200 accepted), or -1 when the server accepted but its
  // answer could not be applied (no media will flow; stop the play).
  virtual void onPlayPublicStreamResult(const char* public_stream_id,
                                        int error_code) {
    (void)public_stream_id, (void)error_code;
  }
  virtual void onPublicStreamSEIMessageReceived(const char* public_stream_id,
                                                const uint8_t* message,
                                                int length) {
    (void)public_stream_id, (void)message, (void)length;
  }
  virtual void onFirstPublicStreamVideoFrameDecoded(
      const char* public_stream_id,
      const VideoFrameInfo& info) {
    (void)public_stream_id, (void)info;
  }
  virtual void onUserStartVideoCapture(const char* room_id,
                                       const char* user_id) {
    (void)room_id, (void)user_id;
  }
  virtual void onUserStopVideoCapture(const char* room_id,
                                      const char* user_id) {
    (void)room_id, (void)user_id;
  }
  virtual void onLocalVideoSizeChanged(StreamIndex index,
                                       const VideoFrameInfo& info) {
    (void)index, (void)info;
  }
  virtual void onRemoteVideoSizeChanged(RemoteStreamKey key,
                                        const VideoFrameInfo& info) {
    (void)key, (void)info;
  }
  virtual void onFirstLocalVideoFrameCaptured(StreamIndex index,
                                              VideoFrameInfo info) {
    (void)index, (void)info;
  }
  virtual void onUserMuteAudio(const char* room_id,
                               const char* user_id,
                               MuteState mute_state) {
    (void)room_id, (void)user_id, (void)mute_state;
  }
  virtual void onFirstRemoteAudioFrame(const RemoteStreamKey& key) {
    (void)key;
  }
  virtual void onUserMuteVideo(const char* room_id,
                               const char* uid,
                               MuteState mute) {
    (void)room_id, (void)uid, (void)mute;
  }
  virtual void onRemoteAudioStateChanged(const RemoteStreamKey& key,
                                         RemoteAudioState state,
                                         RemoteAudioStateChangeReason reason) {
    (void)key, (void)state, (void)reason;
  }
  virtual void onLocalVideoStateChanged(StreamIndex index,
                                        LocalVideoStreamState state,
                                        LocalVideoStreamError error) {
    (void)index, (void)state, (void)error;
  }
  virtual void onRemoteVideoStateChanged(RemoteStreamKey key,
                                         RemoteVideoState state,
                                         RemoteVideoStateChangeReason reason) {
    (void)key, (void)state, (void)reason;
  }
  virtual void onAudioFrameSendStateChanged(const char* room_id,
                                            const RtcUser& user,
                                            FirstFrameSendState state) {
    (void)room_id, (void)user, (void)state;
  }
  virtual void onVideoFrameSendStateChanged(const char* room_id,
                                            const RtcUser& user,
                                            FirstFrameSendState state) {
    (void)room_id, (void)user, (void)state;
  }
  virtual void onFirstRemoteVideoFrameRendered(RemoteStreamKey key,
                                               const VideoFrameInfo& info) {
    (void)key, (void)info;
  }
  virtual void onFirstRemoteVideoFrameDecoded(RemoteStreamKey key,
                                              const VideoFrameInfo& info) {
    (void)key, (void)info;
  }
  virtual void onScreenVideoFrameSendStateChanged(const char* room_id,
                                                  const RtcUser& user,
                                                  FirstFrameSendState state) {
    (void)room_id, (void)user, (void)state;
  }
  virtual void onAudioFramePlayStateChanged(const char* room_id,
                                            const RtcUser& user,
                                            FirstFramePlayState state) {
    (void)room_id, (void)user, (void)state;
  }
  virtual void onVideoFramePlayStateChanged(const char* room_id,
                                            const RtcUser& user,
                                            FirstFramePlayState state) {
    (void)room_id, (void)user, (void)state;
  }
  virtual void onScreenVideoFramePlayStateChanged(const char* room_id,
                                                  const RtcUser& user,
                                                  FirstFramePlayState state) {
    (void)room_id, (void)user, (void)state;
  }
  virtual void onFirstLocalAudioFrame(StreamIndex index) { (void)index; }
  virtual void onPushPublicStreamResult(const char* room_id,
                                        const char* public_stream_id,
                                        int error_code) {
    (void)room_id, (void)public_stream_id, (void)error_code;
  }
  virtual void onFirstPublicStreamAudioFrame(const char* public_stream_id) {
    (void)public_stream_id;
  }
  virtual void onCloudProxyConnected(int interval) { (void)interval; }
  virtual void onEchoTestResult(EchoTestResult result) { (void)result; }
};

// What one room tells the application: its state, users, streams,
// messages, statistics and forwarding. None of the operations returns a
// value.
class IRTCRoomEventHandler {
 public:
  virtual ~IRTCRoomEventHandler() {}

  virtual void onRoomStateChanged(const char* room_id,
                                  const char* uid,
                                  int state,
                                  const char* extra_info) {
    (void)room_id, (void)uid, (void)state, (void)extra_info;
  }
  virtual void onStreamStateChanged(const char* room_id,
                                    const char* uid,
                                    int state,
                                    const char* extra_info) {
    (void)room_id, (void)uid, (void)state, (void)extra_info;
  }
  virtual void onLeaveRoom(const RtcRoomStats& stats) { (void)stats; }
  virtual void onRoomWarning(int warn) { (void)warn; }
  virtual void onRoomError(int err) { (void)err; }
  virtual void onTokenWillExpire() {}
  virtual void onRoomStats(const RtcRoomStats& stats) { (void)stats; }
  virtual void onLocalStreamStats(const LocalStreamStats& stats) {
    (void)stats;
  }
  virtual void onRemoteStreamStats(const RemoteStreamStats& stats) {
    (void)stats;
  }
  virtual void onUserJoined(const UserInfo& user_info, int elapsed) {
    (void)user_info, (void)elapsed;
  }
  virtual void onUserLeave(const char* uid, UserOfflineReason reason) {
    (void)uid, (void)reason;
  }
  virtual void onMuteAllRemoteAudio(const char* uid, MuteState mute_state) {
    (void)uid, (void)mute_state;
  }
  virtual void onMuteAllRemoteVideo(const char* uid, MuteState mute_state) {
    (void)uid, (void)mute_state;
  }
  virtual void onStreamRemove(const MediaStreamInfo& stream,
                              StreamRemoveReason reason) {
    (void)stream, (void)reason;
  }
  virtual void onStreamAdd(const MediaStreamInfo& stream) { (void)stream; }
  virtual void onUserPublishStream(const char* uid, MediaStreamType type) {
    (void)uid, (void)type;
  }
  virtual void onUserUnpublishStream(const char* uid,
                                     MediaStreamType type,
                                     StreamRemoveReason reason) {
    (void)uid, (void)type, (void)reason;
  }
  virtual void onUserPublishScreen(const char* uid, MediaStreamType type) {
    (void)uid, (void)type;
  }
  virtual void onUserUnpublishScreen(const char* uid,
                                     MediaStreamType type,
                                     StreamRemoveReason reason) {
    (void)uid, (void)type, (void)reason;
  }
  virtual void onStreamSubscribed(SubscribeState state_code,
                                  const char* user_id,
                                  const SubscribeConfig& info) {
    (void)state_code, (void)user_id, (void)info;
  }
  virtual void onStreamPublishSuccess(const char* user_id, bool is_screen) {
    (void)user_id, (void)is_screen;
  }
  virtual void onRoomMessageReceived(const char* uid, const char* message) {
    (void)uid, (void)message;
  }
  virtual void onRoomBinaryMessageReceived(const char* uid,
                                           int size,
                                           const uint8_t* message) {
    (void)uid, (void)size, (void)message;
  }
  virtual void onUserMessageReceived(const char* uid, const char* message) {
    (void)uid, (void)message;
  }
  virtual void onUserBinaryMessageReceived(const char* uid,
                                           int size,
                                           const uint8_t* message) {
    (void)uid, (void)size, (void)message;
  }
  virtual void onUserMessageSendResult(int64_t msgid, int error) {
    (void)msgid, (void)error;
  }
  virtual void onRoomMessageSendResult(int64_t msgid, int error) {
    (void)msgid, (void)error;
  }
  virtual void onRoomModeChanged(RtcRoomMode mode) { (void)mode; }
  virtual void onSubscribe(const char* user_id, bool is_reconnect) {
    (void)user_id, (void)is_reconnect;
  }
  virtual void onUnSubscribe(const char* user_id, bool is_reconnect) {
    (void)user_id, (void)is_reconnect;
  }
  virtual void onMaximumScreenShareFpsUpdated(int fps) { (void)fps; }
  virtual void onMaximumScreenSharePixelsUpdated(int screen_pixels) {
    (void)screen_pixels;
  }
  virtual void onNeedAvatar(const char* uid) { (void)uid; }
  virtual void onVideoStreamBanned(const char* uid, bool banned) {
    (void)uid, (void)banned;
  }
  virtual void onAVSyncStateChange(AVSyncState state) { (void)state; }
  virtual void onAudioStreamBanned(const char* uid, bool banned) {
    (void)uid, (void)banned;
  }
  virtual void onForwardStreamStateChanged(ForwardStreamStateInfo* infos,
                                           int info_count) {
    (void)infos, (void)info_count;
  }
  virtual void onForwardStreamEvent(ForwardStreamEventInfo* infos,
                                    int info_count) {
    (void)infos, (void)info_count;
  }
  virtual void onNetworkQuality(const NetworkQualityStats& local_quality,
                                const NetworkQualityStats* remote_qualities,
                                int remote_quality_num) {
    (void)local_quality, (void)remote_qualities, (void)remote_quality_num;
  }
};

// Observer of a live transcoding task given with its start request.
class ITranscoderObserver {
 public:
  virtual bool isSupportClientPushStream() { return false; }
  virtual void onStreamMixingEvent(StreamMixingEvent event,
                                   const char* task_id,
                                   StreamMixingErrorCode error,
                                   StreamMixingType mix_type) = 0;
  virtual ~ITranscoderObserver() {}
};

// Observer of a single stream pushed to a CDN.
class IPushSingleStreamToCDNObserver {
 public:
  virtual void onStreamPushEvent(SingleStreamPushEvent event,
                                 const char* task_id,
                                 int error) = 0;
  virtual ~IPushSingleStreamToCDNObserver() {}
};

}  // namespace vexortc

#endif  // VEXORTC_VEXO_RTC_EVENT_HANDLER_H_
