#include "sdk/objc/vexo_dar_evuro_event_handler.h"

#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_rtc_dispatch_queues.h"
#include "sdk/objc/vexo_rtc_event_conversions.h"
#include "sdk/objc/vexo_rtc_shared_engine_events.h"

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

// The events both bridges pass on alike; `engine` names the facade.
#define VEXO_ENGINE_EVENT_FORWARD(selector_words, ...)                   \
  Forward(@selector selector_words,                                      \
          [&](id<VexoDAREvuroDelegate> delegate, VexoDAREvuro* engine) { \
            __VA_ARGS__;                                                 \
          })
#define VEXO_SHARED_EVENT_DEFINITION(operation, parameters, ...) \
  void VexoDarEvuroEventHandler::operation parameters {          \
    __VA_ARGS__                                                  \
  }
VEXO_RTC_SHARED_ENGINE_EVENTS(VEXO_SHARED_EVENT_DEFINITION)
#undef VEXO_SHARED_EVENT_DEFINITION
#undef VEXO_ENGINE_EVENT_FORWARD

void VexoDarEvuroEventHandler::onLogReport(const char* log_type,
                                           const char* log_content) {
  ObjcBridgeScope scope;
  EngineMsgQueueRelease facade(facade_.LoadRetained());
  DeliverLogReport(facade.get(), log_type, log_content, __FILE__, __LINE__);
}

void VexoDarEvuroEventHandler::onNetworkTypeChanged(vexortc::NetworkType type) {
  VEXO_DAR_FORWARD((rtcEngine:networkTypeChangedToType:),
                   [delegate rtcEngine:facade
                       networkTypeChangedToType:EventSext(type)]);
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

void VexoDarEvuroEventHandler::onCreateRoomStateChanged(const char* room_id,
                                                        int error_code) {
  VEXO_DAR_FORWARD((rtcEngine:onCreateRoomStateChanged:errorCode:),
                   [delegate rtcEngine:facade
                       onCreateRoomStateChanged:EventString(room_id)
                                      errorCode:error_code]);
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

void VexoDarEvuroEventHandler::onAudioPlaybackDeviceTestVolume(int volume) {
  VEXO_DAR_FORWARD((rtcEngine:onAudioPlaybackDeviceTestVolume:),
                   [delegate rtcEngine:facade
                       onAudioPlaybackDeviceTestVolume:EventZext(volume)]);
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

void VexoDarEvuroEventHandler::onUserMuteAudio(const char* room_id,
                                               const char* user_id,
                                               vexortc::MuteState mute_state) {
  VEXO_DAR_FORWARD((rtcEngine:onUserMuteAudio:uid:muteState:),
                   [delegate rtcEngine:facade
                       onUserMuteAudio:EventString(room_id)
                                   uid:EventString(user_id)
                             muteState:EventRaw(mute_state) == 1 ? 1 : 0]);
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

}  // namespace vexo
