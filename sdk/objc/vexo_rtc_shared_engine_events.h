// The engine events the engine kit's bridge and the video object's bridge
// pass on alike: the same filters and conversions and the same delegate
// selector with the facade first. Each entry is X(operation, (parameters),
// statements); the statements name the facade `engine` and send through
// VEXO_ENGINE_EVENT_FORWARD(selector words, delegate call), which each
// bridge defines over its own Forward (the delegate loaded retained, asked
// respondsToSelector: with the selector, the facade handed back on the
// engine message queue). The bridges' own headers declare the operations.
#ifndef SDK_OBJC_VEXO_RTC_SHARED_ENGINE_EVENTS_H_
#define SDK_OBJC_VEXO_RTC_SHARED_ENGINE_EVENTS_H_

// clang-format off
#define VEXO_RTC_SHARED_ENGINE_EVENTS(X) \
  X(onWarning, (int warn), \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onWarning:), \
        [delegate rtcEngine:engine onWarning:warn]);) \
  X(onError, (int err), \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onError:), \
        [delegate rtcEngine:engine onError:err]);) \
  X(onAudioMixingStateChanged, (int mix_id, vexortc::AudioMixingState state, vexortc::AudioMixingError error), \
    if (EventRaw(error) == 701) return; \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onAudioMixingStateChanged:state:error:), \
        [delegate rtcEngine:engine onAudioMixingStateChanged:mix_id state:EventZext(state) error:EventZext(error)]);) \
  X(onAudioMixingPlayingProgress, (int mix_id, int64_t progress), \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onAudioMixingPlayingProgress:progress:), \
        [delegate rtcEngine:engine onAudioMixingPlayingProgress:mix_id progress:progress]);) \
  X(onAudioPlaybackDeviceChanged, (vexortc::AudioPlaybackDevice device), \
    const int32_t value = EventRaw(device); \
    if (value < 1 || value > 5) return; \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onAudioPlaybackDeviceChanged:), \
        [delegate rtcEngine:engine onAudioPlaybackDeviceChanged:value]);) \
  X(onAudioRouteChanged, (vexortc::AudioRoute route), \
    const int32_t value = EventRaw(route); \
    if (value < 1 || value > 5) return; \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onAudioRouteChanged:), \
        [delegate rtcEngine:engine onAudioRouteChanged:value]);) \
  X(onConnectionStateChanged, (vexortc::ConnectionState state), \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:connectionChangedToState:), \
        [delegate rtcEngine:engine connectionChangedToState:EventZext(state)]);) \
  X(onPerformanceAlarms, (vexortc::PerformanceAlarmMode mode, const char* room_id, vexortc::PerformanceAlarmReason reason, const vexortc::SourceWantedData& data), \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onPerformanceAlarmsWithMode:roomId:reason:sourceWantedData:), \
        [delegate rtcEngine:engine onPerformanceAlarmsWithMode:EventRaw(mode) != 0 ? 1: 0 roomId:EventString(room_id) reason:EventBelow(reason, 3, 3) sourceWantedData:EventSourceWantedData(data)]);) \
  X(onSysStats, (const vexortc::SysStats& stats), \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:reportSysStats:), \
        [delegate rtcEngine:engine reportSysStats:EventSysStats(stats)]);) \
  X(onHttpProxyState, (int state), \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onHttpProxyState:), \
        [delegate rtcEngine:engine onHttpProxyState:state]);) \
  X(onHttpsProxyState, (int state), \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onHttpsProxyState:), \
        [delegate rtcEngine:engine onHttpsProxyState:state]);) \
  X(onSocks5ProxyState, (int state, const char* cmd, const char* proxy_address, const char* local_address, const char* remote_address), \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onSocks5ProxyState:cmd:proxy_address:local_address:remote_address:), \
        [delegate rtcEngine:engine onSocks5ProxyState:state cmd:EventString(cmd) proxy_address:EventString(proxy_address) local_address:EventString(local_address) remote_address:EventString(remote_address)]);) \
  X(onRecordingProgressUpdate, (vexortc::StreamIndex type, vexortc::RecordingProgress process, vexortc::RecordingInfo info), \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onRecordingProgressUpdate:process:recording_info:), \
        [delegate rtcEngine:engine onRecordingProgressUpdate:EventZext(type) process:EventRecordingProgress(process) recording_info:EventRecordingInfo(info)]);) \
  X(onLoginResult, (const char* uid, int error_code, int elapsed), \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onLoginResult:errorCode:elapsed:), \
        [delegate rtcEngine:engine onLoginResult:EventString(uid) errorCode:error_code elapsed:elapsed]);) \
  X(onLogout, (), \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngineOnLogout:), \
        [delegate rtcEngineOnLogout:engine]);) \
  X(onServerParamsSetResult, (int error), \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onServerParamsSetResult:), \
        [delegate rtcEngine:engine onServerParamsSetResult:error]);) \
  X(onGetPeerOnlineStatus, (const char* peer_user_id, int status), \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onGetPeerOnlineStatus:status:), \
        [delegate rtcEngine:engine onGetPeerOnlineStatus:EventString(peer_user_id) status:status]);) \
  X(onUserMessageReceivedOutsideRoom, (const char* uid, const char* message), \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onUserMessageReceivedOutsideRoom:message:), \
        [delegate rtcEngine:engine onUserMessageReceivedOutsideRoom:EventString(uid) message:EventString(message)]);) \
  X(onUserBinaryMessageReceivedOutsideRoom, (const char* uid, int size, const uint8_t* message), \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onUserBinaryMessageReceivedOutsideRoom:message:), \
        [delegate rtcEngine:engine onUserBinaryMessageReceivedOutsideRoom:EventString(uid) message:EventData(message, size)]);) \
  X(onUserMessageSendResultOutsideRoom, (int64_t msgid, int error), \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onUserMessageSendResultOutsideRoom:error:), \
        [delegate rtcEngine:engine onUserMessageSendResultOutsideRoom:msgid error:error]);) \
  X(onServerMessageSendResult, (int64_t msgid, int error, const vexortc::ServerACKMsg& msg), \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onServerMessageSendResult:error:message:), \
        [delegate rtcEngine:engine onServerMessageSendResult:msgid error:error message:EventData(msg.ACKMsg, msg.length)]);) \
  X(onSEIMessageReceived, (vexortc::RemoteStreamKey stream_key, const uint8_t* message, int length), \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onSEIMessageReceived:andMessage:), \
        [delegate rtcEngine:engine onSEIMessageReceived:EventStreamKey(stream_key) andMessage:EventData(message, length)]);) \
  X(onSEIStreamUpdate, (const vexortc::RemoteStreamKey& key, vexortc::SEIStreamEventType type), \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onSEIStreamUpdate:eventType:), \
        [delegate rtcEngine:engine onSEIStreamUpdate:EventStreamKey(key) eventType:EventZext(type)]);) \
  X(onRemoteAudioPropertiesReport, (const vexortc::RemoteAudioPropertiesInfo* audio_properties_infos, int audio_properties_info_number, int total_remote_volume), \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onRemoteAudioPropertiesReport:totalRemoteVolume:), \
        [delegate rtcEngine:engine onRemoteAudioPropertiesReport:EventRemoteAudioProperties(audio_properties_infos, audio_properties_info_number) totalRemoteVolume:total_remote_volume]);) \
  X(onLocalAudioPropertiesReport, (const vexortc::LocalAudioPropertiesInfo* audio_properties_infos, int audio_properties_info_number), \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onLocalAudioPropertiesReport:), \
        [delegate rtcEngine:engine onLocalAudioPropertiesReport:EventLocalAudioProperties(audio_properties_infos, audio_properties_info_number)]);) \
  X(onActiveSpeaker, (const char* room_id, const char* uid), \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onActiveSpeaker:uid:), \
        [delegate rtcEngine:engine onActiveSpeaker:EventString(room_id) uid:EventString(uid)]);) \
  X(onStreamSyncInfoReceived, (vexortc::RemoteStreamKey stream_key, vexortc::SyncInfoStreamType stream_type, const uint8_t* data, int length), \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onStreamSyncInfoReceived:streamType:data:), \
        [delegate rtcEngine:engine onStreamSyncInfoReceived:EventStreamKey(stream_key) streamType:EventZext(stream_type) data:EventData(data, length)]);) \
  X(onPlayPublicStreamResult, (const char* public_stream_id, int error_code), \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onPlayPublicStreamResult:errorCode:), \
        [delegate rtcEngine:engine onPlayPublicStreamResult:EventString(public_stream_id) errorCode:error_code]);) \
  X(onPublicStreamSEIMessageReceived, (const char* public_stream_id, const uint8_t* message, int length), \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onPublicStreamSEIMessageReceived:andMessage:), \
        [delegate rtcEngine:engine onPublicStreamSEIMessageReceived:EventString(public_stream_id) andMessage:EventData(message, length)]);) \
  X(onFirstPublicStreamVideoFrameDecoded, (const char* public_stream_id, const vexortc::VideoFrameInfo& info), \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onFirstPublicStreamVideoFrameDecoded:withFrameInfo:), \
        [delegate rtcEngine:engine onFirstPublicStreamVideoFrameDecoded:EventString(public_stream_id) withFrameInfo:EventFrameInfo(info)]);) \
  X(onFirstPublicStreamAudioFrame, (const char* public_stream_id), \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onFirstPublicStreamAudioFrame:), \
        [delegate rtcEngine:engine onFirstPublicStreamAudioFrame:EventString(public_stream_id)]);) \
  X(onFirstLocalAudioFrame, (vexortc::StreamIndex index), \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onFirstLocalAudioFrame:), \
        [delegate rtcEngine:engine onFirstLocalAudioFrame:EventZext(index)]);) \
  X(onFirstRemoteAudioFrame, (const vexortc::RemoteStreamKey& key), \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onFirstRemoteAudioFrame:), \
        [delegate rtcEngine:engine onFirstRemoteAudioFrame:EventStreamKey(key)]);) \
  X(onFirstLocalVideoFrameCaptured, (vexortc::StreamIndex index, vexortc::VideoFrameInfo info), \
    if (index != vexortc::kStreamIndexMain) return; \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onFirstLocalVideoFrameCaptured:withFrameInfo:), \
        [delegate rtcEngine:engine onFirstLocalVideoFrameCaptured:0 withFrameInfo:EventFrameInfo(info)]);) \
  X(onLocalVideoSizeChanged, (vexortc::StreamIndex index, const vexortc::VideoFrameInfo& info), \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onLocalVideoSizeChanged:withFrameInfo:), \
        [delegate rtcEngine:engine onLocalVideoSizeChanged:EventZext(index) withFrameInfo:EventFrameInfo(info)]);) \
  X(onRemoteVideoSizeChanged, (vexortc::RemoteStreamKey key, const vexortc::VideoFrameInfo& info), \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onRemoteVideoSizeChanged:withFrameInfo:), \
        [delegate rtcEngine:engine onRemoteVideoSizeChanged:EventStreamKey(key) withFrameInfo:EventFrameInfo(info)]);) \
  X(onFirstRemoteVideoFrameRendered, (vexortc::RemoteStreamKey key, const vexortc::VideoFrameInfo& info), \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onFirstRemoteVideoFrameRendered:withFrameInfo:), \
        [delegate rtcEngine:engine onFirstRemoteVideoFrameRendered:EventStreamKey(key) withFrameInfo:EventFrameInfo(info)]);) \
  X(onFirstRemoteVideoFrameDecoded, (vexortc::RemoteStreamKey key, const vexortc::VideoFrameInfo& info), \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onFirstRemoteVideoFrameDecoded:withFrameInfo:), \
        [delegate rtcEngine:engine onFirstRemoteVideoFrameDecoded:EventStreamKey(key) withFrameInfo:EventFrameInfo(info)]);) \
  X(onLocalAudioStateChanged, (vexortc::LocalAudioStreamState state, vexortc::LocalAudioStreamError error), \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onLocalAudioStateChanged:error:), \
        [delegate rtcEngine:engine onLocalAudioStateChanged:EventZext(state) error:EventZext(error)]);) \
  X(onRemoteAudioStateChanged, (const vexortc::RemoteStreamKey& key, vexortc::RemoteAudioState state, vexortc::RemoteAudioStateChangeReason reason), \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onRemoteAudioStateChanged:state:reason:), \
        [delegate rtcEngine:engine onRemoteAudioStateChanged:EventStreamKey(key) state:EventZext(state) reason:EventZext(reason)]);) \
  X(onLocalVideoStateChanged, (vexortc::StreamIndex index, vexortc::LocalVideoStreamState state, vexortc::LocalVideoStreamError error), \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onLocalVideoStateChanged:withStreamState:withStreamError:), \
        [delegate rtcEngine:engine onLocalVideoStateChanged:EventZext(index) withStreamState:EventZext(state) withStreamError:EventZext(error)]);) \
  X(onRemoteVideoStateChanged, (vexortc::RemoteStreamKey key, vexortc::RemoteVideoState state, vexortc::RemoteVideoStateChangeReason reason), \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onRemoteVideoStateChanged:withVideoState:withVideoStateReason:), \
        [delegate rtcEngine:engine onRemoteVideoStateChanged:EventStreamKey(key) withVideoState:EventZext(state) withVideoStateReason:EventZext(reason)]);) \
  X(onEchoTestResult, (vexortc::EchoTestResult result), \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onEchoTestResult:), \
        [delegate rtcEngine:engine onEchoTestResult:EventBelow(result, 7, 7)]);) \
  X(onCloudProxyConnected, (int interval), \
    VEXO_ENGINE_EVENT_FORWARD((rtcEngine:onCloudProxyConnected:), \
        [delegate rtcEngine:engine onCloudProxyConnected:interval]);)
// clang-format on

#endif  // SDK_OBJC_VEXO_RTC_SHARED_ENGINE_EVENTS_H_
