#include "sdk/objc/vexo_dar_evuro_event_handler.h"

#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_rtc_dispatch_queues.h"
#include "sdk/objc/vexo_rtc_event_conversions.h"

// Sends one delegate message when the delegate implements it; `delegate`
// and `facade` name the references loaded for the call.
#define VEXO_DAR_FORWARD(selector_words, ...)                            \
  Forward(@selector selector_words,                                      \
          [&](id<VexoDAREvuroDelegate> delegate, VexoDAREvuro* facade) { \
            __VA_ARGS__;                                                 \
          })

namespace vexo {

VexoDarEvuroEventHandler::VexoDarEvuroEventHandler(id facade, id delegate) {
  facade_.Init(facade);
  delegate_.Init(delegate);
}

VexoDarEvuroEventHandler::~VexoDarEvuroEventHandler() {
  delegate_.Destroy();
  facade_.Destroy();
}

void VexoDarEvuroEventHandler::setDelegate(id delegate) {
  delegate_.Store(delegate);
}

template <typename Send>
void VexoDarEvuroEventHandler::Forward(SEL selector, Send&& send) {
  ObjcBridgeScope scope;
  id probe = delegate_.LoadRetained();
  const bool responds = [probe respondsToSelector:selector];
  [probe release];
  if (!responds)
    return;
  id delegate = delegate_.LoadRetained();
  EngineMsgQueueRelease facade(facade_.LoadRetained());
  send(delegate, facade.get());
  [delegate release];
}

void VexoDarEvuroEventHandler::onWarning(int warn) {
  VEXO_DAR_FORWARD((rtcEngine:onWarning:), [delegate rtcEngine:facade
                                                     onWarning:warn]);
}

void VexoDarEvuroEventHandler::onError(int err) {
  VEXO_DAR_FORWARD((rtcEngine:onError:), [delegate rtcEngine:facade
                                                     onError:err]);
}

void VexoDarEvuroEventHandler::onAudioMixingStateChanged(
    int mix_id,
    vexortc::AudioMixingState state,
    vexortc::AudioMixingError error) {
  if (EventRaw(error) == 701)
    return;
  VEXO_DAR_FORWARD((rtcEngine:onAudioMixingStateChanged:state:error:),
                   [delegate rtcEngine:facade
                       onAudioMixingStateChanged:mix_id
                                           state:EventZext(state)
                                           error:EventZext(error)]);
}

void VexoDarEvuroEventHandler::onAudioMixingPlayingProgress(int mix_id,
                                                            int64_t progress) {
  VEXO_DAR_FORWARD((rtcEngine:onAudioMixingPlayingProgress:progress:),
                   [delegate rtcEngine:facade
                       onAudioMixingPlayingProgress:mix_id
                                           progress:progress]);
}

void VexoDarEvuroEventHandler::onLogReport(const char* log_type,
                                           const char* log_content) {
  ObjcBridgeScope scope;
  EngineMsgQueueRelease facade(facade_.LoadRetained());
  DeliverLogReport(facade.get(), log_type, log_content, __FILE__, __LINE__);
}

void VexoDarEvuroEventHandler::onAudioPlaybackDeviceChanged(
    vexortc::AudioPlaybackDevice device) {
  const int32_t value = EventRaw(device);
  if (value < 1 || value > 5)
    return;
  VEXO_DAR_FORWARD((rtcEngine:onAudioPlaybackDeviceChanged:),
                   [delegate rtcEngine:facade
                       onAudioPlaybackDeviceChanged:value]);
}

void VexoDarEvuroEventHandler::onAudioRouteChanged(vexortc::AudioRoute route) {
  const int32_t value = EventRaw(route);
  if (value < 1 || value > 5)
    return;
  VEXO_DAR_FORWARD((rtcEngine:onAudioRouteChanged:),
                   [delegate rtcEngine:facade onAudioRouteChanged:value]);
}

void VexoDarEvuroEventHandler::onConnectionStateChanged(
    vexortc::ConnectionState state) {
  VEXO_DAR_FORWARD((rtcEngine:connectionChangedToState:),
                   [delegate rtcEngine:facade
                       connectionChangedToState:EventZext(state)]);
}

void VexoDarEvuroEventHandler::onNetworkTypeChanged(vexortc::NetworkType type) {
  VEXO_DAR_FORWARD((rtcEngine:networkTypeChangedToType:),
                   [delegate rtcEngine:facade
                       networkTypeChangedToType:EventSext(type)]);
}

void VexoDarEvuroEventHandler::onPerformanceAlarms(
    vexortc::PerformanceAlarmMode mode,
    const char* room_id,
    vexortc::PerformanceAlarmReason reason,
    const vexortc::SourceWantedData& data) {
  VEXO_DAR_FORWARD(
      (rtcEngine:onPerformanceAlarmsWithMode:roomId:reason:sourceWantedData:),
      [delegate rtcEngine:facade
          onPerformanceAlarmsWithMode:EventRaw(mode) != 0 ? 1 : 0
                               roomId:EventString(room_id)
                               reason:EventBelow(reason, 3, 3)
                     sourceWantedData:EventSourceWantedData(data)]);
}

void VexoDarEvuroEventHandler::onMediaDeviceStateChanged(
    const char* device_id,
    vexortc::MediaDeviceType device_type,
    vexortc::MediaDeviceState device_state,
    vexortc::MediaDeviceError device_error) {
  VEXO_DAR_FORWARD((rtcEngine:onMediaDeviceStateChanged:device_type:device_state
:device_error:),
                   [delegate rtcEngine:facade
                       onMediaDeviceStateChanged:EventString(device_id)
                                     device_type:EventSext(device_type)
                                    device_state:EventZext(device_state)
                                    device_error:EventZext(device_error)]);
}

void VexoDarEvuroEventHandler::onAudioDeviceStateChanged(
    const char* device_id,
    vexortc::RTCAudioDeviceType device_type,
    vexortc::MediaDeviceState device_state,
    vexortc::MediaDeviceError device_error) {
  VEXO_DAR_FORWARD((rtcEngine:onAudioDeviceStateChanged:device_type:device_state
:device_error:),
                   [delegate rtcEngine:facade
                       onAudioDeviceStateChanged:EventString(device_id)
                                     device_type:EventSext(device_type)
                                    device_state:EventZext(device_state)
                                    device_error:EventZext(device_error)]);
}

void VexoDarEvuroEventHandler::onVideoDeviceStateChanged(
    const char* device_id,
    vexortc::DAREvuroDeviceType device_type,
    vexortc::MediaDeviceState device_state,
    vexortc::MediaDeviceError device_error) {
  VEXO_DAR_FORWARD((rtcEngine:onVideoDeviceStateChanged:device_type:device_state
:device_error:),
                   [delegate rtcEngine:facade
                       onVideoDeviceStateChanged:EventString(device_id)
                                     device_type:EventSext(device_type)
                                    device_state:EventZext(device_state)
                                    device_error:EventZext(device_error)]);
}

void VexoDarEvuroEventHandler::onMediaDeviceWarning(
    const char* device_id,
    vexortc::MediaDeviceType device_type,
    vexortc::MediaDeviceWarning device_warning) {
  VEXO_DAR_FORWARD((rtcEngine:onMediaDeviceWarning:deviceType:deviceWarning:),
                   [delegate rtcEngine:facade
                       onMediaDeviceWarning:EventString(device_id)
                                 deviceType:EventSext(device_type)
                              deviceWarning:EventZext(device_warning)]);
}

void VexoDarEvuroEventHandler::onAudioDeviceWarning(
    const char* device_id,
    vexortc::RTCAudioDeviceType device_type,
    vexortc::MediaDeviceWarning device_warning) {
  VEXO_DAR_FORWARD((rtcEngine:onAudioDeviceWarning:deviceType:deviceWarning:),
                   [delegate rtcEngine:facade
                       onAudioDeviceWarning:EventString(device_id)
                                 deviceType:EventSext(device_type)
                              deviceWarning:EventZext(device_warning)]);
}

void VexoDarEvuroEventHandler::onVideoDeviceWarning(
    const char* device_id,
    vexortc::DAREvuroDeviceType device_type,
    vexortc::MediaDeviceWarning device_warning) {
  VEXO_DAR_FORWARD((rtcEngine:onVideoDeviceWarning:deviceType:deviceWarning:),
                   [delegate rtcEngine:facade
                       onVideoDeviceWarning:EventString(device_id)
                                 deviceType:EventSext(device_type)
                              deviceWarning:EventZext(device_warning)]);
}

void VexoDarEvuroEventHandler::onSysStats(const vexortc::SysStats& stats) {
  VEXO_DAR_FORWARD((rtcEngine:reportSysStats:),
                   [delegate rtcEngine:facade
                        reportSysStats:EventSysStats(stats)]);
}

void VexoDarEvuroEventHandler::onCreateRoomStateChanged(const char* room_id,
                                                        int error_code) {
  VEXO_DAR_FORWARD((rtcEngine:onCreateRoomStateChanged:errorCode:),
                   [delegate rtcEngine:facade
                       onCreateRoomStateChanged:EventString(room_id)
                                      errorCode:error_code]);
}

void VexoDarEvuroEventHandler::onHttpProxyState(int state) {
  VEXO_DAR_FORWARD((rtcEngine:onHttpProxyState:), [delegate rtcEngine:facade
                                                      onHttpProxyState:state]);
}

void VexoDarEvuroEventHandler::onHttpsProxyState(int state) {
  VEXO_DAR_FORWARD((rtcEngine:onHttpsProxyState:),
                   [delegate rtcEngine:facade onHttpsProxyState:state]);
}

void VexoDarEvuroEventHandler::onSocks5ProxyState(int state,
                                                  const char* cmd,
                                                  const char* proxy_address,
                                                  const char* local_address,
                                                  const char* remote_address) {
  VEXO_DAR_FORWARD((rtcEngine:onSocks5ProxyState:cmd:proxy_address:local_address
:remote_address:),
                   [delegate rtcEngine:facade
                       onSocks5ProxyState:state
                                      cmd:EventString(cmd)
                            proxy_address:EventString(proxy_address)
                            local_address:EventString(local_address)
                           remote_address:EventString(remote_address)]);
}

void VexoDarEvuroEventHandler::onRecordingStateUpdate(
    vexortc::StreamIndex type,
    vexortc::RecordingState state,
    vexortc::RecordingErrorCode error_code,
    vexortc::RecordingInfo info) {
  VEXO_DAR_FORWARD(
      (rtcEngine:onRecordingStateUpdate:state:error_code:recording_info:),
      [delegate rtcEngine:facade
          onRecordingStateUpdate:EventZext(type)
                           state:EventZext(state)
                      error_code:EventSext(error_code)
                  recording_info:EventRecordingInfo(info)]);
}

void VexoDarEvuroEventHandler::onRecordingProgressUpdate(
    vexortc::StreamIndex type,
    vexortc::RecordingProgress process,
    vexortc::RecordingInfo info) {
  VEXO_DAR_FORWARD(
      (rtcEngine:onRecordingProgressUpdate:process:recording_info:),
      [delegate rtcEngine:facade
          onRecordingProgressUpdate:EventZext(type)
                            process:EventRecordingProgress(process)
                     recording_info:EventRecordingInfo(info)]);
}

void VexoDarEvuroEventHandler::onLoginResult(const char* uid,
                                             int error_code,
                                             int elapsed) {
  VEXO_DAR_FORWARD((rtcEngine:onLoginResult:errorCode:elapsed:),
                   [delegate rtcEngine:facade
                         onLoginResult:EventString(uid)
                             errorCode:error_code
                               elapsed:elapsed]);
}

void VexoDarEvuroEventHandler::onLogout() {
  VEXO_DAR_FORWARD((rtcEngineOnLogout:), [delegate rtcEngineOnLogout:facade]);
}

void VexoDarEvuroEventHandler::onServerParamsSetResult(int error) {
  VEXO_DAR_FORWARD((rtcEngine:onServerParamsSetResult:),
                   [delegate rtcEngine:facade onServerParamsSetResult:error]);
}

void VexoDarEvuroEventHandler::onGetPeerOnlineStatus(const char* peer_user_id,
                                                     int status) {
  VEXO_DAR_FORWARD((rtcEngine:onGetPeerOnlineStatus:status:),
                   [delegate rtcEngine:facade
                       onGetPeerOnlineStatus:EventString(peer_user_id)
                                      status:status]);
}

void VexoDarEvuroEventHandler::onUserMessageReceivedOutsideRoom(
    const char* uid,
    const char* message) {
  VEXO_DAR_FORWARD((rtcEngine:onUserMessageReceivedOutsideRoom:message:),
                   [delegate rtcEngine:facade
                       onUserMessageReceivedOutsideRoom:EventString(uid)
                                                message:EventString(message)]);
}

void VexoDarEvuroEventHandler::onUserBinaryMessageReceivedOutsideRoom(
    const char* uid,
    int size,
    const uint8_t* message) {
  VEXO_DAR_FORWARD(
      (rtcEngine:onUserBinaryMessageReceivedOutsideRoom:message:),
      [delegate rtcEngine:facade
          onUserBinaryMessageReceivedOutsideRoom:EventString(uid)
                                         message:EventData(message, size)]);
}

void VexoDarEvuroEventHandler::onUserMessageSendResultOutsideRoom(int64_t msgid,
                                                                  int error) {
  VEXO_DAR_FORWARD((rtcEngine:onUserMessageSendResultOutsideRoom:error:),
                   [delegate rtcEngine:facade
                       onUserMessageSendResultOutsideRoom:msgid
                                                    error:error]);
}

void VexoDarEvuroEventHandler::onServerMessageSendResult(
    int64_t msgid,
    int error,
    const vexortc::ServerACKMsg& msg) {
  VEXO_DAR_FORWARD(
      (rtcEngine:onServerMessageSendResult:error:message:),
      [delegate rtcEngine:facade
          onServerMessageSendResult:msgid
                              error:error
                            message:EventData(msg.ACKMsg, msg.length)]);
}

void VexoDarEvuroEventHandler::onSEIMessageReceived(
    vexortc::RemoteStreamKey stream_key,
    const uint8_t* message,
    int length) {
  VEXO_DAR_FORWARD((rtcEngine:onSEIMessageReceived:andMessage:),
                   [delegate rtcEngine:facade
                       onSEIMessageReceived:EventStreamKey(stream_key)
                                 andMessage:EventData(message, length)]);
}

void VexoDarEvuroEventHandler::onSEIStreamUpdate(
    const vexortc::RemoteStreamKey& key,
    vexortc::SEIStreamEventType type) {
  VEXO_DAR_FORWARD((rtcEngine:onSEIStreamUpdate:eventType:),
                   [delegate rtcEngine:facade
                       onSEIStreamUpdate:EventStreamKey(key)
                               eventType:EventZext(type)]);
}

void VexoDarEvuroEventHandler::onRemoteAudioPropertiesReport(
    const vexortc::RemoteAudioPropertiesInfo* audio_properties_infos,
    int audio_properties_info_number,
    int total_remote_volume) {
  VEXO_DAR_FORWARD(
      (rtcEngine:onRemoteAudioPropertiesReport:totalRemoteVolume:),
      [delegate rtcEngine:facade
          onRemoteAudioPropertiesReport:EventRemoteAudioProperties(
                                            audio_properties_infos,
                                            audio_properties_info_number)
                      totalRemoteVolume:total_remote_volume]);
}

void VexoDarEvuroEventHandler::onLocalAudioPropertiesReport(
    const vexortc::LocalAudioPropertiesInfo* audio_properties_infos,
    int audio_properties_info_number) {
  VEXO_DAR_FORWARD(
      (rtcEngine:onLocalAudioPropertiesReport:),
      [delegate rtcEngine:facade
          onLocalAudioPropertiesReport:EventLocalAudioProperties(
                                           audio_properties_infos,
                                           audio_properties_info_number)]);
}

void VexoDarEvuroEventHandler::onAudioPlaybackDeviceTestVolume(int volume) {
  VEXO_DAR_FORWARD((rtcEngine:onAudioPlaybackDeviceTestVolume:),
                   [delegate rtcEngine:facade
                       onAudioPlaybackDeviceTestVolume:EventZext(volume)]);
}

void VexoDarEvuroEventHandler::onLocalAudioStateChanged(
    vexortc::LocalAudioStreamState state,
    vexortc::LocalAudioStreamError error) {
  VEXO_DAR_FORWARD((rtcEngine:onLocalAudioStateChanged:error:),
                   [delegate rtcEngine:facade
                       onLocalAudioStateChanged:EventZext(state)
                                          error:EventZext(error)]);
}

void VexoDarEvuroEventHandler::onUserStartAudioCapture(const char* room_id,
                                                       const char* user_id) {
  VEXO_DAR_FORWARD((rtcEngine:onUserStartAudioCapture:uid:),
                   [delegate rtcEngine:facade
                       onUserStartAudioCapture:EventString(room_id)
                                           uid:EventString(user_id)]);
}

void VexoDarEvuroEventHandler::onUserStopAudioCapture(const char* room_id,
                                                      const char* user_id) {
  VEXO_DAR_FORWARD((rtcEngine:onUserStopAudioCapture:uid:),
                   [delegate rtcEngine:facade
                       onUserStopAudioCapture:EventString(room_id)
                                          uid:EventString(user_id)]);
}

void VexoDarEvuroEventHandler::onActiveSpeaker(const char* room_id,
                                               const char* uid) {
  VEXO_DAR_FORWARD((rtcEngine:onActiveSpeaker:uid:),
                   [delegate rtcEngine:facade
                       onActiveSpeaker:EventString(room_id)
                                   uid:EventString(uid)]);
}

void VexoDarEvuroEventHandler::onStreamSyncInfoReceived(
    vexortc::RemoteStreamKey stream_key,
    vexortc::SyncInfoStreamType stream_type,
    const uint8_t* data,
    int length) {
  VEXO_DAR_FORWARD((rtcEngine:onStreamSyncInfoReceived:streamType:data:),
                   [delegate rtcEngine:facade
                       onStreamSyncInfoReceived:EventStreamKey(stream_key)
                                     streamType:EventZext(stream_type)
                                           data:EventData(data, length)]);
}

void VexoDarEvuroEventHandler::onNetworkDetectionResult(
    vexortc::NetworkDetectionLinkType type,
    vexortc::NetworkQuality quality,
    int rtt,
    double lost_rate,
    int bitrate,
    int jitter) {
  VEXO_DAR_FORWARD(
      (rtcEngine:onNetworkDetectionResult:quality:rtt:lostRate:bitrate:jitter:),
      [delegate rtcEngine:facade
          onNetworkDetectionResult:EventZext(type)
                           quality:EventZext(quality)
                               rtt:rtt
                          lostRate:lost_rate
                           bitrate:bitrate
                            jitter:jitter]);
}

void VexoDarEvuroEventHandler::onNetworkDetectionStopped(
    vexortc::NetworkDetectionStopReason reason) {
  VEXO_DAR_FORWARD((rtcEngine:onNetworkDetectionStopped:),
                   [delegate rtcEngine:facade
                       onNetworkDetectionStopped:EventZext(reason)]);
}

void VexoDarEvuroEventHandler::onPlayPublicStreamResult(
    const char* public_stream_id,
    int error_code) {
  VEXO_DAR_FORWARD((rtcEngine:onPlayPublicStreamResult:errorCode:),
                   [delegate rtcEngine:facade
                       onPlayPublicStreamResult:EventString(public_stream_id)
                                      errorCode:error_code]);
}

void VexoDarEvuroEventHandler::onPublicStreamSEIMessageReceived(
    const char* public_stream_id,
    const uint8_t* message,
    int length) {
  VEXO_DAR_FORWARD(
      (rtcEngine:onPublicStreamSEIMessageReceived:andMessage:),
      [delegate rtcEngine:facade
          onPublicStreamSEIMessageReceived:EventString(public_stream_id)
                                andMessage:EventData(message, length)]);
}

void VexoDarEvuroEventHandler::onFirstPublicStreamVideoFrameDecoded(
    const char* public_stream_id,
    const vexortc::VideoFrameInfo& info) {
  VEXO_DAR_FORWARD(
      (rtcEngine:onFirstPublicStreamVideoFrameDecoded:withFrameInfo:),
      [delegate rtcEngine:facade
          onFirstPublicStreamVideoFrameDecoded:EventString(public_stream_id)
                                 withFrameInfo:EventFrameInfo(info)]);
}

void VexoDarEvuroEventHandler::onUserStartVideoCapture(const char* room_id,
                                                       const char* user_id) {
  VEXO_DAR_FORWARD((rtcEngine:onUserStartVideoCapture:uid:),
                   [delegate rtcEngine:facade
                       onUserStartVideoCapture:EventString(room_id)
                                           uid:EventString(user_id)]);
}

void VexoDarEvuroEventHandler::onUserStopVideoCapture(const char* room_id,
                                                      const char* user_id) {
  VEXO_DAR_FORWARD((rtcEngine:onUserStopVideoCapture:uid:),
                   [delegate rtcEngine:facade
                       onUserStopVideoCapture:EventString(room_id)
                                          uid:EventString(user_id)]);
}

void VexoDarEvuroEventHandler::onLocalVideoSizeChanged(
    vexortc::StreamIndex index,
    const vexortc::VideoFrameInfo& info) {
  VEXO_DAR_FORWARD((rtcEngine:onLocalVideoSizeChanged:withFrameInfo:),
                   [delegate rtcEngine:facade
                       onLocalVideoSizeChanged:EventZext(index)
                                 withFrameInfo:EventFrameInfo(info)]);
}

void VexoDarEvuroEventHandler::onRemoteVideoSizeChanged(
    vexortc::RemoteStreamKey key,
    const vexortc::VideoFrameInfo& info) {
  VEXO_DAR_FORWARD((rtcEngine:onRemoteVideoSizeChanged:withFrameInfo:),
                   [delegate rtcEngine:facade
                       onRemoteVideoSizeChanged:EventStreamKey(key)
                                  withFrameInfo:EventFrameInfo(info)]);
}

void VexoDarEvuroEventHandler::onFirstLocalVideoFrameCaptured(
    vexortc::StreamIndex index,
    vexortc::VideoFrameInfo info) {
  if (index != vexortc::kStreamIndexMain)
    return;
  VEXO_DAR_FORWARD((rtcEngine:onFirstLocalVideoFrameCaptured:withFrameInfo:),
                   [delegate rtcEngine:facade
                       onFirstLocalVideoFrameCaptured:0
                                        withFrameInfo:EventFrameInfo(info)]);
}

void VexoDarEvuroEventHandler::onUserMuteAudio(const char* room_id,
                                               const char* user_id,
                                               vexortc::MuteState mute_state) {
  VEXO_DAR_FORWARD((rtcEngine:onUserMuteAudio:uid:muteState:),
                   [delegate rtcEngine:facade
                       onUserMuteAudio:EventString(room_id)
                                   uid:EventString(user_id)
                             muteState:EventRaw(mute_state) == 1 ? 1 : 0]);
}

void VexoDarEvuroEventHandler::onFirstRemoteAudioFrame(
    const vexortc::RemoteStreamKey& key) {
  VEXO_DAR_FORWARD((rtcEngine:onFirstRemoteAudioFrame:),
                   [delegate rtcEngine:facade
                       onFirstRemoteAudioFrame:EventStreamKey(key)]);
}

void VexoDarEvuroEventHandler::onUserMuteVideo(const char* room_id,
                                               const char* uid,
                                               vexortc::MuteState mute) {
  VEXO_DAR_FORWARD((rtcEngine:onUserMuteVideo:uid:withMuteState:),
                   [delegate rtcEngine:facade
                       onUserMuteVideo:EventString(room_id)
                                   uid:EventString(uid)
                         withMuteState:EventZext(mute)]);
}

void VexoDarEvuroEventHandler::onRemoteAudioStateChanged(
    const vexortc::RemoteStreamKey& key,
    vexortc::RemoteAudioState state,
    vexortc::RemoteAudioStateChangeReason reason) {
  VEXO_DAR_FORWARD((rtcEngine:onRemoteAudioStateChanged:state:reason:),
                   [delegate rtcEngine:facade
                       onRemoteAudioStateChanged:EventStreamKey(key)
                                           state:EventZext(state)
                                          reason:EventZext(reason)]);
}

void VexoDarEvuroEventHandler::onLocalVideoStateChanged(
    vexortc::StreamIndex index,
    vexortc::LocalVideoStreamState state,
    vexortc::LocalVideoStreamError error) {
  VEXO_DAR_FORWARD(
      (rtcEngine:onLocalVideoStateChanged:withStreamState:withStreamError:),
      [delegate rtcEngine:facade
          onLocalVideoStateChanged:EventZext(index)
                   withStreamState:EventZext(state)
                   withStreamError:EventZext(error)]);
}

void VexoDarEvuroEventHandler::onRemoteVideoStateChanged(
    vexortc::RemoteStreamKey key,
    vexortc::RemoteVideoState state,
    vexortc::RemoteVideoStateChangeReason reason) {
  VEXO_DAR_FORWARD((rtcEngine:onRemoteVideoStateChanged:withVideoState
:withVideoStateReason:),
                   [delegate rtcEngine:facade
                       onRemoteVideoStateChanged:EventStreamKey(key)
                                  withVideoState:EventZext(state)
                            withVideoStateReason:EventZext(reason)]);
}

void VexoDarEvuroEventHandler::onAudioFrameSendStateChanged(
    const char* room_id,
    const vexortc::RtcUser& user,
    vexortc::FirstFrameSendState state) {
  VEXO_DAR_FORWARD((rtcEngine:onAudioFrameSendStateChanged:rtcUser:state:),
                   [delegate rtcEngine:facade
                       onAudioFrameSendStateChanged:EventString(room_id)
                                            rtcUser:EventUser(user)
                                              state:EventZext(state)]);
}

void VexoDarEvuroEventHandler::onVideoFrameSendStateChanged(
    const char* room_id,
    const vexortc::RtcUser& user,
    vexortc::FirstFrameSendState state) {
  VEXO_DAR_FORWARD((rtcEngine:onVideoFrameSendStateChanged:rtcUser:state:),
                   [delegate rtcEngine:facade
                       onVideoFrameSendStateChanged:EventString(room_id)
                                            rtcUser:EventUser(user)
                                              state:EventZext(state)]);
}

void VexoDarEvuroEventHandler::onScreenVideoFrameSendStateChanged(
    const char* room_id,
    const vexortc::RtcUser& user,
    vexortc::FirstFrameSendState state) {
  VEXO_DAR_FORWARD(
      (rtcEngine:onScreenVideoFrameSendStateChanged:rtcUser:state:),
      [delegate rtcEngine:facade
          onScreenVideoFrameSendStateChanged:EventString(room_id)
                                     rtcUser:EventUser(user)
                                       state:EventZext(state)]);
}

void VexoDarEvuroEventHandler::onAudioFramePlayStateChanged(
    const char* room_id,
    const vexortc::RtcUser& user,
    vexortc::FirstFramePlayState state) {
  VEXO_DAR_FORWARD((rtcEngine:onAudioFramePlayStateChanged:rtcUser:state:),
                   [delegate rtcEngine:facade
                       onAudioFramePlayStateChanged:EventString(room_id)
                                            rtcUser:EventUser(user)
                                              state:EventZext(state)]);
}

void VexoDarEvuroEventHandler::onVideoFramePlayStateChanged(
    const char* room_id,
    const vexortc::RtcUser& user,
    vexortc::FirstFramePlayState state) {
  VEXO_DAR_FORWARD((rtcEngine:onVideoFramePlayStateChanged:rtcUser:state:),
                   [delegate rtcEngine:facade
                       onVideoFramePlayStateChanged:EventString(room_id)
                                            rtcUser:EventUser(user)
                                              state:EventZext(state)]);
}

void VexoDarEvuroEventHandler::onScreenVideoFramePlayStateChanged(
    const char* room_id,
    const vexortc::RtcUser& user,
    vexortc::FirstFramePlayState state) {
  VEXO_DAR_FORWARD(
      (rtcEngine:onScreenVideoFramePlayStateChanged:rtcUser:state:),
      [delegate rtcEngine:facade
          onScreenVideoFramePlayStateChanged:EventString(room_id)
                                     rtcUser:EventUser(user)
                                       state:EventZext(state)]);
}

void VexoDarEvuroEventHandler::onFirstRemoteVideoFrameRendered(
    vexortc::RemoteStreamKey key,
    const vexortc::VideoFrameInfo& info) {
  VEXO_DAR_FORWARD((rtcEngine:onFirstRemoteVideoFrameRendered:withFrameInfo:),
                   [delegate rtcEngine:facade
                       onFirstRemoteVideoFrameRendered:EventStreamKey(key)
                                         withFrameInfo:EventFrameInfo(info)]);
}

void VexoDarEvuroEventHandler::onFirstRemoteVideoFrameDecoded(
    vexortc::RemoteStreamKey key,
    const vexortc::VideoFrameInfo& info) {
  VEXO_DAR_FORWARD((rtcEngine:onFirstRemoteVideoFrameDecoded:withFrameInfo:),
                   [delegate rtcEngine:facade
                       onFirstRemoteVideoFrameDecoded:EventStreamKey(key)
                                        withFrameInfo:EventFrameInfo(info)]);
}

void VexoDarEvuroEventHandler::onFirstLocalAudioFrame(
    vexortc::StreamIndex index) {
  VEXO_DAR_FORWARD((rtcEngine:onFirstLocalAudioFrame:),
                   [delegate rtcEngine:facade
                       onFirstLocalAudioFrame:EventZext(index)]);
}

void VexoDarEvuroEventHandler::onPushPublicStreamResult(
    const char* room_id,
    const char* public_stream_id,
    int error_code) {
  VEXO_DAR_FORWARD(
      (rtcEngine:onPushPublicStreamResult:publiscStreamId:errorCode:),
      [delegate rtcEngine:facade
          onPushPublicStreamResult:EventString(room_id)
                   publiscStreamId:EventString(public_stream_id)
                         errorCode:error_code]);
}

void VexoDarEvuroEventHandler::onFirstPublicStreamAudioFrame(
    const char* public_stream_id) {
  VEXO_DAR_FORWARD(
      (rtcEngine:onFirstPublicStreamAudioFrame:),
      [delegate rtcEngine:facade
          onFirstPublicStreamAudioFrame:EventString(public_stream_id)]);
}

void VexoDarEvuroEventHandler::onCloudProxyConnected(int interval) {
  VEXO_DAR_FORWARD((rtcEngine:onCloudProxyConnected:),
                   [delegate rtcEngine:facade onCloudProxyConnected:interval]);
}

void VexoDarEvuroEventHandler::onEchoTestResult(
    vexortc::EchoTestResult result) {
  VEXO_DAR_FORWARD((rtcEngine:onEchoTestResult:),
                   [delegate rtcEngine:facade
                       onEchoTestResult:EventBelow(result, 7, 7)]);
}

}  // namespace vexo
