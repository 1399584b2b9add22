#include "sdk/objc/vexo_rtc_engine_event_handler.h"

#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_rtc_dispatch_queues.h"
#include "sdk/objc/vexo_rtc_engine_kit.h"
#include "sdk/objc/vexo_rtc_event_conversions.h"
#include "sdk/objc/vexo_rtc_shared_engine_events.h"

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

void VexoRtcEngineEventHandler::onAudioMixingFinished() {
  VEXO_KIT_FORWARD((rtcEngineLocalAudioMixingDidFinish:),
                   [delegate rtcEngineLocalAudioMixingDidFinish:kit]);
}

void VexoRtcEngineEventHandler::onAudioEffectFinished(int sound_id) {
  VEXO_KIT_FORWARD((rtcEngineDidAudioEffectFinish:soundId:),
                   [delegate rtcEngineDidAudioEffectFinish:kit
                                                   soundId:sound_id]);
}

// The events both bridges pass on alike; `engine` names the facade.
#define VEXO_ENGINE_EVENT_FORWARD(selector_words, ...)                        \
  Forward(@selector selector_words,                                           \
          [&](id<VexoRTCEngineDelegate> delegate, VexoRTCEngineKit* engine) { \
            __VA_ARGS__;                                                      \
          })
#define VEXO_SHARED_EVENT_DEFINITION(operation, parameters, ...) \
  void VexoRtcEngineEventHandler::operation parameters {         \
    __VA_ARGS__                                                  \
  }
VEXO_RTC_SHARED_ENGINE_EVENTS(VEXO_SHARED_EVENT_DEFINITION)
#undef VEXO_SHARED_EVENT_DEFINITION
#undef VEXO_ENGINE_EVENT_FORWARD

void VexoRtcEngineEventHandler::onLogReport(const char* log_type,
                                            const char* log_content) {
  ObjcBridgeScope scope;
  EngineMsgQueueRelease kit(engine_.LoadRetained());
  DeliverLogReport(kit.get(), log_type, log_content, __FILE__,
                   kEngineLogReportLine);
}

void VexoRtcEngineEventHandler::onNetworkTypeChanged(
    vexortc::NetworkType type) {
  VEXO_KIT_FORWARD((rtcEngine:networkTypeChangedToType:),
                   [delegate rtcEngine:kit
                       networkTypeChangedToType:EventZext(type)]);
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

void VexoRtcEngineEventHandler::onAudioPlaybackDeviceTestVolume(int volume) {
  VEXO_KIT_FORWARD((rtcEngine:onAudioPlaybackDeviceTestVolume:),
                   [delegate rtcEngine:kit
                       onAudioPlaybackDeviceTestVolume:volume]);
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

void VexoRtcEngineEventHandler::onAVSyncStateChange(
    vexortc::AVSyncState state) {
  VEXO_KIT_FORWARD((rtcEngine:onAVSyncStateChange:),
                   [delegate rtcEngine:kit
                       onAVSyncStateChange:EventZext(state)]);
}

}  // namespace vexo
