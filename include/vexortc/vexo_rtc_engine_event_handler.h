// Handler interface of the single-object engine (IRtcEngine). Every operation
// has an empty default body. The engine calls the operations on its callback
// thread, one at a time; texts and records are valid only during the call.
#ifndef VEXORTC_VEXO_RTC_ENGINE_EVENT_HANDLER_H_
#define VEXORTC_VEXO_RTC_ENGINE_EVENT_HANDLER_H_

#include <stdint.h>

#include "vexortc/vexo_rtc_defines.h"

namespace vexortc {

// What the single-object engine tells the application: states of rooms,
// users, streams, devices and the network, statistics, warnings and errors.
// The application implements the operations it needs; none returns a value.
class VEXO_RTC_API IRtcEngineEventHandler {
 public:
  // Detaches the handler from every engine and room that holds it: no call
  // reaches it afterwards. Called on another thread than the engine's
  // callback thread, it returns once a call on it in progress has ended;
  // inside one of its own calls it returns at once. An application may
  // therefore return from main, or destroy its handler, with the engine
  // still alive. This destructor runs after the derived class's destructor
  // and members: a call that runs meanwhile meets a handler being
  // destroyed. Destroy the engine (and its rooms) first where a handler may
  // still be called while it is being destroyed.
  virtual ~IRtcEngineEventHandler();

  // In game mode, another user's audio send mode is known or changed (the
  // engine of createGameRtcEngine; the others do not call it).
  virtual void onUserAudioSendModeChange(const char* uid, int mode) {
    (void)uid, (void)mode;
  }
  // In game mode, another user's audio receive mode is known or changed (the
  // engine of createGameRtcEngine; the others do not call it).
  virtual void onUserAudioRecvModeChange(const char* uid, int mode) {
    (void)uid, (void)mode;
  }
  // A warning of the engine (-5xxx media device and capture warnings, -2017
  // refused during an echo test, -6001 canvas without a view, and the causes
  // of an unreachable or lost service, -1085 to -1090 of ConnectionErrorCode,
  // while the engine goes on retrying); the engine goes on.
  // getErrorDescription tells each.
  virtual void onWarning(int warn) { (void)warn; }
  // An error of the engine: device errors (-4xxx) and connection errors such as
  // kConnectionErrorCertificateNotTrusted (-1085), which comes just before
  // onConnectionStateChanged(kConnectionStateFailed). getErrorDescription tells
  // each.
  virtual void onError(int err) { (void)err; }
  // The mixing started with IRtcEngine::startAudioMixing played to its end.
  virtual void onAudioMixingFinished() {}
  // The state of mixing `mix_id` changed, or an operation on it failed (state
  // failed, `error` says why).
  virtual void onAudioMixingStateChanged(int mix_id,
                                         AudioMixingState state,
                                         AudioMixingError error) {
    (void)mix_id, (void)state, (void)error;
  }
  // The position in ms of the playing file mixing, at the interval set with
  // setAudioMixingProgressInterval.
  virtual void onAudioMixingPlayingProgress(int mix_id, int64_t progress) {
    (void)mix_id, (void)progress;
  }
  // The effect `sound_id` played to its end.
  virtual void onAudioEffectFinished(int sound_id) { (void)sound_id; }
  // One log line, on the callback thread: the media layer's lines always,
  // the engine layer's only while file logging is off ("rtc.log_path" set
  // to empty text) and the process installs no log sink of its own.
  // `log_type` is the line's module tag, `log_content` "[thread] (file:line):
  // text" for engine lines and the line itself for media lines.
  virtual void onLogReport(const char* log_type, const char* log_content) {
    (void)log_type, (void)log_content;
  }
  // The playback device in use changed (speaker, headset, ...).
  virtual void onAudioPlaybackDeviceChanged(AudioPlaybackDevice device) {
    (void)device;
  }
  // The audio route changed.
  virtual void onAudioRouteChanged(AudioRoute route) { (void)route; }
  // The state of the connection to the service: connecting (2), connected (3),
  // reconnecting (4), reconnected (5), disconnected (1, the connection broke
  // and the engine reconnects), lost (6, broken for longer: remote users
  // leave until the reconnection), failed (7, the engine stopped trying; a
  // room being joined reports -1084). onWarning tells the cause first.
  virtual void onConnectionStateChanged(ConnectionState state) { (void)state; }
  // The type of the network the device uses changed.
  virtual void onNetworkTypeChanged(NetworkType type) { (void)type; }
  // The engine lowers (or restores) the sent video of `room_id` for `reason`;
  // `data` is what the sender wants.
  virtual void onPerformanceAlarms(PerformanceAlarmMode mode,
                                   const char* room_id,
                                   PerformanceAlarmReason reason,
                                   const SourceWantedData& data) {
    (void)mode, (void)room_id, (void)reason, (void)data;
  }
  // A media device (audio or video) started, stopped, was added or removed, or
  // failed with `device_error`.
  virtual void onMediaDeviceStateChanged(const char* device_id,
                                         MediaDeviceType device_type,
                                         MediaDeviceState device_state,
                                         MediaDeviceError device_error) {
    (void)device_id, (void)device_type, (void)device_state, (void)device_error;
  }
  // An audio device started, stopped, was added or removed, or failed with
  // `device_error`.
  virtual void onAudioDeviceStateChanged(const char* device_id,
                                         RTCAudioDeviceType device_type,
                                         MediaDeviceState device_state,
                                         MediaDeviceError device_error) {
    (void)device_id, (void)device_type, (void)device_state, (void)device_error;
  }
  // A video device started, stopped, was added or removed, or failed with
  // `device_error`.
  virtual void onVideoDeviceStateChanged(const char* device_id,
                                         DAREvuroDeviceType device_type,
                                         MediaDeviceState device_state,
                                         MediaDeviceError device_error) {
    (void)device_id, (void)device_type, (void)device_state, (void)device_error;
  }
  // A warning of a media device (for example silent or howling capture).
  virtual void onMediaDeviceWarning(const char* device_id,
                                    MediaDeviceType device_type,
                                    MediaDeviceWarning device_warning) {
    (void)device_id, (void)device_type, (void)device_warning;
  }
  // A warning of an audio device.
  virtual void onAudioDeviceWarning(const char* device_id,
                                    RTCAudioDeviceType device_type,
                                    MediaDeviceWarning device_warning) {
    (void)device_id, (void)device_type, (void)device_warning;
  }
  // A warning of a video device.
  virtual void onVideoDeviceWarning(const char* device_id,
                                    DAREvuroDeviceType device_type,
                                    MediaDeviceWarning device_warning) {
    (void)device_id, (void)device_type, (void)device_warning;
  }
  // The process's and the system's CPU and memory use, periodically.
  virtual void onSysStats(const SysStats& stats) { (void)stats; }
  // The state of the HTTP proxy connection set with the proxy parameters.
  virtual void onHttpProxyState(int state) { (void)state; }
  // The state of the HTTPS proxy connection.
  virtual void onHttpsProxyState(int state) { (void)state; }
  // The state of the SOCKS5 proxy connection, with the command and the
  // addresses involved.
  virtual void onSocks5ProxyState(int state,
                                  const char* cmd,
                                  const char* proxy_address,
                                  const char* local_address,
                                  const char* remote_address) {
    (void)state, (void)cmd, (void)proxy_address, (void)local_address,
        (void)remote_address;
  }
  // The local recording of the `type` stream started, stopped or failed with
  // `error_code`; `info` names the file.
  virtual void onRecordingStateUpdate(StreamIndex type,
                                      RecordingState state,
                                      RecordingErrorCode error_code,
                                      RecordingInfo info) {
    (void)type, (void)state, (void)error_code, (void)info;
  }
  // The progress (duration, size) of the local recording of the `type` stream.
  virtual void onRecordingProgressUpdate(StreamIndex type,
                                         RecordingProgress process,
                                         RecordingInfo info) {
    (void)type, (void)process, (void)info;
  }
  // The outcome of login after `elapsed` ms: 0 logged in; the login's own
  // codes -1000 (token refused), -1001 (failed, no more retries), -1002
  // (refused with 708) and -1003 (still retrying, every third retry).
  virtual void onLoginResult(const char* uid, int error_code, int elapsed) {
    (void)uid, (void)error_code, (void)elapsed;
  }
  // The logout completed.
  virtual void onLogout() {}
  // The outcome of setServerParams: the service's answer code.
  virtual void onServerParamsSetResult(int error) { (void)error; }
  // The online status of `peer_user_id` asked for with getPeerOnlineStatus.
  virtual void onGetPeerOnlineStatus(const char* peer_user_id, int status) {
    (void)peer_user_id, (void)status;
  }
  // A text message `uid` sent to this logged-in user outside rooms.
  virtual void onUserMessageReceivedOutsideRoom(const char* uid,
                                                const char* message) {
    (void)uid, (void)message;
  }
  // `size` bytes `uid` sent to this logged-in user outside rooms.
  virtual void onUserBinaryMessageReceivedOutsideRoom(const char* uid,
                                                      int size,
                                                      const uint8_t* message) {
    (void)uid, (void)size, (void)message;
  }
  // The outcome of the message of id `msgid` sent outside rooms (0 delivered,
  // or an error code).
  virtual void onUserMessageSendResultOutsideRoom(int64_t msgid, int error) {
    (void)msgid, (void)error;
  }
  // The outcome of sendServerMessage / sendServerBinaryMessage of id `msgid`,
  // with the service's answer.
  virtual void onServerMessageSendResult(int64_t msgid,
                                         int error,
                                         const ServerACKMsg& msg) {
    (void)msgid, (void)error, (void)msg;
  }
  // An SEI message that the publisher of `stream_key` sent with its video.
  virtual void onSEIMessageReceived(RemoteStreamKey stream_key,
                                    const uint8_t* message,
                                    int length) {
    (void)stream_key, (void)message, (void)length;
  }
  // A stream that carries only SEI messages started or stopped.
  virtual void onSEIStreamUpdate(const RemoteStreamKey& key,
                                 SEIStreamEventType type) {
    (void)key, (void)type;
  }
  // The volume of each remote stream, at the interval set with
  // enableAudioPropertiesReport.
  virtual void onRemoteAudioPropertiesReport(
      const RemoteAudioPropertiesInfo* audio_properties_infos,
      int audio_properties_info_number,
      int total_remote_volume) {
    (void)audio_properties_infos, (void)audio_properties_info_number,
        (void)total_remote_volume;
  }
  // The volume of the local streams, at the interval set with
  // enableAudioPropertiesReport.
  virtual void onLocalAudioPropertiesReport(
      const LocalAudioPropertiesInfo* audio_properties_infos,
      int audio_properties_info_number) {
    (void)audio_properties_infos, (void)audio_properties_info_number;
  }
  // The playback device test's volume, at the interval given to the test.
  virtual void onAudioPlaybackDeviceTestVolume(int volume) { (void)volume; }
  // The loudest user of `room_id` changed.
  virtual void onActiveSpeaker(const char* room_id, const char* uid) {
    (void)room_id, (void)uid;
  }
  // Sync information that the publisher of `stream_key` sent with
  // sendStreamSyncInfo.
  virtual void onStreamSyncInfoReceived(RemoteStreamKey stream_key,
                                        SyncInfoStreamType stream_type,
                                        const uint8_t* data,
                                        int length) {
    (void)stream_key, (void)stream_type, (void)data, (void)length;
  }
  // A result of the network detection (startNetworkDetection) for the up- or
  // downlink.
  virtual void onNetworkDetectionResult(NetworkDetectionLinkType type,
                                        NetworkQuality quality,
                                        int rtt,
                                        double lost_rate,
                                        int bitrate,
                                        int jitter) {
    (void)type, (void)quality, (void)rtt, (void)lost_rate, (void)bitrate,
        (void)jitter;
  }
  // The network detection stopped, for `reason`.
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
  // An SEI message carried by the public stream being played.
  virtual void onPublicStreamSEIMessageReceived(const char* public_stream_id,
                                                const uint8_t* message,
                                                int length) {
    (void)public_stream_id, (void)message, (void)length;
  }
  // The first video frame of the played public stream was decoded.
  virtual void onFirstPublicStreamVideoFrameDecoded(
      const char* public_stream_id,
      const VideoFrameInfo& info) {
    (void)public_stream_id, (void)info;
  }
  // The first audio frame of the played public stream arrived.
  virtual void onFirstPublicStreamAudioFrame(const char* public_stream_id) {
    (void)public_stream_id;
  }
  // The join state of `uid` in `room_id`: 0 joined (after joinRoom or a
  // reconnection), or a negative code when the join failed or the room was left
  // by the service (-1000 token, -1001 join failed, -1004 logged in elsewhere,
  // -1006 kicked, -1009 token expired, -1011 dissolved, -1084 connection
  // failed); `extra_info` is JSON text from the service, often empty.
  virtual void onRoomStateChanged(const char* room_id,
                                  const char* uid,
                                  int state,
                                  const char* extra_info) {
    (void)room_id, (void)uid, (void)state, (void)extra_info;
  }
  // A publish or subscribe of `uid`'s stream ended in `state`, an error or
  // warning code (-1002, -1080, -2002, -2009, -2014, ...).
  virtual void onStreamStateChanged(const char* room_id,
                                    const char* uid,
                                    int state,
                                    const char* extra_info) {
    (void)room_id, (void)uid, (void)state, (void)extra_info;
  }
  // The room was left (leaveRoom or a service-side leave); `stats` sums up the
  // session.
  virtual void onLeaveRoom(const RtcRoomStats& stats) { (void)stats; }
  // The token expires soon: hand a new one to updateToken.
  virtual void onTokenWillExpire() {}
  // The volumes of the speakers (`speaker_number` entries: the local user's
  // and each subscribed remote user's, 0 to 255 linear and -127 to 0 dB
  // non-linear, from the levels the audio engine meters) and the total of
  // the played remote audio (0 to 255), at the interval set with
  // setAudioVolumeIndicationInterval; on the engine's callback thread.
  virtual void onAudioVolumeIndication(const AudioVolumeInfo* speakers,
                                       int speaker_number,
                                       int total_vol) {
    (void)speakers, (void)speaker_number, (void)total_vol;
  }
  // Statistics of the whole room, periodically while joined.
  virtual void onRoomStats(const RtcRoomStats& stats) { (void)stats; }
  // Statistics of each published local stream, periodically.
  virtual void onLocalStreamStats(const LocalStreamStats& stats) {
    (void)stats;
  }
  // Statistics of each subscribed remote stream, periodically.
  virtual void onRemoteStreamStats(const RemoteStreamStats& stats) {
    (void)stats;
  }
  // A visible user joined (or was in the room when this user joined); `elapsed`
  // is a time in ms the service gives with it.
  virtual void onUserJoined(const UserInfo& user_info, int elapsed) {
    (void)user_info, (void)elapsed;
  }
  // A user left the room, for `reason`.
  virtual void onUserLeave(const char* uid, UserOfflineReason reason) {
    (void)uid, (void)reason;
  }
  // `uid` muted or unmuted the audio of every remote user.
  virtual void onMuteAllRemoteAudio(const char* uid, MuteState mute_state) {
    (void)uid, (void)mute_state;
  }
  // `uid` muted or unmuted the video of every remote user.
  virtual void onMuteAllRemoteVideo(const char* uid, MuteState mute_state) {
    (void)uid, (void)mute_state;
  }
  // `user_id` muted or unmuted its audio.
  virtual void onUserMuteAudio(const char* user_id, MuteState mute_state) {
    (void)user_id, (void)mute_state;
  }
  // `uid` turned its local audio on or off.
  virtual void onUserEnableLocalAudio(const char* uid, bool enabled) {
    (void)uid, (void)enabled;
  }
  // `user_id` started its audio capture.
  virtual void onUserStartAudioCapture(const char* user_id) { (void)user_id; }
  // `user_id` stopped its audio capture.
  virtual void onUserStopAudioCapture(const char* user_id) { (void)user_id; }
  // The first local audio frame of the `index` stream was sent.
  virtual void onFirstLocalAudioFrame(StreamIndex index) { (void)index; }
  // The first audio frame of the remote stream `key` arrived.
  virtual void onFirstRemoteAudioFrame(const RemoteStreamKey& key) {
    (void)key;
  }
  // A remote stream went away, for `reason`.
  virtual void onStreamRemove(const MediaStreamInfo& stream,
                              StreamRemoveReason reason) {
    (void)stream, (void)reason;
  }
  // A remote stream can be subscribed now.
  virtual void onStreamAdd(const MediaStreamInfo& stream) { (void)stream; }
  // `uid` published the `type` media of its main stream.
  virtual void onUserPublishStream(const char* uid, MediaStreamType type) {
    (void)uid, (void)type;
  }
  // `uid` stopped publishing the `type` media of its main stream, for `reason`.
  virtual void onUserUnpublishStream(const char* uid,
                                     MediaStreamType type,
                                     StreamRemoveReason reason) {
    (void)uid, (void)type, (void)reason;
  }
  // `uid` published the `type` media of its screen stream.
  virtual void onUserPublishScreen(const char* uid, MediaStreamType type) {
    (void)uid, (void)type;
  }
  // `uid` stopped publishing its screen stream's `type` media, for `reason`.
  virtual void onUserUnpublishScreen(const char* uid,
                                     MediaStreamType type,
                                     StreamRemoveReason reason) {
    (void)uid, (void)type, (void)reason;
  }
  // The outcome of a subscription to `user_id`'s stream, with the subscription
  // as the service accepted it.
  virtual void onStreamSubscribed(SubscribeState state_code,
                                  const char* user_id,
                                  const SubscribeConfig& info) {
    (void)state_code, (void)user_id, (void)info;
  }
  // A subscribed stream fell back to (or came back from) a smaller simulcast
  // layer.
  virtual void onSimulcastSubscribeFallback(const RemoteStreamSwitch& event) {
    (void)event;
  }
  // The service accepted this user's main or screen stream publication.
  virtual void onStreamPublishSuccess(const char* user_id, bool is_screen) {
    (void)user_id, (void)is_screen;
  }
  // A text message `uid` sent to the whole room.
  virtual void onRoomMessageReceived(const char* uid, const char* message) {
    (void)uid, (void)message;
  }
  // `size` bytes `uid` sent to the whole room.
  virtual void onRoomBinaryMessageReceived(const char* uid,
                                           int size,
                                           const uint8_t* message) {
    (void)uid, (void)size, (void)message;
  }
  // A text message `uid` sent to this user.
  virtual void onUserMessageReceived(const char* uid, const char* message) {
    (void)uid, (void)message;
  }
  // `size` bytes `uid` sent to this user.
  virtual void onUserBinaryMessageReceived(const char* uid,
                                           int size,
                                           const uint8_t* message) {
    (void)uid, (void)size, (void)message;
  }
  // The outcome of the user message of id `msgid`: 0 delivered, 100 not joined,
  // 103 too long, 104 empty user id, or the service's code.
  virtual void onUserMessageSendResult(int64_t msgid, int error) {
    (void)msgid, (void)error;
  }
  // The outcome of the room message of id `msgid`: 0 delivered, 100 not joined,
  // 103 too long, or the service's code.
  virtual void onRoomMessageSendResult(int64_t msgid, int error) {
    (void)msgid, (void)error;
  }
  // The room's mode changed.
  virtual void onRoomModeChanged(RtcRoomMode mode) { (void)mode; }
  // The first frame of the local `index` stream was captured.
  virtual void onFirstLocalVideoFrameCaptured(StreamIndex index,
                                              VideoFrameInfo info) {
    (void)index, (void)info;
  }
  // The size of the local `index` stream's video changed.
  virtual void onLocalVideoSizeChanged(StreamIndex index,
                                       const VideoFrameInfo& info) {
    (void)index, (void)info;
  }
  // The size of the remote stream `key`'s video changed.
  virtual void onRemoteVideoSizeChanged(RemoteStreamKey key,
                                        const VideoFrameInfo& info) {
    (void)key, (void)info;
  }
  // The first frame of the remote stream `key` was rendered.
  virtual void onFirstRemoteVideoFrameRendered(RemoteStreamKey key,
                                               const VideoFrameInfo& info) {
    (void)key, (void)info;
  }
  // The first frame of the remote stream `key` was decoded.
  virtual void onFirstRemoteVideoFrameDecoded(RemoteStreamKey key,
                                              const VideoFrameInfo& info) {
    (void)key, (void)info;
  }
  // The user muted or unmuted its video.
  virtual void onUserMuteVideo(const char* uid, MuteState mute) {
    (void)uid, (void)mute;
  }
  // `uid` turned its local video on or off.
  virtual void onUserEnableLocalVideo(const char* uid, bool enabled) {
    (void)uid, (void)enabled;
  }
  // `user_id` started its video capture.
  virtual void onUserStartVideoCapture(const char* user_id) { (void)user_id; }
  // `user_id` stopped its video capture.
  virtual void onUserStopVideoCapture(const char* user_id) { (void)user_id; }
  // The state of the local audio (capture and sending) changed; `error` tells
  // why when it failed.
  virtual void onLocalAudioStateChanged(LocalAudioStreamState state,
                                        LocalAudioStreamError error) {
    (void)state, (void)error;
  }
  // The state of the remote stream `key`'s audio changed, for `reason`.
  virtual void onRemoteAudioStateChanged(const RemoteStreamKey& key,
                                         RemoteAudioState state,
                                         RemoteAudioStateChangeReason reason) {
    (void)key, (void)state, (void)reason;
  }
  // The state of the local `index` video changed; `error` tells why when it
  // failed.
  virtual void onLocalVideoStateChanged(StreamIndex index,
                                        LocalVideoStreamState state,
                                        LocalVideoStreamError error) {
    (void)index, (void)state, (void)error;
  }
  // The state of the remote stream `key`'s video changed, for `reason`.
  virtual void onRemoteVideoStateChanged(RemoteStreamKey key,
                                         RemoteVideoState state,
                                         RemoteVideoStateChangeReason reason) {
    (void)key, (void)state, (void)reason;
  }
  // A subscription of `user_id`'s stream started (`is_reconnect`: again, after
  // a reconnection).
  virtual void onSubscribe(const char* user_id, bool is_reconnect) {
    (void)user_id, (void)is_reconnect;
  }
  // A subscription of `user_id`'s stream ended.
  virtual void onUnSubscribe(const char* user_id, bool is_reconnect) {
    (void)user_id, (void)is_reconnect;
  }
  // The first local audio frame was sent (or sending stopped) in the room.
  virtual void onAudioFrameSendStateChanged(const RtcUser& user,
                                            FirstFrameSendState state) {
    (void)user, (void)state;
  }
  // The first local video frame was sent (or sending stopped) in the room.
  virtual void onVideoFrameSendStateChanged(const RtcUser& user,
                                            FirstFrameSendState state) {
    (void)user, (void)state;
  }
  // The first local screen frame was sent (or sending stopped) in the room.
  virtual void onScreenVideoFrameSendStateChanged(const RtcUser& user,
                                                  FirstFrameSendState state) {
    (void)user, (void)state;
  }
  // The first audio frame of the user was played (or playing stopped).
  virtual void onAudioFramePlayStateChanged(const RtcUser& user,
                                            FirstFramePlayState state) {
    (void)user, (void)state;
  }
  // The first video frame of the user was played (or playing stopped).
  virtual void onVideoFramePlayStateChanged(const RtcUser& user,
                                            FirstFramePlayState state) {
    (void)user, (void)state;
  }
  // The first screen frame of the user was played (or playing stopped).
  virtual void onScreenVideoFramePlayStateChanged(const RtcUser& user,
                                                  FirstFramePlayState state) {
    (void)user, (void)state;
  }
  // Reserved: this engine does not call it.
  virtual void onMaximumScreenShareFpsUpdated(int fps) { (void)fps; }
  // Reserved: this engine does not call it.
  virtual void onMaximumScreenSharePixelsUpdated(int screen_pixels) {
    (void)screen_pixels;
  }
  // Reserved: this engine does not call it.
  virtual void onNeedAvatar(const char* uid) { (void)uid; }
  // The service banned (or allowed again) `uid`'s video.
  virtual void onVideoStreamBanned(const char* uid, bool banned) {
    (void)uid, (void)banned;
  }
  // The service banned (or allowed again) `uid`'s audio.
  virtual void onAudioStreamBanned(const char* uid, bool banned) {
    (void)uid, (void)banned;
  }
  // The state of forwarding the local streams to each of `info_count` rooms
  // (errors 1201 to 1205).
  virtual void onForwardStreamStateChanged(ForwardStreamStateInfo* infos,
                                           int info_count) {
    (void)infos, (void)info_count;
  }
  // Events of forwarding the local streams to each of `info_count` rooms.
  virtual void onForwardStreamEvent(ForwardStreamEventInfo* infos,
                                    int info_count) {
    (void)infos, (void)info_count;
  }
  // The uplink and downlink quality of the local user and of
  // `remote_quality_num` remote users, periodically while joined.
  virtual void onNetworkQuality(const NetworkQualityStats& local_quality,
                                const NetworkQualityStats* remote_qualities,
                                int remote_quality_num) {
    (void)local_quality, (void)remote_qualities, (void)remote_quality_num;
  }
  // The outcome of startPushPublicStream for `public_stream_id`. Not
  // called by this engine yet.
  virtual void onPushPublicStreamResult(const char* public_stream_id,
                                        int error_code) {
    (void)public_stream_id, (void)error_code;
  }
  // The result of the echo test started with startEchoTest.
  virtual void onEchoTestResult(EchoTestResult result) { (void)result; }
  // The state of the audio/video sync set with setMultiDeviceAVSync.
  virtual void onAVSyncStateChange(AVSyncState state) { (void)state; }
  // The cloud proxy was reached after `interval` ms.
  virtual void onCloudProxyConnected(int interval) { (void)interval; }
};

}  // namespace vexortc

#endif  // VEXORTC_VEXO_RTC_ENGINE_EVENT_HANDLER_H_
