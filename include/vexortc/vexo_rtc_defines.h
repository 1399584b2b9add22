// Public enumerations and records of the CorvaneRTC API. Texts in these
// records are borrowed: they stay valid only for the call that passes them.
#ifndef VEXORTC_VEXO_RTC_DEFINES_H_
#define VEXORTC_VEXO_RTC_DEFINES_H_

#include <stddef.h>
#include <stdint.h>

#include "vexortc/vexo_rtc_export.h"

namespace vexortc {

// A fixed underlying type: indexes arrive as plain integers from messages and
// records, and a value other than the two named ones must stay a valid value.
enum StreamIndex : int { kStreamIndexMain = 0, kStreamIndexScreen = 1 };

enum MediaStreamType {
  kMediaStreamTypeAudio = 1 << 0,
  kMediaStreamTypeVideo = 1 << 1,
  kMediaStreamTypeBoth = kMediaStreamTypeAudio | kMediaStreamTypeVideo,
};

enum StreamType { kStreamTypeMain = 0, kStreamTypeScreen = 1 };

enum UserRoleType {
  kUserRoleTypeUnknown = 0,
  kUserRoleTypeBroadcaster = 1,
  kUserRoleTypeAudience = 2,
  kUserRoleTypeSilentAudience = 3,
};

enum MuteState { kMuteStateOff = 0, kMuteStateOn = 1 };

enum PauseResumeMediaType {
  kRTCPauseResumeControlMediaTypeAudio = 0,
  kRTCPauseResumeControlMediaTypeVideo = 1,
  kRTCPauseResumeControlMediaTypeVideoAndAudio = 2,
};

enum SubscribeMode { kSubscribeModeManual = 0, kSubscribeModeAuto = 1 };

enum ConnectionState {
  kConnectionStateDisconnected = 1,
  kConnectionStateConnecting = 2,
  kConnectionStateConnected = 3,
  kConnectionStateReconnecting = 4,
  kConnectionStateReconnected = 5,
  kConnectionStateLost = 6,
  kConnectionStateFailed = 7,
};

// Why the engine cannot reach the service, or lost it. -1085 when the engine
// gives up is an error (onError of the engine handler, IRtcEngineEventHandler
// or IDAREvuroEventHandler) just before
// onConnectionStateChanged(kConnectionStateFailed); every other report is a
// warning (onWarning of the engine handler) while the engine goes on
// retrying as before. A cause is reported once when a round of access
// requests (to every access host) has failed for it, a few seconds at most
// after the connection attempt starts, and again only after the engine was
// connected in between or a room joins anew.
enum ConnectionErrorCode {
  // Every access host refused the TLS handshake because of its certificate:
  // the chain is not trusted (the service's CA is not in the trust store) or
  // the certificate does not name the host given in access_hosts. With no
  // media node known from an earlier answer the engine stops connecting at
  // once, since retrying cannot succeed, and a room being joined reports
  // -1084 and is left. Trust the CA or use a host name the certificate
  // names, then join again.
  kConnectionErrorCertificateNotTrusted = -1085,
  // Warning: an access host refused the connection (nothing listens on its
  // port, or a firewall rejects it). Check the host and port in
  // access_hosts and that the service runs there.
  kConnectionErrorServiceRefused = -1086,
  // Warning: an access host did not answer in time (the connection or the
  // request timed out). Check the network, a firewall that drops packets,
  // or a proxy.
  kConnectionErrorServiceTimedOut = -1087,
  // Warning: the name of an access host could not be resolved. Check its
  // spelling and the DNS configuration.
  kConnectionErrorHostNotResolved = -1088,
  // Warning: during a connection nothing came from the service for a few
  // seconds (the service stopped, or the network path to it broke). The
  // engine reports the connection states as before (disconnected, lost,
  // reconnecting) and reconnects; once it is declared lost (6), remote
  // users leave and their streams are removed until the reconnection
  // announces them again.
  kConnectionErrorServiceLost = -1089,
  // Warning: an access host could not be used for another reason: the
  // network or host is unreachable, the connection was reset, or the host
  // answered with an error status or an answer without server nodes.
  // Check the service address and the service's state; the engine log has
  // the details.
  kConnectionErrorServiceUnreachable = -1090,
};

enum NetworkType {
  kNetworkTypeUnknown = -1,
  kNetworkTypeDisconnected = 0,
  kNetworkTypeLAN = 1,
  kNetworkTypeWIFI = 2,
  kNetworkTypeMobile2G = 3,
  kNetworkTypeMobile3G = 4,
  kNetworkTypeMobile4G = 5,
  kNetworkTypeMobile5G = 6,
};

enum NetworkQuality {
  kNetworkQualityUnknown = 0,
  kNetworkQualityExcellent = 1,
  kNetworkQualityGood = 2,
  kNetworkQualityPoor = 3,
  kNetworkQualityBad = 4,
  kNetworkQualityVbad = 5,
  kNetworkQualityDown = 6,
};

enum AudioMixingState {
  kAudioMixingStatePreloaded = 0,
  kAudioMixingStatePlaying = 1,
  kAudioMixingStatePaused = 2,
  kAudioMixingStateStopped = 3,
  kAudioMixingStateFailed = 4,
  kAudioMixingStateFinished = 5,
  kAudioMixingStatePCMEnabled = 6,
  kAudioMixingStatePCMDisabled = 7,
};

enum AudioMixingError {
  kAudioMixingErrorOk = 0,
  kAudioMixingErrorPreloadFailed = 1,
  kAudioMixingErrorStartFailed = 2,
  kAudioMixingErrorIdNotFound = 3,
  kAudioMixingErrorSetPositionFailed = 4,
  kAudioMixingErrorInvalidVolume = 5,
  kAudioMixingErrorPathMismatch = 6,
  kAudioMixingErrorKindMismatch = 7,
  kAudioMixingErrorInvalidPitch = 8,
  kAudioMixingErrorInvalidTrackIndex = 9,
  kAudioMixingErrorNotRunning = 10,
  kAudioMixingErrorInvalidSpeed = 11,
};

// Where mixed audio goes.
enum AudioMixingType {
  kAudioMixingTypePlayout = 0,
  kAudioMixingTypePublish = 1,
  kAudioMixingTypePlayoutAndPublish = 2,
};

// Channel handling of a two-channel mixing source.
enum AudioMixingDualMonoMode {
  kAudioMixingDualMonoModeAuto = 0,
  kAudioMixingDualMonoModeLeftChannel = 1,
  kAudioMixingDualMonoModeRightChannel = 2,
  kAudioMixingDualMonoModeMix = 3,
};

struct AudioMixingConfig {
  AudioMixingType type = kAudioMixingTypePlayoutAndPublish;
  // Times the file is played; 0 or negative plays until stopped.
  int play_count = 1;
  // Start position in ms, used when 1 or more.
  int position = 0;
  // Progress callback interval in ms, used when above 0.
  int64_t callback_on_progress_interval = 0;
};

enum AudioPlaybackDevice {
  kAudioPlaybackDeviceHeadset = 1,
  kAudioPlaybackDeviceEarpiece = 2,
  kAudioPlaybackDeviceSpeakerphone = 3,
  kAudioPlaybackDeviceHeadsetBlueTooth = 4,
  kAudioPlaybackDeviceHeadsetUsb = 5,
};

enum AudioRoute {
  kAudioRouteDefault = -1,
  kAudioRouteHeadset = 1,
  kAudioRouteEarpiece = 2,
  kAudioRouteSpeakerphone = 3,
  kAudioRouteHeadsetBluetooth = 4,
  kAudioRouteHeadsetUSB = 5,
};

enum PerformanceAlarmMode {
  kPerformanceAlarmModeNormal = 0,
  kPerformanceAlarmModeSimulcast = 1
};

enum PerformanceAlarmReason {
  kPerformanceAlarmReasonBandwidthFallbacked = 0,
  kPerformanceAlarmReasonBandwidthResumed = 1,
  kPerformanceAlarmReasonPerformanceFallbacked = 2,
  kPerformanceAlarmReasonPerformanceResumed = 3,
};

enum MediaDeviceType {
  kMediaDeviceTypeAudioUnknown = -1,
  kMediaDeviceTypeAudioRenderDevice = 0,
  kMediaDeviceTypeAudioCaptureDevice = 1,
  kMediaDeviceTypeVideoRenderDevice = 2,
  kMediaDeviceTypeVideoCaptureDevice = 3,
  kMediaDeviceTypeScreenVideoCaptureDevice = 4,
  kMediaDeviceTypeScreenAudioCaptureDevice = 5,
};

enum RTCAudioDeviceType {
  kRTCAudioDeviceTypeUnknown = -1,
  kRTCAudioDeviceTypeRenderDevice = 0,
  kRTCAudioDeviceTypeCaptureDevice = 1,
  kRTCAudioDeviceTypeScreenCaptureDevice = 2,
};

enum DAREvuroDeviceType {
  kDAREvuroDeviceTypeVideoRenderDevice = 0,
  kDAREvuroDeviceTypeVideoCaptureDevice = 1,
  kDAREvuroDeviceTypeScreenVideoCaptureDevice = 2,
};

enum MediaDeviceState {
  kMediaDeviceStateStarted = 1,
  kMediaDeviceStateStopped = 2,
  kMediaDeviceStateRuntimeError = 3,
  kMediaDeviceStateAdded = 10,
  kMediaDeviceStateRemoved = 11,
};

enum MediaDeviceError {
  kMediaDeviceErrorOK = 0,
  kMediaDeviceErrorDeviceNoPermission = 1,
  kMediaDeviceErrorDeviceBusy = 2,
  kMediaDeviceErrorDeviceFailure = 3,
  kMediaDeviceErrorDeviceNotFound = 4,
  kMediaDeviceErrorDeviceDisconnected = 5,
  kMediaDeviceErrorDeviceNoCallback = 6,
  kMediaDeviceErrorDeviceUNSupportFormat = 7,
};

enum MediaDeviceWarning {
  kMediaDeviceWarningOK = 0,
  kMediaDeviceWarningOperationDenied = 1,
  kMediaDeviceWarningCaptureSilence = 2,
};

enum RecordingState {
  kRecordingStateError = 0,
  kRecordingStateProcessing = 1,
  kRecordingStateSuccess = 2
};

enum RecordingErrorCode {
  kRecordingErrorCodeOk = 0,
  kRecordingErrorCodeNoPermission = -1,
  kRecordingErrorCodeNotSupport = -2,
  kRecordingErrorCodeOther = -3,
};

enum RecordingFileType {
  kRecordingFileTypeFlv = 0,
  kRecordingFileTypeMp4 = 1,
  kRecordingFileTypeAac = 2
};

enum VideoCodecType {
  kVideoCodecTypeUnknown = 0,
  kVideoCodecTypeH264 = 1,
  kVideoCodecTypeByteVC1 = 2
};

enum VideoRotation {
  kVideoRotation0 = 0,
  kVideoRotation90 = 90,
  kVideoRotation180 = 180,
  kVideoRotation270 = 270,
};

enum SEIStreamEventType {
  kSEIStreamEventTypeStreamAdd = 0,
  kSEIStreamEventTypeStreamRemove = 1,
};

enum SyncInfoStreamType { kSyncInfoStreamTypeAudio = 0 };

enum LocalAudioStreamState {
  kLocalAudioStreamStateStopped = 0,
  kLocalAudioStreamStateRecording = 1,
  kLocalAudioStreamStateEncoding = 2,
  kLocalAudioStreamStateFailed = 3,
};

enum LocalAudioStreamError {
  kLocalAudioStreamErrorOk = 0,
  kLocalAudioStreamErrorFailure = 1,
  kLocalAudioStreamErrorDeviceNoPermission = 2,
  kLocalAudioStreamErrorDeviceBusy = 3,
  kLocalAudioStreamErrorRecordFailure = 4,
  kLocalAudioStreamErrorEncodeFailure = 5,
  kLocalAudioStreamErrorNoRecordingDevice = 6,
};

enum LocalVideoStreamState {
  kLocalVideoStreamStateStopped = 0,
  kLocalVideoStreamStateRecording = 1,
  kLocalVideoStreamStateEncoding = 2,
  kLocalVideoStreamStateFailed = 3,
};

enum LocalVideoStreamError {
  kLocalVideoStreamErrorOk = 0,
  kLocalVideoStreamErrorFailure = 1,
  kLocalVideoStreamErrorDeviceNoPermission = 2,
  kLocalVideoStreamErrorDeviceBusy = 3,
  kLocalVideoStreamErrorDeviceNotFound = 4,
  kLocalVideoStreamErrorCaptureFailure = 5,
  kLocalVideoStreamErrorEncodeFailure = 6,
  kLocalVideoStreamErrorDeviceDisconnected = 7,
};

enum RemoteAudioState {
  kRemoteAudioStateStopped = 0,
  kRemoteAudioStateStarting = 1,
  kRemoteAudioStateDecoding = 2,
  kRemoteAudioStateFrozen = 3,
  kRemoteAudioStateFailed = 4,
};

enum RemoteAudioStateChangeReason {
  kRemoteAudioStateChangeReasonInternal = 0,
  kRemoteAudioStateChangeReasonNetworkCongestion = 1,
  kRemoteAudioStateChangeReasonNetworkRecovery = 2,
  kRemoteAudioStateChangeReasonLocalMuted = 3,
  kRemoteAudioStateChangeReasonLocalUnmuted = 4,
  kRemoteAudioStateChangeReasonRemoteMuted = 5,
  kRemoteAudioStateChangeReasonRemoteUnmuted = 6,
  kRemoteAudioStateChangeReasonRemoteOffline = 7,
};

enum RemoteVideoState {
  kRemoteVideoStateStopped = 0,
  kRemoteVideoStateStarting = 1,
  kRemoteVideoStateDecoding = 2,
  kRemoteVideoStateFrozen = 3,
  kRemoteVideoStateFailed = 4,
};

enum RemoteVideoStateChangeReason {
  kRemoteVideoStateChangeReasonInternal = 0,
  kRemoteVideoStateChangeReasonNetworkCongestion = 1,
  kRemoteVideoStateChangeReasonNetworkRecovery = 2,
  kRemoteVideoStateChangeReasonLocalMuted = 3,
  kRemoteVideoStateChangeReasonLocalUnmuted = 4,
  kRemoteVideoStateChangeReasonRemoteMuted = 5,
  kRemoteVideoStateChangeReasonRemoteUnmuted = 6,
  kRemoteVideoStateChangeReasonRemoteOffline = 7,
};

enum FirstFrameSendState {
  kFirstFrameSendStateSending = 0,
  kFirstFrameSendStateSent = 1,
  kFirstFrameSendStateEnd = 2
};

enum FirstFramePlayState {
  kFirstFramePlayStatePlaying = 0,
  kFirstFramePlayStatePlayed = 1,
  kFirstFramePlayStateEnd = 2
};

enum NetworkDetectionLinkType {
  kNetworkDetectionLinkTypeUp = 0,
  kNetworkDetectionLinkTypeDown = 1
};

enum NetworkDetectionStopReason {
  kNetworkDetectionStopReasonUser = 0,
  kNetworkDetectionStopReasonTimeout = 1,
  kNetworkDetectionStopReasonConnectionLost = 2,
  kNetworkDetectionStopReasonStreaming = 3,
  kNetworkDetectionStopReasonInnerErr = 4,
};

enum EchoTestResult {
  kEchoTestSuccess = 0,
  kEchoTestTimeout = 1,
  kEchoTestIntervalShort = 2,
  kEchoTestAudioDeviceError = 3,
  kEchoTestVideoDeviceError = 4,
  kEchoTestAudioReceiveError = 5,
  kEchoTestVideoReceiveError = 6,
  kEchoTestInternalError = 7,
};

enum UserOfflineReason {
  kUserOfflineReasonQuit = 0,
  kUserOfflineReasonDropped = 1,
  kUserOfflineReasonSwitchToInvisible = 2,
  kUserOfflineReasonKickedByAdmin = 3,
};

enum StreamRemoveReason {
  kStreamRemoveReasonUnpublish = 0,
  kStreamRemoveReasonPublishFailed = 1,
  kStreamRemoveReasonKeepLiveFailed = 2,
  kStreamRemoveReasonClientDisconnected = 3,
  kStreamRemoveReasonRepublish = 4,
  kStreamRemoveReasonOther = 5,
};

enum SubscribeState {
  kSubscribeStateSuccess = 0,
  kSubscribeStateFailedNotInRoom = 1,
  kSubscribeStateFailedStreamNotFound = 2,
  kSubscribeStateFailedOverLimit = 3,
};

enum RtcRoomMode { kRtcRoomModeNormal = 0, kRtcRoomModeAudioSelection = 1 };

enum AVSyncState {
  kAVSyncStateStreamSyncBegin = 0,
  kAVSyncStateAudioStreamRemove = 1,
  kAVSyncStateVdieoStreamRemove = 2,
  kAVSyncStateSetAVSyncStreamId = 3,
};

enum ForwardStreamState {
  kForwardStreamStateIdle = 0,
  kForwardStreamStateSuccess = 1,
  kForwardStreamStateFailure = 2
};

enum ForwardStreamError {
  kForwardStreamErrorOK = 0,
  kForwardStreamErrorInvalidArgument = 1201,
  kForwardStreamErrorInvalidToken = 1202,
  kForwardStreamErrorResponse = 1203,
  kForwardStreamErrorRemoteKicked = 1204,
  kForwardStreamErrorNotSupport = 1205,
};

enum ForwardStreamEvent {
  kForwardStreamEventDisconnected = 0,
  kForwardStreamEventConnected = 1,
  kForwardStreamEventInterrupt = 2,
  kForwardStreamEventDstRoomUpdated = 3,
  kForwardStreamEventUnExpectAPICall = 4,
};

enum StreamMixingEvent {
  kStreamMixingEventBase = 0,
  kStreamMixingEventStart = 1,
  kStreamMixingEventStartSuccess = 2,
  kStreamMixingEventStartFailed = 3,
  kStreamMixingEventUpdate = 4,
  kStreamMixingEventUpdateSuccess = 5,
  kStreamMixingEventUpdateFailed = 6,
  kStreamMixingEventStop = 7,
  kStreamMixingEventStopSuccess = 8,
  kStreamMixingEventStopFailed = 9,
  kStreamMixingEventChangeMixType = 10,
  kStreamMixingEventFirstAudioFrameByClientMixer = 11,
  kStreamMixingEventFirstVideoFrameByClientMixer = 12,
  kStreamMixingEventUpdateTimeout = 13,
  kStreamMixingEventStartTimeout = 14,
  kStreamMixingEventRequestParamError = 15,
  kStreamMixingEventMixImageEvent = 16,
};

enum StreamMixingErrorCode {
  kStreamMixingErrorCodeOK = 0,
  kStreamMixingErrorCodeBase = 1090
};

enum StreamMixingType {
  kStreamMixingTypeByServer = 0,
  kStreamMixingTypeByClient = 1
};

enum SingleStreamPushEvent {
  kSingleStreamPushEventBase = 0,
  kSingleStreamPushEventStart = 1,
  kSingleStreamPushEventSuccess = 2,
  kSingleStreamPushEventFailed = 3,
  kSingleStreamPushEventStop = 4,
  kSingleStreamPushEventTimeout = 5,
  kSingleStreamPushEventParamError = 6,
};

// Text and binary messages sent with a config.
enum MessageConfig {
  kMessageConfigReliableOrdered = 0,
  kMessageConfigUnreliableOrdered = 1,
  kMessageConfigUnreliableUnordered = 2,
};

struct RemoteStreamKey {
  const char* room_id = nullptr;
  const char* user_id = nullptr;
  StreamIndex stream_index = kStreamIndexMain;
};

struct UserInfo {
  const char* uid = nullptr;
  const char* extra_info = nullptr;
};

struct RtcUser {
  const char* user_id = nullptr;
  const char* meta_data = nullptr;
};

struct VideoFrameInfo {
  int width = 0;
  int height = 0;
  VideoRotation rotation = kVideoRotation0;
};

struct SourceWantedData {
  int width = 0;
  int height = 0;
  int frame_rate = 0;
};

struct SysStats {
  unsigned int cpu_cores = 0;
  double cpu_app_usage = 0;
  double cpu_total_usage = 0;
  double memory_usage = 0;
  unsigned long long full_memory = 0;
  unsigned long long total_memory_usage = 0;
  unsigned long long free_memory = 0;
  double memory_ratio = 0;
  double total_memory_ratio = 0;
};

struct ServerACKMsg {
  int length = 0;
  char* ACKMsg = nullptr;
};

struct RecordingInfo {
  const char* file_path = nullptr;
  VideoCodecType video_codec_type = kVideoCodecTypeUnknown;
  int width = 0;
  int height = 0;
};

struct RecordingProgress {
  unsigned long long duration = 0;
  unsigned long long file_size = 0;
};

struct RecordingConfig {
  const char* dir_path = nullptr;
  RecordingFileType file_type = kRecordingFileTypeMp4;
};

// The number of bands of an audio-level spectrum.
constexpr int kAudioPropertiesSpectrumLength = 257;

// The audio level of one stream: linear volume 0..255, non-linear volume in
// dB (-127..0), the spectrum's bands (all 0 when the spectrum is not asked
// for or not measured) and the voice activity (-1 not measured, 0 no voice,
// 1 voice).
struct AudioPropertiesInfo {
  int linear_volume = 0;
  int nonlinear_volume = 0;
  float spectrum[kAudioPropertiesSpectrumLength] = {};
  int vad = 0;
};

struct LocalAudioPropertiesInfo {
  StreamIndex stream_index = kStreamIndexMain;
  AudioPropertiesInfo audio_properties_info;
};

struct RemoteAudioPropertiesInfo {
  RemoteStreamKey stream_key;
  AudioPropertiesInfo audio_properties_info;
};

struct AudioPropertiesConfig {
  int interval = 0;
  bool enable_spectrum = false;
  bool enable_vad = false;
};

struct AudioVolumeInfo {
  int linear_volume = 0;
  int nonlinear_volume = 0;
  const char* uid = nullptr;
};

struct NetworkQualityStats {
  const char* uid = nullptr;
  double fraction_lost = 0;
  int rtt = 0;
  int total_bandwidth = 0;
  NetworkQuality tx_quality = kNetworkQualityUnknown;
  NetworkQuality rx_quality = kNetworkQualityUnknown;
};

struct RtcRoomStats {
  float tx_lostrate = 0;
  float rx_lostrate = 0;
  int rtt = 0;
  unsigned int duration = 0;
  unsigned int tx_bytes = 0;
  unsigned int rx_bytes = 0;
  unsigned short tx_kbitrate = 0;
  unsigned short rx_kbitrate = 0;
  unsigned short rx_audio_kbitrate = 0;
  unsigned short tx_audio_kbitrate = 0;
  unsigned short rx_video_kbitrate = 0;
  unsigned short tx_video_kbitrate = 0;
  unsigned short rx_screen_kbitrate = 0;
  unsigned short tx_screen_kbitrate = 0;
  unsigned int user_count = 0;
  double cpu_app_usage = 0;
  double cpu_total_usage = 0;
  int tx_jitter = 0;
  int rx_jitter = 0;
  unsigned short tx_cellular_kbitrate = 0;
  unsigned short rx_cellular_kbitrate = 0;
};

struct LocalAudioStats {
  float audio_loss_rate = 0;
  int send_kbitrate = 0;
  int record_sample_rate = 0;
  int stats_interval = 0;
  int rtt = 0;
  int num_channels = 0;
  int sent_sample_rate = 0;
  int jitter = 0;
};

struct LocalVideoStats {
  float sent_kbitrate = 0;
  int input_frame_rate = 0;
  int sent_frame_rate = 0;
  int encoder_output_frame_rate = 0;
  int renderer_output_frame_rate = 0;
  int stats_interval = 0;
  float video_loss_rate = 0;
  int rtt = 0;
  int encoded_bitrate = 0;
  int encoded_frame_width = 0;
  int encoded_frame_height = 0;
  int encoded_frame_count = 0;
  VideoCodecType codec_type = kVideoCodecTypeUnknown;
  bool is_screen = false;
  int jitter = 0;
};

struct LocalStreamStats {
  LocalAudioStats audio_stats;
  LocalVideoStats video_stats;
  NetworkQuality local_tx_quality = kNetworkQualityUnknown;
  NetworkQuality local_rx_quality = kNetworkQualityUnknown;
  bool is_screen = false;
};

struct RemoteAudioStats {
  float audio_loss_rate = 0;
  int received_kbitrate = 0;
  int stall_count = 0;
  int stall_duration = 0;
  long long e2e_delay = 0;
  int playout_sample_rate = 0;
  int stats_interval = 0;
  int rtt = 0;
  int total_rtt = 0;
  int quality = 0;
  int jitter_buffer_delay = 0;
  int num_channels = 0;
  int received_sample_rate = 0;
  int frozen_rate = 0;
  int concealed_samples = 0;
  int concealment_event = 0;
  int dec_sample_rate = 0;
  int dec_duration = 0;
  int jitter = 0;
};

struct RemoteVideoStats {
  int width = 0;
  int height = 0;
  float video_loss_rate = 0;
  int received_kbitrate = 0;
  int decoder_output_frame_rate = 0;
  int renderer_output_frame_rate = 0;
  int stall_count = 0;
  int stall_duration = 0;
  long long e2e_delay = 0;
  bool is_screen = false;
  int stats_interval = 0;
  int rtt = 0;
  int frozen_rate = 0;
  VideoCodecType codec_type = kVideoCodecTypeUnknown;
  int video_index = 0;
  int jitter = 0;
};

struct RemoteStreamStats {
  const char* uid = nullptr;
  RemoteAudioStats audio_stats;
  RemoteVideoStats video_stats;
  NetworkQuality remote_tx_quality = kNetworkQualityUnknown;
  NetworkQuality remote_rx_quality = kNetworkQualityUnknown;
  bool is_screen = false;
};

struct VideoSolutionDescription {
  int width = 0;
  int height = 0;
  int fps = 0;
  int max_send_kbps = 0;
  int min_send_kbps = 0;
};

struct MediaStreamInfo {
  const char* user_id = nullptr;
  bool is_screen = false;
  bool has_audio = false;
  bool has_video = false;
  VideoSolutionDescription* video_stream_descriptions = nullptr;
  int video_stream_description_count = 0;
  VideoSolutionDescription max_profile;
};

struct SubscribeConfig {
  bool is_screen = false;
  bool sub_video = true;
  bool sub_audio = true;
  int video_index = 0;
  int priority = 0;
  int svc_layer = 0;
  int framerate = 0;
  int sub_width = 0;
  int sub_height = 0;
  // -1: no sub-layer of the video index.
  int sub_video_index = -1;
};

struct SubscribeVideoConfig {
  int video_index = 0;
  int priority = 0;
};

struct RemoteStreamSwitch {
  const char* uid = nullptr;
  bool is_screen = false;
  int before_video_index = 0;
  int after_video_index = 0;
  bool before_enable = false;
  bool after_enable = false;
  int reason = 0;
};

struct ForwardStreamStateInfo {
  const char* room_id = nullptr;
  ForwardStreamState state = kForwardStreamStateIdle;
  ForwardStreamError error = kForwardStreamErrorOK;
};

struct ForwardStreamEventInfo {
  const char* room_id = nullptr;
  ForwardStreamEvent event = kForwardStreamEventDisconnected;
};

struct ForwardStreamInfo {
  const char* token = nullptr;
  const char* room_id = nullptr;
};

struct ForwardStreamConfiguration {
  ForwardStreamInfo* forward_stream_dests = nullptr;
  int dest_count = 0;
};

struct ScreenSize {
  int width = 0;
  int height = 0;
};

struct VideoCanvas {
  void* view = nullptr;
  int render_mode = 1;
  uint32_t background_color = 0;
};

struct RemoteVideoConfig {
  int framerate = 0;
  int resolution_width = 0;
  int resolution_height = 0;
};

struct CloudProxyInfo {
  const char* cloud_proxy_ip = nullptr;
  int cloud_proxy_port = 0;
};

struct CloudProxyConfiguration {
  CloudProxyInfo* cloud_proxies = nullptr;
  int cloud_proxy_count = 0;
};

}  // namespace vexortc

#endif  // VEXORTC_VEXO_RTC_DEFINES_H_
