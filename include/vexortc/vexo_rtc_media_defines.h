// Public media, device and configuration types used by the engine interfaces.
// Interfaces declared here without a body are defined by the headers of the
// features that implement them; the engine only passes their pointers on.
#ifndef VEXORTC_VEXO_RTC_MEDIA_DEFINES_H_
#define VEXORTC_VEXO_RTC_MEDIA_DEFINES_H_

#include <stddef.h>
#include <stdint.h>

#include "vexortc/vexo_rtc_defines.h"

namespace vexortc {

class IAudioFrame;
class IVideoFrame;
class IEncodedVideoFrame;
class IEncodedAudioFrame;
class IScreenCaptureSourceList;
class IVideoEffect;
class ICameraControl;
class IEncryptHandler;
class IAudioFrameObserver;
class IAudioProcessor;
class IAudioFrameProcessor;
class IRemoteAudioFrameObserver;
class IVideoFrameObserver;
class IVideoProcessor;
class IMetadataObserver;
class IVideoDeviceManager;
class IAudioDeviceManager;
class IAudioMixingManager;
class ILocalEncodedVideoFrameObserver;
class IRemoteEncodedVideoFrameObserver;
class ILocalEncodedAudioFrameObserver;
class IRemoteEncodedAudioFrameObserver;
class IExternalVideoEncoderEventHandler;
class ITranscoderParam;
class IPublicStreamParam;
class IEngineInternalEventHandler;

enum RoomProfileType {
  kRoomProfileTypeCommunication = 0,
  kRoomProfileTypeLiveBroadcasting = 1,
  kRoomProfileTypeGame = 2,
  kRoomProfileTypeCloudGame = 3,
  kRoomProfileTypeLowLatency = 4,
};

enum EarMonitorMode { kEarMonitorModeOff = 0, kEarMonitorModeOn = 1 };

enum AudioScenarioType {
  kAudioScenarioTypeMusic = 0,
  kAudioScenarioTypeHighQualityCommunication = 1,
  kAudioScenarioTypeCommunication = 2,
  kAudioScenarioTypeMedia = 3,
  kAudioScenarioTypeGameStreaming = 4,
};

enum VoiceChangerType {
  kVoiceChangerTypeOriginal = 0,
  kVoiceChangerTypeGiant = 1,
  kVoiceChangerTypeChipmunk = 2,
  kVoiceChangerTypeMinionst = 3,
  kVoiceChangerTypeVibrato = 4,
  kVoiceChangerTypeRobot = 5,
};

enum VoiceReverbType {
  kVoiceReverbTypeOriginal = 0,
  kVoiceReverbTypeEcho = 1,
  kVoiceReverbTypeConcert = 2,
  kVoiceReverbTypeEthereal = 3,
  kVoiceReverbTypeKTV = 4,
  kVoiceReverbTypeStudio = 5,
};

enum AudioProfileType : int {
  kAudioProfileTypeDefault = 0,
  kAudioProfileTypeFluent = 1,
  kAudioProfileTypeStandard = 2,
  kAudioProfileTypeHD = 3,
};

enum AudioSourceType {
  kAudioSourceTypeExternal = 0,
  kAudioSourceTypeInternal = 1
};

enum AudioRenderType {
  kAudioRenderTypeExternal = 0,
  kAudioRenderTypeInternal = 1
};

enum AudioSampleRate {
  kAudioSampleRateAuto = -1,
  kAudioSampleRate8000 = 8000,
  kAudioSampleRate16000 = 16000,
  kAudioSampleRate32000 = 32000,
  kAudioSampleRate44100 = 44100,
  kAudioSampleRate48000 = 48000,
};

enum AudioChannel {
  kAudioChannelAuto = -1,
  kAudioChannelMono = 1,
  kAudioChannelStereo = 2
};

struct AudioFormat {
  AudioSampleRate sample_rate = kAudioSampleRateAuto;
  AudioChannel channel = kAudioChannelAuto;
};

enum AudioFrameCallbackMethod {
  kAudioFrameCallbackRecord = 0,
  kAudioFrameCallbackPlayback = 1,
  kAudioFrameCallbackMixed = 2,
  kAudioFrameCallbackRemoteUser = 3,
};

enum AudioProcessorMethod {
  kAudioProcessorRecord = 0,
  kAudioProcessorPlayback = 1,
  kAudioProcessorRemoteUser = 2,
};

enum RenderMode {
  kRenderModeHidden = 1,
  kRenderModeFit = 2,
  kRenderModeFill = 3
};

enum CameraID {
  kCameraIDFront = 0,
  kCameraIDBack = 1,
  kCameraIDExternal = 2,
  kCameraIDInvalid = 3
};

enum ScreenCaptureSourceType {
  kScreenCaptureSourceTypeUnknown = 0,
  kScreenCaptureSourceTypeWindow = 1,
  kScreenCaptureSourceTypeScreen = 2,
};

enum MouseCursorCaptureState {
  kMouseCursorCaptureStateOn = 0,
  kMouseCursorCaptureStateOff = 1
};

enum VideoInputType { kVideoInputTypeRaw = 0, kVideoInputTypeEncoded = 1 };

enum VideoSourceType {
  kVideoSourceTypeExternal = 0,
  kVideoSourceTypeInternal = 1,
  kVideoSourceTypeEncodedWithAutoSimulcast = 2,
  kVideoSourceTypeEncodedWithoutAutoSimulcast = 3
};

enum PublishFallbackOption {
  kPublishFallbackOptionDisabled = 0,
  kPublishFallbackOptionSimulcast = 1
};

enum SubscribeFallbackOption {
  kSubscribeFallbackOptionDisabled = 0,
  kSubscribeFallbackOptionVideoStreamLow = 1,
  kSubscribeFallbackOptionAudioOnly = 2,
};

enum RemoteUserPriority {
  kRemoteUserPriorityLow = 0,
  kRemoteUserPriorityMedium = 100,
  kRemoteUserPriorityHigh = 200
};

enum BackgroundMode {
  kBackgroundModeNone = 0,
  kBackgroundModeBlur = 1,
  kBackgroundModeA = 2,
  kBackgroundModeB = 3
};

enum DivideModel { kDivideModelDefault = 0, kDivideModelGPU = 1 };

enum MirrorMode { kMirrorModeOff = 0, kMirrorModeOn = 1 };

enum MirrorType {
  kMirrorTypeNone = 0,
  kMirrorTypeRender = 1,
  kMirrorTypeRenderAndEncoder = 3
};

enum VideoRotationMode {
  kVideoRotationModeFollowApp = 0,
  kVideoRotationModeFollowGSensor = 1
};

enum EffectBeautyMode {
  kEffectBeautyWhite = 0,
  kEffectBeautySmooth = 1,
  kEffectBeautySharpen = 2
};

enum EncryptType {
  kEncryptTypeCustomize = 0,
  kEncryptTypeAES128CBC = 1,
  kEncryptTypeAES256CBC = 2,
  kEncryptTypeAES128ECB = 3,
  kEncryptTypeAES256ECB = 4,
};

enum VideoOrientation {
  kVideoOrientationAdaptive = 0,
  kVideoOrientationPortrait = 1,
  kVideoOrientationLandscape = 2
};

enum RecordingType {
  kRecordAudioOnly = 0,
  kRecordVideoOnly = 1,
  kRecordVideoAndAudio = 2
};

enum ProblemFeedbackOption {
  kProblemFeedbackOptionNone = 0,
  kProblemFeedbackOptionOtherMessage = 1 << 0,
  kProblemFeedbackOptionDisconnected = 1 << 1,
  kProblemFeedbackOptionEarBackDelay = 1 << 2,
};

enum NetworkDetectionStartReturn {
  kNetworkDetectionStartReturnSuccess = 0,
  kNetworkDetectionStartReturnParamErr = 1,
  kNetworkDetectionStartReturnStreaming = 2,
  kNetworkDetectionStartReturnStarted = 3,
  kNetworkDetectionStartReturnNotSupport = 4,
};

enum ScreenMediaType {
  kScreenMediaTypeVideoOnly = 0,
  kScreenMediaTypeAudioOnly = 1,
  kScreenMediaTypeVideoAndAudio = 2,
};

enum VideoDecoderConfig {
  kVideoDecoderConfigRaw = 0,
  kVideoDecoderConfigEncode = 1,
  kVideoDecoderConfigBoth = 2
};

enum SEICountPerFrame { kSingleSEIPerFrame = 0, kMultiSEIPerFrame = 1 };

struct RoomConfig {
  RoomProfileType room_profile_type = kRoomProfileTypeCommunication;
  bool is_auto_publish = true;
  bool is_auto_subscribe_audio = true;
  bool is_auto_subscribe_video = true;
  RemoteVideoConfig remote_video_config;
};

struct VideoSolution {
  int width = 0;
  int height = 0;
  int fps = 0;
  int max_send_kbps = -1;
  // Scale mode of the encoder input (0 automatic).
  int scale_mode = 0;
  // Codec of the profile: 0 automatic, 1 H.264, 2 VexoVC1.
  int codec_name = 0;
  // Codec mode (0 automatic).
  int codec_mode = 0;
  // Encode preference (0 automatic).
  int encode_preference = 0;
};

// One encoder solution: size, frame rate, maximum send bitrate in kbps (-1
// lets the engine choose) and the encoder preference, which reaches the
// encode profile unchanged.
struct VideoEncoderConfig {
  int width = 0;
  int height = 0;
  int frame_rate = 0;
  int max_bitrate = -1;
  int encoder_preference = 1;
};

// The screen stream's encoder solution; the fields mean what they mean in
// VideoEncoderConfig.
struct ScreenVideoEncoderConfig {
  int width = 0;
  int height = 0;
  int frame_rate = 0;
  int max_bitrate = -1;
  int encoder_preference = 1;
};

struct VideoCaptureConfig {
  int capture_preference = 0;
  int width = 0;
  int height = 0;
  int frame_rate = 0;
};

struct Rectangle {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct HighlightConfig {
  bool enable_highlight = true;
  uint32_t border_color = 0xFF29CCA3;
  int border_width = 4;
};

struct ScreenFilterConfig {
  void** excluded_window_list = nullptr;
  int excluded_window_num = 0;
};

struct ScreenCaptureParameters {
  int content_hint = 0;
  MouseCursorCaptureState capture_mouse_cursor = kMouseCursorCaptureStateOn;
  ScreenFilterConfig filter_config;
  HighlightConfig highlight_config;
};

struct ScreenCaptureSourceInfo {
  ScreenCaptureSourceType type = kScreenCaptureSourceTypeUnknown;
  void* source_id = nullptr;
  const char* source_name = nullptr;
  const char* application = nullptr;
  int pid = 0;
  bool primary_monitor = false;
  Rectangle region_rect;
};

struct VideoPreprocessorConfig {
  int required_pixel_format = 0;
};

struct RTCASRConfig {
  const char* uid = nullptr;
  int authorization_type = 0;
  const char* access_token = nullptr;
  const char* secret_key = nullptr;
  const char* app_id = nullptr;
  const char* cluster = nullptr;
};

// Receives the results of speech recognition (startASR). Called on the
// application's thread for settings errors, otherwise on the recognition
// service's thread.
class IRTCASREngineEventHandler {
 public:
  // The recognition service accepted the session.
  virtual void onSuccess() = 0;
  // One recognition result text, valid during the call only.
  virtual void onMessage(const char* message) = 0;
  // error_code: -3 no access token, -4 no secret key, -5 no user id, -6 no
  // app id, -7 no cluster; or an error of the recognition service.
  virtual void onError(int error_code, const char* error_message) = 0;

 protected:
  virtual ~IRTCASREngineEventHandler() = default;
};

struct StreamSycnInfoConfig {
  StreamIndex stream_index = kStreamIndexMain;
  int repeat_count = 0;
  SyncInfoStreamType stream_type = kSyncInfoStreamTypeAudio;
};

struct RTCWatermarkConfig {
  bool visible_in_preview = true;
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};

struct EchoTestConfig {
  void* view = nullptr;
  bool enable_audio = true;
  bool enable_video = true;
  int audio_report_interval = 100;
  const char* uid = nullptr;
  const char* room_id = nullptr;
  const char* token = nullptr;
};

// A sink that receives rendered video frames.
class IVideoSink {
 public:
  enum PixelFormat {
    kI420 = 1,
    kNV12 = 2,
    kRGBA = 5,
    kOriginal = 0,
  };
  // One frame to show, in the pixel format asked for at registration,
  // valid during the call only; called on the thread that delivers the
  // stream's frames (decoding for remote video, capture for local). A frame
  // that arrives while the sink is being replaced is dropped.
  virtual bool onFrame(IVideoFrame* video_frame) = 0;
  // The sink's rendering delay in ms, which the engine adds to its
  // statistics.
  virtual int getRenderElapse() = 0;
  // Called once when the engine stops using the sink (it is replaced or
  // removed); the sink may free itself here.
  virtual void release() {}
  virtual ~IVideoSink() {}
};

}  // namespace vexortc

#endif  // VEXORTC_VEXO_RTC_MEDIA_DEFINES_H_
