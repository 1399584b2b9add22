#include "sdk/objc/vexo_rtc_engine_event_handler.h"

#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_rtc_dispatch_queues.h"
#include "sdk/objc/vexo_rtc_engine_kit.h"
#include "sdk/objc/vexo_rtc_event_conversions.h"

// Sends one selector when the delegate implements it; `delegate` and `kit`
// name the references loaded for the call.
#define VEXO_KIT_FORWARD(selector_words, ...)                              \
  Forward(@selector selector_words,                                        \
          [&](id<VexoRTCEngineDelegate> delegate, VexoRTCEngineKit* kit) { \
            __VA_ARGS__;                                                   \
          })

namespace vexo {
namespace {

// The line the engine kit's verbose log reports name.
constexpr int kEngineLogReportLine = 760;

}  // namespace

VexoRtcEngineEventHandler::VexoRtcEngineEventHandler(id engine, id delegate) {
  engine_.Init(engine);
  delegate_.Init(delegate);
}

VexoRtcEngineEventHandler::~VexoRtcEngineEventHandler() {
  delegate_.Destroy();
  engine_.Destroy();
}

void VexoRtcEngineEventHandler::setDelegate(id delegate) {
  delegate_.Store(delegate);
}

template <typename Send>
void VexoRtcEngineEventHandler::Forward(SEL selector, Send&& send) {
  ObjcBridgeScope scope;
  id probe = delegate_.LoadRetained();
  const bool responds = [probe respondsToSelector:selector];
  [probe release];
  if (!responds)
    return;
  id delegate = delegate_.LoadRetained();
  EngineMsgQueueRelease kit(engine_.LoadRetained());
  send(delegate, kit.get());
  [delegate release];
}

void VexoRtcEngineEventHandler::onUserAudioSendModeChange(const char* uid,
                                                          int mode) {
  VEXO_KIT_FORWARD(
      (rtcEngine:didUserAudioSendModeChange:mode:),
      [delegate rtcEngine:kit
          didUserAudioSendModeChange:EventString(uid)
                                mode:static_cast<NSUInteger>(
                                         static_cast<NSInteger>(mode))]);
}

void VexoRtcEngineEventHandler::onUserAudioRecvModeChange(const char* uid,
                                                          int mode) {
  VEXO_KIT_FORWARD(
      (rtcEngine:didUserAudioRecvModeChange:mode:),
      [delegate rtcEngine:kit
          didUserAudioRecvModeChange:EventString(uid)
                                mode:static_cast<NSUInteger>(
                                         static_cast<NSInteger>(mode))]);
}

void VexoRtcEngineEventHandler::onWarning(int warn) {
  VEXO_KIT_FORWARD((rtcEngine:onWarning:), [delegate rtcEngine:kit
                                                     onWarning:warn]);
}

void VexoRtcEngineEventHandler::onError(int err) {
  VEXO_KIT_FORWARD((rtcEngine:onError:), [delegate rtcEngine:kit onError:err]);
}

void VexoRtcEngineEventHandler::onAudioMixingFinished() {
  VEXO_KIT_FORWARD((rtcEngineLocalAudioMixingDidFinish:),
                   [delegate rtcEngineLocalAudioMixingDidFinish:kit]);
}

void VexoRtcEngineEventHandler::onAudioMixingStateChanged(
    int mix_id,
    vexortc::AudioMixingState state,
    vexortc::AudioMixingError error) {
  if (EventRaw(error) == 701)
    return;
  VEXO_KIT_FORWARD((rtcEngine:onAudioMixingStateChanged:state:error:),
                   [delegate rtcEngine:kit
                       onAudioMixingStateChanged:mix_id
                                           state:EventZext(state)
                                           error:EventZext(error)]);
}

void VexoRtcEngineEventHandler::onAudioMixingPlayingProgress(int mix_id,
                                                             int64_t progress) {
  VEXO_KIT_FORWARD((rtcEngine:onAudioMixingPlayingProgress:progress:),
                   [delegate rtcEngine:kit
                       onAudioMixingPlayingProgress:mix_id
                                           progress:progress]);
}

void VexoRtcEngineEventHandler::onAudioEffectFinished(int sound_id) {
  VEXO_KIT_FORWARD((rtcEngineDidAudioEffectFinish:soundId:),
                   [delegate rtcEngineDidAudioEffectFinish:kit
                                                   soundId:sound_id]);
}

void VexoRtcEngineEventHandler::onLogReport(const char* log_type,
                                            const char* log_content) {
  ObjcBridgeScope scope;
  EngineMsgQueueRelease kit(engine_.LoadRetained());
  DeliverLogReport(kit.get(), log_type, log_content, __FILE__,
                   kEngineLogReportLine);
}

void VexoRtcEngineEventHandler::onAudioPlaybackDeviceChanged(
    vexortc::AudioPlaybackDevice device) {
  const int32_t value = EventRaw(device);
  if (value < 1 || value > 5)
    return;
  VEXO_KIT_FORWARD((rtcEngine:onAudioPlaybackDeviceChanged:),
                   [delegate rtcEngine:kit onAudioPlaybackDeviceChanged:value]);
}

void VexoRtcEngineEventHandler::onAudioRouteChanged(vexortc::AudioRoute route) {
  const int32_t value = EventRaw(route);
  if (value < 1 || value > 5)
    return;
  VEXO_KIT_FORWARD((rtcEngine:onAudioRouteChanged:),
                   [delegate rtcEngine:kit onAudioRouteChanged:value]);
}

void VexoRtcEngineEventHandler::onConnectionStateChanged(
    vexortc::ConnectionState state) {
  VEXO_KIT_FORWARD((rtcEngine:connectionChangedToState:),
                   [delegate rtcEngine:kit
                       connectionChangedToState:EventZext(state)]);
}

void VexoRtcEngineEventHandler::onNetworkTypeChanged(
    vexortc::NetworkType type) {
  VEXO_KIT_FORWARD((rtcEngine:networkTypeChangedToType:),
                   [delegate rtcEngine:kit
                       networkTypeChangedToType:EventZext(type)]);
}

void VexoRtcEngineEventHandler::onPerformanceAlarms(
    vexortc::PerformanceAlarmMode mode,
    const char* room_id,
    vexortc::PerformanceAlarmReason reason,
    const vexortc::SourceWantedData& data) {
  VEXO_KIT_FORWARD(
      (rtcEngine:onPerformanceAlarmsWithMode:roomId:reason:sourceWantedData:),
      [delegate rtcEngine:kit
          onPerformanceAlarmsWithMode:EventRaw(mode) != 0 ? 1 : 0
                               roomId:EventString(room_id)
                               reason:EventBelow(reason, 3, 3)
                     sourceWantedData:EventSourceWantedData(data)]);
}

void VexoRtcEngineEventHandler::onMediaDeviceStateChanged(
    const char* device_id,
    vexortc::MediaDeviceType device_type,
    vexortc::MediaDeviceState device_state,
    vexortc::MediaDeviceError device_error) {
  VEXO_KIT_FORWARD((rtcEngine:onMediaDeviceStateChanged:device_type:device_state
:device_error:),
                   [delegate rtcEngine:kit
                       onMediaDeviceStateChanged:EventString(device_id)
                                     device_type:EventZext(device_type)
                                    device_state:EventZext(device_state)
                                    device_error:EventZext(device_error)]);
}

void VexoRtcEngineEventHandler::onAudioDeviceStateChanged(
    const char* device_id,
    vexortc::RTCAudioDeviceType device_type,
    vexortc::MediaDeviceState device_state,
    vexortc::MediaDeviceError device_error) {
  VEXO_KIT_FORWARD((rtcEngine:onAudioDeviceStateChanged:device_type:device_state
:device_error:),
                   [delegate rtcEngine:kit
                       onAudioDeviceStateChanged:EventString(device_id)
                                     device_type:EventZext(device_type)
                                    device_state:EventZext(device_state)
                                    device_error:EventZext(device_error)]);
}

void VexoRtcEngineEventHandler::onVideoDeviceStateChanged(
    const char* device_id,
    vexortc::DAREvuroDeviceType device_type,
    vexortc::MediaDeviceState device_state,
    vexortc::MediaDeviceError device_error) {
  VEXO_KIT_FORWARD((rtcEngine:onVideoDeviceStateChanged:device_type:device_state
:device_error:),
                   [delegate rtcEngine:kit
                       onVideoDeviceStateChanged:EventString(device_id)
                                     device_type:EventZext(device_type)
                                    device_state:EventZext(device_state)
                                    device_error:EventZext(device_error)]);
}

void VexoRtcEngineEventHandler::onMediaDeviceWarning(
    const char* device_id,
    vexortc::MediaDeviceType device_type,
    vexortc::MediaDeviceWarning device_warning) {
  VEXO_KIT_FORWARD((rtcEngine:onMediaDeviceWarning:deviceType:deviceWarning:),
                   [delegate rtcEngine:kit
                       onMediaDeviceWarning:EventString(device_id)
                                 deviceType:EventZext(device_type)
                              deviceWarning:EventZext(device_warning)]);
}

void VexoRtcEngineEventHandler::onAudioDeviceWarning(
    const char* device_id,
    vexortc::RTCAudioDeviceType device_type,
    vexortc::MediaDeviceWarning device_warning) {
  VEXO_KIT_FORWARD((rtcEngine:onAudioDeviceWarning:deviceType:deviceWarning:),
                   [delegate rtcEngine:kit
                       onAudioDeviceWarning:EventString(device_id)
                                 deviceType:EventZext(device_type)
                              deviceWarning:EventZext(device_warning)]);
}

void VexoRtcEngineEventHandler::onVideoDeviceWarning(
    const char* device_id,
    vexortc::DAREvuroDeviceType device_type,
    vexortc::MediaDeviceWarning device_warning) {
  VEXO_KIT_FORWARD((rtcEngine:onVideoDeviceWarning:deviceType:deviceWarning:),
                   [delegate rtcEngine:kit
                       onVideoDeviceWarning:EventString(device_id)
                                 deviceType:EventZext(device_type)
                              deviceWarning:EventZext(device_warning)]);
}

void VexoRtcEngineEventHandler::onSysStats(const vexortc::SysStats& stats) {
  VEXO_KIT_FORWARD((rtcEngine:reportSysStats:),
                   [delegate rtcEngine:kit
                        reportSysStats:EventSysStats(stats)]);
}

void VexoRtcEngineEventHandler::onHttpProxyState(int state) {
  VEXO_KIT_FORWARD((rtcEngine:onHttpProxyState:), [delegate rtcEngine:kit
                                                      onHttpProxyState:state]);
}

void VexoRtcEngineEventHandler::onHttpsProxyState(int state) {
  VEXO_KIT_FORWARD((rtcEngine:onHttpsProxyState:),
                   [delegate rtcEngine:kit onHttpsProxyState:state]);
}

void VexoRtcEngineEventHandler::onSocks5ProxyState(int state,
                                                   const char* cmd,
                                                   const char* proxy_address,
                                                   const char* local_address,
                                                   const char* remote_address) {
  VEXO_KIT_FORWARD((rtcEngine:onSocks5ProxyState:cmd:proxy_address:local_address
:remote_address:),
                   [delegate rtcEngine:kit
                       onSocks5ProxyState:state
                                      cmd:EventString(cmd)
                            proxy_address:EventString(proxy_address)
                            local_address:EventString(local_address)
                           remote_address:EventString(remote_address)]);
}

void VexoRtcEngineEventHandler::onRecordingStateUpdate(
    vexortc::StreamIndex type,
    vexortc::RecordingState state,
    vexortc::RecordingErrorCode error_code,
    vexortc::RecordingInfo info) {
  VEXO_KIT_FORWARD(
      (rtcEngine:onRecordingStateUpdate:state:error_code:recording_info:),
      [delegate rtcEngine:kit
          onRecordingStateUpdate:EventZext(type)
                           state:EventZext(state)
                      error_code:EventZext(error_code)
                  recording_info:EventRecordingInfo(info)]);
}

void VexoRtcEngineEventHandler::onRecordingProgressUpdate(
    vexortc::StreamIndex type,
    vexortc::RecordingProgress process,
    vexortc::RecordingInfo info) {
  VEXO_KIT_FORWARD(
      (rtcEngine:onRecordingProgressUpdate:process:recording_info:),
      [delegate rtcEngine:kit
          onRecordingProgressUpdate:EventZext(type)
                            process:EventRecordingProgress(process)
                     recording_info:EventRecordingInfo(info)]);
}

void VexoRtcEngineEventHandler::onLoginResult(const char* uid,
                                              int error_code,
                                              int elapsed) {
  VEXO_KIT_FORWARD((rtcEngine:onLoginResult:errorCode:elapsed:),
                   [delegate rtcEngine:kit
                         onLoginResult:EventString(uid)
                             errorCode:error_code
                               elapsed:elapsed]);
}

void VexoRtcEngineEventHandler::onLogout() {
  VEXO_KIT_FORWARD((rtcEngineOnLogout:), [delegate rtcEngineOnLogout:kit]);
}

void VexoRtcEngineEventHandler::onServerParamsSetResult(int error) {
  VEXO_KIT_FORWARD((rtcEngine:onServerParamsSetResult:),
                   [delegate rtcEngine:kit onServerParamsSetResult:error]);
}

void VexoRtcEngineEventHandler::onGetPeerOnlineStatus(const char* peer_user_id,
                                                      int status) {
  VEXO_KIT_FORWARD((rtcEngine:onGetPeerOnlineStatus:status:),
                   [delegate rtcEngine:kit
                       onGetPeerOnlineStatus:EventString(peer_user_id)
                                      status:status]);
}

void VexoRtcEngineEventHandler::onUserMessageReceivedOutsideRoom(
    const char* uid,
    const char* message) {
  VEXO_KIT_FORWARD((rtcEngine:onUserMessageReceivedOutsideRoom:message:),
                   [delegate rtcEngine:kit
                       onUserMessageReceivedOutsideRoom:EventString(uid)
                                                message:EventString(message)]);
}

void VexoRtcEngineEventHandler::onUserBinaryMessageReceivedOutsideRoom(
    const char* uid,
    int size,
    const uint8_t* message) {
  VEXO_KIT_FORWARD(
      (rtcEngine:onUserBinaryMessageReceivedOutsideRoom:message:),
      [delegate rtcEngine:kit
          onUserBinaryMessageReceivedOutsideRoom:EventString(uid)
                                         message:EventData(message, size)]);
}

void VexoRtcEngineEventHandler::onUserMessageSendResultOutsideRoom(
    int64_t msgid,
    int error) {
  VEXO_KIT_FORWARD((rtcEngine:onUserMessageSendResultOutsideRoom:error:),
                   [delegate rtcEngine:kit
                       onUserMessageSendResultOutsideRoom:msgid
                                                    error:error]);
}

void VexoRtcEngineEventHandler::onServerMessageSendResult(
    int64_t msgid,
    int error,
    const vexortc::ServerACKMsg& msg) {
  VEXO_KIT_FORWARD(
      (rtcEngine:onServerMessageSendResult:error:message:),
      [delegate rtcEngine:kit
          onServerMessageSendResult:msgid
                              error:error
                            message:EventData(msg.ACKMsg, msg.length)]);
}

void VexoRtcEngineEventHandler::onSEIMessageReceived(
    vexortc::RemoteStreamKey stream_key,
    const uint8_t* message,
    int length) {
  VEXO_KIT_FORWARD((rtcEngine:onSEIMessageReceived:andMessage:),
                   [delegate rtcEngine:kit
                       onSEIMessageReceived:EventStreamKey(stream_key)
                                 andMessage:EventData(message, length)]);
}

void VexoRtcEngineEventHandler::onSEIStreamUpdate(
    const vexortc::RemoteStreamKey& key,
    vexortc::SEIStreamEventType type) {
  VEXO_KIT_FORWARD((rtcEngine:onSEIStreamUpdate:eventType:),
                   [delegate rtcEngine:kit
                       onSEIStreamUpdate:EventStreamKey(key)
                               eventType:EventZext(type)]);
}

void VexoRtcEngineEventHandler::onRemoteAudioPropertiesReport(
    const vexortc::RemoteAudioPropertiesInfo* audio_properties_infos,
    int audio_properties_info_number,
    int total_remote_volume) {
  VEXO_KIT_FORWARD(
      (rtcEngine:onRemoteAudioPropertiesReport:totalRemoteVolume:),
      [delegate rtcEngine:kit
          onRemoteAudioPropertiesReport:EventRemoteAudioProperties(
                                            audio_properties_infos,
                                            audio_properties_info_number)
                      totalRemoteVolume:total_remote_volume]);
}

void VexoRtcEngineEventHandler::onLocalAudioPropertiesReport(
    const vexortc::LocalAudioPropertiesInfo* audio_properties_infos,
    int audio_properties_info_number) {
  VEXO_KIT_FORWARD(
      (rtcEngine:onLocalAudioPropertiesReport:),
      [delegate rtcEngine:kit
          onLocalAudioPropertiesReport:EventLocalAudioProperties(
                                           audio_properties_infos,
                                           audio_properties_info_number)]);
}

void VexoRtcEngineEventHandler::onAudioPlaybackDeviceTestVolume(int volume) {
  VEXO_KIT_FORWARD((rtcEngine:onAudioPlaybackDeviceTestVolume:),
                   [delegate rtcEngine:kit
                       onAudioPlaybackDeviceTestVolume:volume]);
}

void VexoRtcEngineEventHandler::onActiveSpeaker(const char* room_id,
                                                const char* uid) {
  VEXO_KIT_FORWARD((rtcEngine:onActiveSpeaker:uid:),
                   [delegate rtcEngine:kit
                       onActiveSpeaker:EventString(room_id)
                                   uid:EventString(uid)]);
}

void VexoRtcEngineEventHandler::onStreamSyncInfoReceived(
    vexortc::RemoteStreamKey stream_key,
    vexortc::SyncInfoStreamType stream_type,
    const uint8_t* data,
    int length) {
  VEXO_KIT_FORWARD((rtcEngine:onStreamSyncInfoReceived:streamType:data:),
                   [delegate rtcEngine:kit
                       onStreamSyncInfoReceived:EventStreamKey(stream_key)
                                     streamType:EventZext(stream_type)
                                           data:EventData(data, length)]);
}

void VexoRtcEngineEventHandler::onNetworkDetectionResult(
    vexortc::NetworkDetectionLinkType type,
    vexortc::NetworkQuality quality,
    int rtt,
    double lost_rate,
    int bitrate,
    int jitter) {
  VEXO_KIT_FORWARD(
      (rtcEngine:onNetworkDetectionResult:quality:rtt:lostRate:bitrate:jitter:),
      [delegate rtcEngine:kit
          onNetworkDetectionResult:EventUZext(type)
                           quality:EventUZext(quality)
                               rtt:rtt
                          lostRate:lost_rate
                           bitrate:bitrate
                            jitter:jitter]);
}

void VexoRtcEngineEventHandler::onNetworkDetectionStopped(
    vexortc::NetworkDetectionStopReason reason) {
  VEXO_KIT_FORWARD((rtcEngine:onNetworkDetectionStopped:),
                   [delegate rtcEngine:kit
                       onNetworkDetectionStopped:EventUZext(reason)]);
}

void VexoRtcEngineEventHandler::onPlayPublicStreamResult(
    const char* public_stream_id,
    int error_code) {
  VEXO_KIT_FORWARD((rtcEngine:onPlayPublicStreamResult:errorCode:),
                   [delegate rtcEngine:kit
                       onPlayPublicStreamResult:EventString(public_stream_id)
                                      errorCode:error_code]);
}

void VexoRtcEngineEventHandler::onPublicStreamSEIMessageReceived(
    const char* public_stream_id,
    const uint8_t* message,
    int length) {
  VEXO_KIT_FORWARD(
      (rtcEngine:onPublicStreamSEIMessageReceived:andMessage:),
      [delegate rtcEngine:kit
          onPublicStreamSEIMessageReceived:EventString(public_stream_id)
                                andMessage:EventData(message, length)]);
}

void VexoRtcEngineEventHandler::onFirstPublicStreamVideoFrameDecoded(
    const char* public_stream_id,
    const vexortc::VideoFrameInfo& info) {
  VEXO_KIT_FORWARD(
      (rtcEngine:onFirstPublicStreamVideoFrameDecoded:withFrameInfo:),
      [delegate rtcEngine:kit
          onFirstPublicStreamVideoFrameDecoded:EventString(public_stream_id)
                                 withFrameInfo:EventFrameInfo(info)]);
}

void VexoRtcEngineEventHandler::onFirstPublicStreamAudioFrame(
    const char* public_stream_id) {
  VEXO_KIT_FORWARD(
      (rtcEngine:onFirstPublicStreamAudioFrame:),
      [delegate rtcEngine:kit
          onFirstPublicStreamAudioFrame:EventString(public_stream_id)]);
}

void VexoRtcEngineEventHandler::onRoomStateChanged(const char* room_id,
                                                   const char* uid,
                                                   int state,
                                                   const char* extra_info) {
  VEXO_KIT_FORWARD((rtcEngine:onRoomStateChanged:withUid:state:extraInfo:),
                   [delegate rtcEngine:kit
                       onRoomStateChanged:EventString(room_id)
                                  withUid:EventString(uid)
                                    state:state
                                extraInfo:EventString(extra_info)]);
}

void VexoRtcEngineEventHandler::onStreamStateChanged(const char* room_id,
                                                     const char* uid,
                                                     int state,
                                                     const char* extra_info) {
  VEXO_KIT_FORWARD((rtcEngine:onStreamStateChanged:withUid:state:extraInfo:),
                   [delegate rtcEngine:kit
                       onStreamStateChanged:EventString(room_id)
                                    withUid:EventString(uid)
                                      state:state
                                  extraInfo:EventString(extra_info)]);
}

void VexoRtcEngineEventHandler::onLeaveRoom(
    const vexortc::RtcRoomStats& stats) {
  // Always to the kit, which forwards it and completes the pending leave.
  ObjcBridgeScope scope;
  EngineMsgQueueRelease held_kit(engine_.LoadRetained());
  VexoRTCEngineKit* kit = held_kit.get();
  if (kit)
    [kit rtcEngine:kit onLeaveRoomWithStats:EventLeaveRoomStats(stats)];
}

void VexoRtcEngineEventHandler::onTokenWillExpire() {
  VEXO_KIT_FORWARD((onTokenWillExpire:), [delegate onTokenWillExpire:kit]);
}

void VexoRtcEngineEventHandler::onAudioVolumeIndication(
    const vexortc::AudioVolumeInfo* speakers,
    int speaker_number,
    int total_vol) {
  VEXO_KIT_FORWARD(
      (rtcEngine:onAudioVolumeIndication:totalRemoteVolume:),
      [delegate rtcEngine:kit
          onAudioVolumeIndication:EventVolumeInfos(speakers, speaker_number)
                totalRemoteVolume:total_vol]);
}

void VexoRtcEngineEventHandler::onRoomStats(
    const vexortc::RtcRoomStats& stats) {
  VEXO_KIT_FORWARD((rtcEngine:onRoomStats:),
                   [delegate rtcEngine:kit
                           onRoomStats:EventRoomStats(stats, true)]);
}

void VexoRtcEngineEventHandler::onLocalStreamStats(
    const vexortc::LocalStreamStats& stats) {
  VEXO_KIT_FORWARD((rtcEngine:onLocalStreamStats:),
                   [delegate rtcEngine:kit
                       onLocalStreamStats:EventLocalStreamStats(stats)]);
}

void VexoRtcEngineEventHandler::onRemoteStreamStats(
    const vexortc::RemoteStreamStats& stats) {
  VEXO_KIT_FORWARD((rtcEngine:onRemoteStreamStats:),
                   [delegate rtcEngine:kit
                       onRemoteStreamStats:EventRemoteStreamStats(stats)]);
}

void VexoRtcEngineEventHandler::onUserJoined(const vexortc::UserInfo& user_info,
                                             int elapsed) {
  VEXO_KIT_FORWARD((rtcEngine:onUserJoined:elapsed:),
                   [delegate rtcEngine:kit
                          onUserJoined:EventUserInfo(user_info)
                               elapsed:elapsed]);
}

void VexoRtcEngineEventHandler::onUserLeave(const char* uid,
                                            vexortc::UserOfflineReason reason) {
  VEXO_KIT_FORWARD((rtcEngine:onUserLeave:reason:),
                   [delegate rtcEngine:kit
                           onUserLeave:EventString(uid)
                                reason:EventUZext(reason)]);
}

void VexoRtcEngineEventHandler::onMuteAllRemoteAudio(
    const char* uid,
    vexortc::MuteState mute_state) {
  VEXO_KIT_FORWARD((rtcEngine:onMuteAllRemoteAudio:muteState:),
                   [delegate rtcEngine:kit
                       onMuteAllRemoteAudio:EventString(uid)
                                  muteState:EventRaw(mute_state) == 1 ? 1 : 0]);
}

void VexoRtcEngineEventHandler::onMuteAllRemoteVideo(
    const char* uid,
    vexortc::MuteState mute_state) {
  VEXO_KIT_FORWARD((rtcEngine:onMuteAllRemoteVideo:withMuteState:),
                   [delegate rtcEngine:kit
                       onMuteAllRemoteVideo:EventString(uid)
                              withMuteState:EventZext(mute_state)]);
}

void VexoRtcEngineEventHandler::onUserMuteAudio(const char* user_id,
                                                vexortc::MuteState mute_state) {
  VEXO_KIT_FORWARD((rtcEngine:onUserMuteAudio:muteState:),
                   [delegate rtcEngine:kit
                       onUserMuteAudio:EventString(user_id)
                             muteState:EventRaw(mute_state) == 1 ? 1 : 0]);
}

void VexoRtcEngineEventHandler::onUserEnableLocalAudio(const char* uid,
                                                       bool enabled) {
  VEXO_KIT_FORWARD((rtcEngine:didLocalAudioEnabled:byUid:),
                   [delegate rtcEngine:kit
                       didLocalAudioEnabled:enabled ? YES : NO
                                      byUid:EventString(uid)]);
}

void VexoRtcEngineEventHandler::onUserStartAudioCapture(const char* user_id) {
  VEXO_KIT_FORWARD((rtcEngine:onUserStartAudioCapture:),
                   [delegate rtcEngine:kit
                       onUserStartAudioCapture:EventString(user_id)]);
}

void VexoRtcEngineEventHandler::onUserStopAudioCapture(const char* user_id) {
  VEXO_KIT_FORWARD((rtcEngine:onUserStopAudioCapture:),
                   [delegate rtcEngine:kit
                       onUserStopAudioCapture:EventString(user_id)]);
}

void VexoRtcEngineEventHandler::onFirstLocalAudioFrame(
    vexortc::StreamIndex index) {
  VEXO_KIT_FORWARD((rtcEngine:onFirstLocalAudioFrame:),
                   [delegate rtcEngine:kit
                       onFirstLocalAudioFrame:EventZext(index)]);
}

void VexoRtcEngineEventHandler::onFirstRemoteAudioFrame(
    const vexortc::RemoteStreamKey& key) {
  VEXO_KIT_FORWARD((rtcEngine:onFirstRemoteAudioFrame:),
                   [delegate rtcEngine:kit
                       onFirstRemoteAudioFrame:EventStreamKey(key)]);
}

void VexoRtcEngineEventHandler::onStreamRemove(
    const vexortc::MediaStreamInfo& stream,
    vexortc::StreamRemoveReason reason) {
  VEXO_KIT_FORWARD((rtcEngine:didStreamRemoved:stream:reason:),
                   [delegate rtcEngine:kit
                       didStreamRemoved:EventString(stream.user_id)
                                 stream:EventStream(stream, false)
                                 reason:EventZext(reason)]);
}

void VexoRtcEngineEventHandler::onStreamAdd(
    const vexortc::MediaStreamInfo& stream) {
  VEXO_KIT_FORWARD((rtcEngine:onStreamAdd:),
                   [delegate rtcEngine:kit
                           onStreamAdd:EventStream(stream, true)]);
}

void VexoRtcEngineEventHandler::onUserPublishStream(
    const char* uid,
    vexortc::MediaStreamType type) {
  VEXO_KIT_FORWARD((rtcEngine:onUserPublishStream:type:),
                   [delegate rtcEngine:kit
                       onUserPublishStream:EventString(uid)
                                      type:EventUZext(type)]);
}

void VexoRtcEngineEventHandler::onUserUnpublishStream(
    const char* uid,
    vexortc::MediaStreamType type,
    vexortc::StreamRemoveReason reason) {
  VEXO_KIT_FORWARD((rtcEngine:onUserUnPublishStream:type:reason:),
                   [delegate rtcEngine:kit
                       onUserUnPublishStream:EventString(uid)
                                        type:EventUZext(type)
                                      reason:EventZext(reason)]);
}

void VexoRtcEngineEventHandler::onUserPublishScreen(
    const char* uid,
    vexortc::MediaStreamType type) {
  VEXO_KIT_FORWARD((rtcEngine:onUserPublishScreen:type:),
                   [delegate rtcEngine:kit
                       onUserPublishScreen:EventString(uid)
                                      type:EventUZext(type)]);
}

void VexoRtcEngineEventHandler::onUserUnpublishScreen(
    const char* uid,
    vexortc::MediaStreamType type,
    vexortc::StreamRemoveReason reason) {
  VEXO_KIT_FORWARD((rtcEngine:onUserUnPublishScreen:type:reason:),
                   [delegate rtcEngine:kit
                       onUserUnPublishScreen:EventString(uid)
                                        type:EventUZext(type)
                                      reason:EventZext(reason)]);
}

void VexoRtcEngineEventHandler::onStreamSubscribed(
    vexortc::SubscribeState state_code,
    const char* user_id,
    const vexortc::SubscribeConfig& info) {
  VEXO_KIT_FORWARD((rtcEngine:onStreamSubscribed:userId:subscribeConfig:),
                   [delegate rtcEngine:kit
                       onStreamSubscribed:EventSubscribeState(state_code)
                                   userId:EventString(user_id)
                          subscribeConfig:EventSubscribeConfig(info, true)]);
}

void VexoRtcEngineEventHandler::onSimulcastSubscribeFallback(
    const vexortc::RemoteStreamSwitch& event) {
  VEXO_KIT_FORWARD((rtcEngine:OnSimulcastSubscribeFallback:),
                   [delegate rtcEngine:kit
                       OnSimulcastSubscribeFallback:EventStreamSwitch(event)]);
}

void VexoRtcEngineEventHandler::onStreamPublishSuccess(const char* user_id,
                                                       bool is_screen) {
  VEXO_KIT_FORWARD((rtcEngine:onStreamPublishSuccess:isScreen:),
                   [delegate rtcEngine:kit
                       onStreamPublishSuccess:EventString(user_id)
                                     isScreen:is_screen ? YES : NO]);
}

void VexoRtcEngineEventHandler::onRoomMessageReceived(const char* uid,
                                                      const char* message) {
  VEXO_KIT_FORWARD((rtcEngine:onRoomMessageReceived:message:),
                   [delegate rtcEngine:kit
                       onRoomMessageReceived:EventString(uid)
                                     message:EventString(message)]);
}

void VexoRtcEngineEventHandler::onRoomBinaryMessageReceived(
    const char* uid,
    int size,
    const uint8_t* message) {
  VEXO_KIT_FORWARD((rtcEngine:onRoomBinaryMessageReceived:message:),
                   [delegate rtcEngine:kit
                       onRoomBinaryMessageReceived:EventString(uid)
                                           message:EventData(message, size)]);
}

void VexoRtcEngineEventHandler::onUserMessageReceived(const char* uid,
                                                      const char* message) {
  VEXO_KIT_FORWARD((rtcEngine:onUserMessageReceived:message:),
                   [delegate rtcEngine:kit
                       onUserMessageReceived:EventString(uid)
                                     message:EventString(message)]);
}

void VexoRtcEngineEventHandler::onUserBinaryMessageReceived(
    const char* uid,
    int size,
    const uint8_t* message) {
  VEXO_KIT_FORWARD((rtcEngine:onUserBinaryMessageReceived:message:),
                   [delegate rtcEngine:kit
                       onUserBinaryMessageReceived:EventString(uid)
                                           message:EventData(message, size)]);
}

void VexoRtcEngineEventHandler::onUserMessageSendResult(int64_t msgid,
                                                        int error) {
  VEXO_KIT_FORWARD((rtcEngine:onUserMessageSendResult:error:),
                   [delegate rtcEngine:kit
                       onUserMessageSendResult:msgid
                                         error:error]);
}

void VexoRtcEngineEventHandler::onRoomMessageSendResult(int64_t msgid,
                                                        int error) {
  VEXO_KIT_FORWARD((rtcEngine:onRoomMessageSendResult:error:),
                   [delegate rtcEngine:kit
                       onRoomMessageSendResult:msgid
                                         error:error]);
}

void VexoRtcEngineEventHandler::onRoomModeChanged(vexortc::RtcRoomMode mode) {
  (void)mode;
}

void VexoRtcEngineEventHandler::onFirstLocalVideoFrameCaptured(
    vexortc::StreamIndex index,
    vexortc::VideoFrameInfo info) {
  if (index != vexortc::kStreamIndexMain)
    return;
  VEXO_KIT_FORWARD((rtcEngine:onFirstLocalVideoFrameCaptured:withFrameInfo:),
                   [delegate rtcEngine:kit
                       onFirstLocalVideoFrameCaptured:0
                                        withFrameInfo:EventFrameInfo(info)]);
}

void VexoRtcEngineEventHandler::onLocalVideoSizeChanged(
    vexortc::StreamIndex index,
    const vexortc::VideoFrameInfo& info) {
  VEXO_KIT_FORWARD((rtcEngine:onLocalVideoSizeChanged:withFrameInfo:),
                   [delegate rtcEngine:kit
                       onLocalVideoSizeChanged:EventZext(index)
                                 withFrameInfo:EventFrameInfo(info)]);
}

void VexoRtcEngineEventHandler::onRemoteVideoSizeChanged(
    vexortc::RemoteStreamKey key,
    const vexortc::VideoFrameInfo& info) {
  VEXO_KIT_FORWARD((rtcEngine:onRemoteVideoSizeChanged:withFrameInfo:),
                   [delegate rtcEngine:kit
                       onRemoteVideoSizeChanged:EventStreamKey(key)
                                  withFrameInfo:EventFrameInfo(info)]);
}

void VexoRtcEngineEventHandler::onFirstRemoteVideoFrameRendered(
    vexortc::RemoteStreamKey key,
    const vexortc::VideoFrameInfo& info) {
  VEXO_KIT_FORWARD((rtcEngine:onFirstRemoteVideoFrameRendered:withFrameInfo:),
                   [delegate rtcEngine:kit
                       onFirstRemoteVideoFrameRendered:EventStreamKey(key)
                                         withFrameInfo:EventFrameInfo(info)]);
}

void VexoRtcEngineEventHandler::onFirstRemoteVideoFrameDecoded(
    vexortc::RemoteStreamKey key,
    const vexortc::VideoFrameInfo& info) {
  VEXO_KIT_FORWARD((rtcEngine:onFirstRemoteVideoFrameDecoded:withFrameInfo:),
                   [delegate rtcEngine:kit
                       onFirstRemoteVideoFrameDecoded:EventStreamKey(key)
                                        withFrameInfo:EventFrameInfo(info)]);
}

void VexoRtcEngineEventHandler::onUserMuteVideo(const char* uid,
                                                vexortc::MuteState mute) {
  VEXO_KIT_FORWARD((rtcEngine:onUserMuteVideo:withMuteState:),
                   [delegate rtcEngine:kit
                       onUserMuteVideo:EventString(uid)
                         withMuteState:EventZext(mute)]);
}

void VexoRtcEngineEventHandler::onUserEnableLocalVideo(const char* uid,
                                                       bool enabled) {
  (void)uid, (void)enabled;
}

void VexoRtcEngineEventHandler::onUserStartVideoCapture(const char* user_id) {
  VEXO_KIT_FORWARD((rtcEngine:onUserStartVideoCapture:),
                   [delegate rtcEngine:kit
                       onUserStartVideoCapture:EventString(user_id)]);
}

void VexoRtcEngineEventHandler::onUserStopVideoCapture(const char* user_id) {
  VEXO_KIT_FORWARD((rtcEngine:onUserStopVideoCapture:),
                   [delegate rtcEngine:kit
                       onUserStopVideoCapture:EventString(user_id)]);
}

void VexoRtcEngineEventHandler::onLocalAudioStateChanged(
    vexortc::LocalAudioStreamState state,
    vexortc::LocalAudioStreamError error) {
  VEXO_KIT_FORWARD((rtcEngine:onLocalAudioStateChanged:error:),
                   [delegate rtcEngine:kit
                       onLocalAudioStateChanged:EventZext(state)
                                          error:EventZext(error)]);
}

void VexoRtcEngineEventHandler::onRemoteAudioStateChanged(
    const vexortc::RemoteStreamKey& key,
    vexortc::RemoteAudioState state,
    vexortc::RemoteAudioStateChangeReason reason) {
  VEXO_KIT_FORWARD((rtcEngine:onRemoteAudioStateChanged:state:reason:),
                   [delegate rtcEngine:kit
                       onRemoteAudioStateChanged:EventStreamKey(key)
                                           state:EventZext(state)
                                          reason:EventZext(reason)]);
}

void VexoRtcEngineEventHandler::onLocalVideoStateChanged(
    vexortc::StreamIndex index,
    vexortc::LocalVideoStreamState state,
    vexortc::LocalVideoStreamError error) {
  VEXO_KIT_FORWARD(
      (rtcEngine:onLocalVideoStateChanged:withStreamState:withStreamError:),
      [delegate rtcEngine:kit
          onLocalVideoStateChanged:EventZext(index)
                   withStreamState:EventZext(state)
                   withStreamError:EventZext(error)]);
}

void VexoRtcEngineEventHandler::onRemoteVideoStateChanged(
    vexortc::RemoteStreamKey key,
    vexortc::RemoteVideoState state,
    vexortc::RemoteVideoStateChangeReason reason) {
  VEXO_KIT_FORWARD((rtcEngine:onRemoteVideoStateChanged:withVideoState
:withVideoStateReason:),
                   [delegate rtcEngine:kit
                       onRemoteVideoStateChanged:EventStreamKey(key)
                                  withVideoState:EventZext(state)
                            withVideoStateReason:EventZext(reason)]);
}

void VexoRtcEngineEventHandler::onSubscribe(const char* user_id,
                                            bool is_reconnect) {
  VEXO_KIT_FORWARD((rtcEngine:didSubscribe:isReconnect:),
                   [delegate rtcEngine:kit
                          didSubscribe:EventString(user_id)
                           isReconnect:is_reconnect ? YES : NO]);
}

void VexoRtcEngineEventHandler::onUnSubscribe(const char* user_id,
                                              bool is_reconnect) {
  VEXO_KIT_FORWARD((rtcEngine:didUnSubscribe:isReconnect:),
                   [delegate rtcEngine:kit
                        didUnSubscribe:EventString(user_id)
                           isReconnect:is_reconnect ? YES : NO]);
}

// The six first-frame send and play state events: user, state.
#define VEXO_KIT_FRAME_STATE(operation, StateType)                        \
  void VexoRtcEngineEventHandler::operation(const vexortc::RtcUser& user, \
                                            vexortc::StateType state) {   \
    VEXO_KIT_FORWARD((rtcEngine:operation:state:),                        \
                     [delegate rtcEngine:kit                              \
                               operation:EventUser(user)                  \
                                   state:EventUZext(state)]);             \
  }

VEXO_KIT_FRAME_STATE(onAudioFrameSendStateChanged, FirstFrameSendState)
VEXO_KIT_FRAME_STATE(onVideoFrameSendStateChanged, FirstFrameSendState)
VEXO_KIT_FRAME_STATE(onScreenVideoFrameSendStateChanged, FirstFrameSendState)
VEXO_KIT_FRAME_STATE(onAudioFramePlayStateChanged, FirstFramePlayState)
VEXO_KIT_FRAME_STATE(onVideoFramePlayStateChanged, FirstFramePlayState)
VEXO_KIT_FRAME_STATE(onScreenVideoFramePlayStateChanged, FirstFramePlayState)

// The three reserved operations: the engine never calls them.
void VexoRtcEngineEventHandler::onMaximumScreenShareFpsUpdated(int fps) {
  (void)fps;
}

void VexoRtcEngineEventHandler::onMaximumScreenSharePixelsUpdated(
    int screen_pixels) {
  (void)screen_pixels;
}

void VexoRtcEngineEventHandler::onNeedAvatar(const char* uid) {
  (void)uid;
}

void VexoRtcEngineEventHandler::onVideoStreamBanned(const char* uid,
                                                    bool banned) {
  VEXO_KIT_FORWARD((rtcEngine:onVideoStreamBanned:isBanned:),
                   [delegate rtcEngine:kit
                       onVideoStreamBanned:EventString(uid)
                                  isBanned:banned ? YES : NO]);
}

void VexoRtcEngineEventHandler::onAudioStreamBanned(const char* uid,
                                                    bool banned) {
  VEXO_KIT_FORWARD((rtcEngine:onAudioStreamBanned:isBanned:),
                   [delegate rtcEngine:kit
                       onAudioStreamBanned:EventString(uid)
                                  isBanned:banned ? YES : NO]);
}

void VexoRtcEngineEventHandler::onForwardStreamStateChanged(
    vexortc::ForwardStreamStateInfo* infos,
    int info_count) {
  VEXO_KIT_FORWARD(
      (rtcEngine:onForwardStreamStateChanged:),
      [delegate rtcEngine:kit
          onForwardStreamStateChanged:EventForwardStates(infos, info_count)]);
}

void VexoRtcEngineEventHandler::onForwardStreamEvent(
    vexortc::ForwardStreamEventInfo* infos,
    int info_count) {
  VEXO_KIT_FORWARD(
      (rtcEngine:onForwardStreamEvent:),
      [delegate rtcEngine:kit
          onForwardStreamEvent:EventForwardEvents(infos, info_count)]);
}

void VexoRtcEngineEventHandler::onNetworkQuality(
    const vexortc::NetworkQualityStats& local_quality,
    const vexortc::NetworkQualityStats* remote_qualities,
    int remote_quality_num) {
  VEXO_KIT_FORWARD(
      (rtcEngine:onNetworkQuality:remoteQualities:),
      [delegate rtcEngine:kit
          onNetworkQuality:EventNetworkQuality(local_quality)
           remoteQualities:EventNetworkQualities(remote_qualities,
                                                 remote_quality_num)]);
}

void VexoRtcEngineEventHandler::onPushPublicStreamResult(
    const char* public_stream_id,
    int error_code) {
  VEXO_KIT_FORWARD((rtcEngine:onPushPublicStreamResult:errorCode:),
                   [delegate rtcEngine:kit
                       onPushPublicStreamResult:EventString(public_stream_id)
                                      errorCode:error_code]);
}

void VexoRtcEngineEventHandler::onEchoTestResult(
    vexortc::EchoTestResult result) {
  VEXO_KIT_FORWARD((rtcEngine:onEchoTestResult:),
                   [delegate rtcEngine:kit
                       onEchoTestResult:EventBelow(result, 7, 7)]);
}

void VexoRtcEngineEventHandler::onAVSyncStateChange(
    vexortc::AVSyncState state) {
  VEXO_KIT_FORWARD((rtcEngine:onAVSyncStateChange:),
                   [delegate rtcEngine:kit
                       onAVSyncStateChange:EventZext(state)]);
}

void VexoRtcEngineEventHandler::onCloudProxyConnected(int interval) {
  VEXO_KIT_FORWARD((rtcEngine:onCloudProxyConnected:),
                   [delegate rtcEngine:kit onCloudProxyConnected:interval]);
}

}  // namespace vexo
