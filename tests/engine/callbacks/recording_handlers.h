// Handlers that record the name of every operation called on them, for the
// tests of the callback dispatch tables.
#ifndef TESTS_ENGINE_CALLBACKS_RECORDING_HANDLERS_H_
#define TESTS_ENGINE_CALLBACKS_RECORDING_HANDLERS_H_

#include <string>

#include "tests/engine/engine_test_util.h"
#include "vexortc/vexo_rtc_engine_event_handler.h"
#include "vexortc/vexo_rtc_event_handler.h"

namespace vexo {
namespace test {

// A handler interface whose calls add "<prefix>.<operation>" to a log.
template <typename Handler>
class OperationRecorder : public Handler {
 public:
  OperationRecorder(EventLog* log, const std::string& prefix)
      : log_(log), prefix_(prefix) {}

 protected:
  void Add(const char* operation) { log_->Add(prefix_ + "." + operation); }

 private:
  EventLog* log_;
  std::string prefix_;
};

// The operations the engine handler shares with the DAREvuro handler.
template <typename Base>
class DAREvuroOperations : public Base {
 public:
  using Base::Base;
  void onWarning(int) override { Add("onWarning"); }
  void onError(int) override { Add("onError"); }
  void onAudioMixingStateChanged(int,
                                 vexortc::AudioMixingState,
                                 vexortc::AudioMixingError) override {
    Add("onAudioMixingStateChanged");
  }
  void onAudioMixingPlayingProgress(int, int64_t) override {
    Add("onAudioMixingPlayingProgress");
  }
  void onLogReport(const char*, const char*) override { Add("onLogReport"); }
  void onAudioPlaybackDeviceChanged(vexortc::AudioPlaybackDevice) override {
    Add("onAudioPlaybackDeviceChanged");
  }
  void onAudioRouteChanged(vexortc::AudioRoute) override {
    Add("onAudioRouteChanged");
  }
  void onConnectionStateChanged(vexortc::ConnectionState) override {
    Add("onConnectionStateChanged");
  }
  void onNetworkTypeChanged(vexortc::NetworkType) override {
    Add("onNetworkTypeChanged");
  }
  void onPerformanceAlarms(vexortc::PerformanceAlarmMode,
                           const char*,
                           vexortc::PerformanceAlarmReason,
                           const vexortc::SourceWantedData&) override {
    Add("onPerformanceAlarms");
  }
  void onMediaDeviceStateChanged(const char*,
                                 vexortc::MediaDeviceType,
                                 vexortc::MediaDeviceState,
                                 vexortc::MediaDeviceError) override {
    Add("onMediaDeviceStateChanged");
  }
  void onAudioDeviceStateChanged(const char*,
                                 vexortc::RTCAudioDeviceType,
                                 vexortc::MediaDeviceState,
                                 vexortc::MediaDeviceError) override {
    Add("onAudioDeviceStateChanged");
  }
  void onVideoDeviceStateChanged(const char*,
                                 vexortc::DAREvuroDeviceType,
                                 vexortc::MediaDeviceState,
                                 vexortc::MediaDeviceError) override {
    Add("onVideoDeviceStateChanged");
  }
  void onMediaDeviceWarning(const char*,
                            vexortc::MediaDeviceType,
                            vexortc::MediaDeviceWarning) override {
    Add("onMediaDeviceWarning");
  }
  void onAudioDeviceWarning(const char*,
                            vexortc::RTCAudioDeviceType,
                            vexortc::MediaDeviceWarning) override {
    Add("onAudioDeviceWarning");
  }
  void onVideoDeviceWarning(const char*,
                            vexortc::DAREvuroDeviceType,
                            vexortc::MediaDeviceWarning) override {
    Add("onVideoDeviceWarning");
  }
  void onSysStats(const vexortc::SysStats&) override { Add("onSysStats"); }
  void onHttpProxyState(int) override { Add("onHttpProxyState"); }
  void onHttpsProxyState(int) override { Add("onHttpsProxyState"); }
  void onSocks5ProxyState(int,
                          const char*,
                          const char*,
                          const char*,
                          const char*) override {
    Add("onSocks5ProxyState");
  }
  void onRecordingStateUpdate(vexortc::StreamIndex,
                              vexortc::RecordingState,
                              vexortc::RecordingErrorCode,
                              vexortc::RecordingInfo) override {
    Add("onRecordingStateUpdate");
  }
  void onRecordingProgressUpdate(vexortc::StreamIndex,
                                 vexortc::RecordingProgress,
                                 vexortc::RecordingInfo) override {
    Add("onRecordingProgressUpdate");
  }
  void onLoginResult(const char*, int, int) override { Add("onLoginResult"); }
  void onLogout() override { Add("onLogout"); }
  void onServerParamsSetResult(int) override { Add("onServerParamsSetResult"); }
  void onGetPeerOnlineStatus(const char*, int) override {
    Add("onGetPeerOnlineStatus");
  }
  void onUserMessageReceivedOutsideRoom(const char*, const char*) override {
    Add("onUserMessageReceivedOutsideRoom");
  }
  void onUserBinaryMessageReceivedOutsideRoom(const char*,
                                              int,
                                              const uint8_t*) override {
    Add("onUserBinaryMessageReceivedOutsideRoom");
  }
  void onUserMessageSendResultOutsideRoom(int64_t, int) override {
    Add("onUserMessageSendResultOutsideRoom");
  }
  void onServerMessageSendResult(int64_t,
                                 int,
                                 const vexortc::ServerACKMsg&) override {
    Add("onServerMessageSendResult");
  }
  void onSEIMessageReceived(vexortc::RemoteStreamKey,
                            const uint8_t*,
                            int) override {
    Add("onSEIMessageReceived");
  }
  void onSEIStreamUpdate(const vexortc::RemoteStreamKey&,
                         vexortc::SEIStreamEventType) override {
    Add("onSEIStreamUpdate");
  }
  void onRemoteAudioPropertiesReport(const vexortc::RemoteAudioPropertiesInfo*,
                                     int,
                                     int) override {
    Add("onRemoteAudioPropertiesReport");
  }
  void onLocalAudioPropertiesReport(const vexortc::LocalAudioPropertiesInfo*,
                                    int) override {
    Add("onLocalAudioPropertiesReport");
  }
  void onAudioPlaybackDeviceTestVolume(int) override {
    Add("onAudioPlaybackDeviceTestVolume");
  }
  void onActiveSpeaker(const char*, const char*) override {
    Add("onActiveSpeaker");
  }
  void onStreamSyncInfoReceived(vexortc::RemoteStreamKey,
                                vexortc::SyncInfoStreamType,
                                const uint8_t*,
                                int) override {
    Add("onStreamSyncInfoReceived");
  }
  void onNetworkDetectionResult(vexortc::NetworkDetectionLinkType,
                                vexortc::NetworkQuality,
                                int,
                                double,
                                int,
                                int) override {
    Add("onNetworkDetectionResult");
  }
  void onNetworkDetectionStopped(vexortc::NetworkDetectionStopReason) override {
    Add("onNetworkDetectionStopped");
  }
  void onPlayPublicStreamResult(const char*, int) override {
    Add("onPlayPublicStreamResult");
  }
  void onPublicStreamSEIMessageReceived(const char*,
                                        const uint8_t*,
                                        int) override {
    Add("onPublicStreamSEIMessageReceived");
  }
  void onFirstPublicStreamVideoFrameDecoded(
      const char*,
      const vexortc::VideoFrameInfo&) override {
    Add("onFirstPublicStreamVideoFrameDecoded");
  }
  void onFirstPublicStreamAudioFrame(const char*) override {
    Add("onFirstPublicStreamAudioFrame");
  }
  void onFirstLocalAudioFrame(vexortc::StreamIndex) override {
    Add("onFirstLocalAudioFrame");
  }
  void onFirstRemoteAudioFrame(const vexortc::RemoteStreamKey&) override {
    Add("onFirstRemoteAudioFrame");
  }
  void onSimulcastSubscribeFallback(
      const vexortc::RemoteStreamSwitch&) override {
    Add("onSimulcastSubscribeFallback");
  }
  void onFirstLocalVideoFrameCaptured(vexortc::StreamIndex,
                                      vexortc::VideoFrameInfo) override {
    Add("onFirstLocalVideoFrameCaptured");
  }
  void onLocalVideoSizeChanged(vexortc::StreamIndex,
                               const vexortc::VideoFrameInfo&) override {
    Add("onLocalVideoSizeChanged");
  }
  void onRemoteVideoSizeChanged(vexortc::RemoteStreamKey,
                                const vexortc::VideoFrameInfo&) override {
    Add("onRemoteVideoSizeChanged");
  }
  void onFirstRemoteVideoFrameRendered(
      vexortc::RemoteStreamKey,
      const vexortc::VideoFrameInfo&) override {
    Add("onFirstRemoteVideoFrameRendered");
  }
  void onFirstRemoteVideoFrameDecoded(vexortc::RemoteStreamKey,
                                      const vexortc::VideoFrameInfo&) override {
    Add("onFirstRemoteVideoFrameDecoded");
  }
  void onLocalAudioStateChanged(vexortc::LocalAudioStreamState,
                                vexortc::LocalAudioStreamError) override {
    Add("onLocalAudioStateChanged");
  }
  void onRemoteAudioStateChanged(
      const vexortc::RemoteStreamKey&,
      vexortc::RemoteAudioState,
      vexortc::RemoteAudioStateChangeReason) override {
    Add("onRemoteAudioStateChanged");
  }
  void onLocalVideoStateChanged(vexortc::StreamIndex,
                                vexortc::LocalVideoStreamState,
                                vexortc::LocalVideoStreamError) override {
    Add("onLocalVideoStateChanged");
  }
  void onRemoteVideoStateChanged(
      vexortc::RemoteStreamKey,
      vexortc::RemoteVideoState,
      vexortc::RemoteVideoStateChangeReason) override {
    Add("onRemoteVideoStateChanged");
  }
  void onEchoTestResult(vexortc::EchoTestResult) override {
    Add("onEchoTestResult");
  }
  void onCloudProxyConnected(int) override { Add("onCloudProxyConnected"); }

 protected:
  using Base::Add;
};

// The operations the engine handler shares with the room handler.
template <typename Base>
class RoomOperations : public Base {
 public:
  using Base::Base;
  void onRoomStateChanged(const char*, const char*, int, const char*) override {
    Add("onRoomStateChanged");
  }
  void onStreamStateChanged(const char*,
                            const char*,
                            int,
                            const char*) override {
    Add("onStreamStateChanged");
  }
  void onLeaveRoom(const vexortc::RtcRoomStats&) override {
    Add("onLeaveRoom");
  }
  void onTokenWillExpire() override { Add("onTokenWillExpire"); }
  void onRoomStats(const vexortc::RtcRoomStats&) override {
    Add("onRoomStats");
  }
  void onLocalStreamStats(const vexortc::LocalStreamStats&) override {
    Add("onLocalStreamStats");
  }
  void onRemoteStreamStats(const vexortc::RemoteStreamStats&) override {
    Add("onRemoteStreamStats");
  }
  void onUserJoined(const vexortc::UserInfo&, int) override {
    Add("onUserJoined");
  }
  void onUserLeave(const char*, vexortc::UserOfflineReason) override {
    Add("onUserLeave");
  }
  void onMuteAllRemoteAudio(const char*, vexortc::MuteState) override {
    Add("onMuteAllRemoteAudio");
  }
  void onMuteAllRemoteVideo(const char*, vexortc::MuteState) override {
    Add("onMuteAllRemoteVideo");
  }
  void onStreamRemove(const vexortc::MediaStreamInfo&,
                      vexortc::StreamRemoveReason) override {
    Add("onStreamRemove");
  }
  void onStreamAdd(const vexortc::MediaStreamInfo&) override {
    Add("onStreamAdd");
  }
  void onUserPublishStream(const char*, vexortc::MediaStreamType) override {
    Add("onUserPublishStream");
  }
  void onUserUnpublishStream(const char*,
                             vexortc::MediaStreamType,
                             vexortc::StreamRemoveReason) override {
    Add("onUserUnpublishStream");
  }
  void onUserPublishScreen(const char*, vexortc::MediaStreamType) override {
    Add("onUserPublishScreen");
  }
  void onUserUnpublishScreen(const char*,
                             vexortc::MediaStreamType,
                             vexortc::StreamRemoveReason) override {
    Add("onUserUnpublishScreen");
  }
  void onStreamSubscribed(vexortc::SubscribeState,
                          const char*,
                          const vexortc::SubscribeConfig&) override {
    Add("onStreamSubscribed");
  }
  void onStreamPublishSuccess(const char*, bool) override {
    Add("onStreamPublishSuccess");
  }
  void onRoomMessageReceived(const char*, const char*) override {
    Add("onRoomMessageReceived");
  }
  void onRoomBinaryMessageReceived(const char*, int, const uint8_t*) override {
    Add("onRoomBinaryMessageReceived");
  }
  void onUserMessageReceived(const char*, const char*) override {
    Add("onUserMessageReceived");
  }
  void onUserBinaryMessageReceived(const char*, int, const uint8_t*) override {
    Add("onUserBinaryMessageReceived");
  }
  void onUserMessageSendResult(int64_t, int) override {
    Add("onUserMessageSendResult");
  }
  void onRoomMessageSendResult(int64_t, int) override {
    Add("onRoomMessageSendResult");
  }
  void onRoomModeChanged(vexortc::RtcRoomMode) override {
    Add("onRoomModeChanged");
  }
  void onSubscribe(const char*, bool) override { Add("onSubscribe"); }
  void onUnSubscribe(const char*, bool) override { Add("onUnSubscribe"); }
  void onMaximumScreenShareFpsUpdated(int) override {
    Add("onMaximumScreenShareFpsUpdated");
  }
  void onMaximumScreenSharePixelsUpdated(int) override {
    Add("onMaximumScreenSharePixelsUpdated");
  }
  void onNeedAvatar(const char*) override { Add("onNeedAvatar"); }
  void onVideoStreamBanned(const char*, bool) override {
    Add("onVideoStreamBanned");
  }
  void onAudioStreamBanned(const char*, bool) override {
    Add("onAudioStreamBanned");
  }
  void onForwardStreamStateChanged(vexortc::ForwardStreamStateInfo*,
                                   int) override {
    Add("onForwardStreamStateChanged");
  }
  void onForwardStreamEvent(vexortc::ForwardStreamEventInfo*, int) override {
    Add("onForwardStreamEvent");
  }
  void onNetworkQuality(const vexortc::NetworkQualityStats&,
                        const vexortc::NetworkQualityStats*,
                        int) override {
    Add("onNetworkQuality");
  }
  void onAVSyncStateChange(vexortc::AVSyncState) override {
    Add("onAVSyncStateChange");
  }

 protected:
  using Base::Add;
};

class AllOperationsEngineHandler
    : public RoomOperations<DAREvuroOperations<
          OperationRecorder<vexortc::IRtcEngineEventHandler>>> {
 public:
  using RoomOperations::RoomOperations;
  void onUserAudioSendModeChange(const char*, int) override {
    Add("onUserAudioSendModeChange");
  }
  void onUserAudioRecvModeChange(const char*, int) override {
    Add("onUserAudioRecvModeChange");
  }
  void onAudioMixingFinished() override { Add("onAudioMixingFinished"); }
  void onAudioEffectFinished(int) override { Add("onAudioEffectFinished"); }
  void onAudioVolumeIndication(const vexortc::AudioVolumeInfo*,
                               int,
                               int) override {
    Add("onAudioVolumeIndication");
  }
  void onUserMuteAudio(const char*, vexortc::MuteState) override {
    Add("onUserMuteAudio");
  }
  void onUserEnableLocalAudio(const char*, bool) override {
    Add("onUserEnableLocalAudio");
  }
  void onUserStartAudioCapture(const char*) override {
    Add("onUserStartAudioCapture");
  }
  void onUserStopAudioCapture(const char*) override {
    Add("onUserStopAudioCapture");
  }
  void onUserMuteVideo(const char*, vexortc::MuteState) override {
    Add("onUserMuteVideo");
  }
  void onUserEnableLocalVideo(const char*, bool) override {
    Add("onUserEnableLocalVideo");
  }
  void onUserStartVideoCapture(const char*) override {
    Add("onUserStartVideoCapture");
  }
  void onUserStopVideoCapture(const char*) override {
    Add("onUserStopVideoCapture");
  }
  void onAudioFrameSendStateChanged(const vexortc::RtcUser&,
                                    vexortc::FirstFrameSendState) override {
    Add("onAudioFrameSendStateChanged");
  }
  void onVideoFrameSendStateChanged(const vexortc::RtcUser&,
                                    vexortc::FirstFrameSendState) override {
    Add("onVideoFrameSendStateChanged");
  }
  void onScreenVideoFrameSendStateChanged(
      const vexortc::RtcUser&,
      vexortc::FirstFrameSendState) override {
    Add("onScreenVideoFrameSendStateChanged");
  }
  void onAudioFramePlayStateChanged(const vexortc::RtcUser&,
                                    vexortc::FirstFramePlayState) override {
    Add("onAudioFramePlayStateChanged");
  }
  void onVideoFramePlayStateChanged(const vexortc::RtcUser&,
                                    vexortc::FirstFramePlayState) override {
    Add("onVideoFramePlayStateChanged");
  }
  void onScreenVideoFramePlayStateChanged(
      const vexortc::RtcUser&,
      vexortc::FirstFramePlayState) override {
    Add("onScreenVideoFramePlayStateChanged");
  }
  void onPushPublicStreamResult(const char*, int) override {
    Add("onPushPublicStreamResult");
  }
};

class AllOperationsDAREvuroHandler
    : public DAREvuroOperations<
          OperationRecorder<vexortc::IDAREvuroEventHandler>> {
 public:
  using DAREvuroOperations::DAREvuroOperations;
  void onCreateRoomStateChanged(const char*, int) override {
    Add("onCreateRoomStateChanged");
  }
  void onUserStartAudioCapture(const char*, const char*) override {
    Add("onUserStartAudioCapture");
  }
  void onUserStopAudioCapture(const char*, const char*) override {
    Add("onUserStopAudioCapture");
  }
  void onUserStartVideoCapture(const char*, const char*) override {
    Add("onUserStartVideoCapture");
  }
  void onUserStopVideoCapture(const char*, const char*) override {
    Add("onUserStopVideoCapture");
  }
  void onUserMuteAudio(const char*, const char*, vexortc::MuteState) override {
    Add("onUserMuteAudio");
  }
  void onUserMuteVideo(const char*, const char*, vexortc::MuteState) override {
    Add("onUserMuteVideo");
  }
  void onAudioFrameSendStateChanged(const char*,
                                    const vexortc::RtcUser&,
                                    vexortc::FirstFrameSendState) override {
    Add("onAudioFrameSendStateChanged");
  }
  void onVideoFrameSendStateChanged(const char*,
                                    const vexortc::RtcUser&,
                                    vexortc::FirstFrameSendState) override {
    Add("onVideoFrameSendStateChanged");
  }
  void onScreenVideoFrameSendStateChanged(
      const char*,
      const vexortc::RtcUser&,
      vexortc::FirstFrameSendState) override {
    Add("onScreenVideoFrameSendStateChanged");
  }
  void onAudioFramePlayStateChanged(const char*,
                                    const vexortc::RtcUser&,
                                    vexortc::FirstFramePlayState) override {
    Add("onAudioFramePlayStateChanged");
  }
  void onVideoFramePlayStateChanged(const char*,
                                    const vexortc::RtcUser&,
                                    vexortc::FirstFramePlayState) override {
    Add("onVideoFramePlayStateChanged");
  }
  void onScreenVideoFramePlayStateChanged(
      const char*,
      const vexortc::RtcUser&,
      vexortc::FirstFramePlayState) override {
    Add("onScreenVideoFramePlayStateChanged");
  }
  void onPushPublicStreamResult(const char*, const char*, int) override {
    Add("onPushPublicStreamResult");
  }
};

class AllOperationsRoomHandler
    : public RoomOperations<OperationRecorder<vexortc::IRTCRoomEventHandler>> {
 public:
  using RoomOperations::RoomOperations;
  void onRoomWarning(int) override { Add("onRoomWarning"); }
  void onRoomError(int) override { Add("onRoomError"); }
};

}  // namespace test
}  // namespace vexo

#endif  // TESTS_ENGINE_CALLBACKS_RECORDING_HANDLERS_H_
