// The DAREvuro engine: the one engine object of a process that works with
// rooms created by createRTCRoom. An application creates it with
// createDAREvuro, calls its operations from any thread and destroys it with
// destroyDAREvuro. Events reach the IDAREvuroEventHandler given at creation
// on the engine's callback thread; the handler must stay alive until
// destroyDAREvuro returns.
#ifndef VEXORTC_VEXO_RTC_DAREVURO_H_
#define VEXORTC_VEXO_RTC_DAREVURO_H_

#include <stddef.h>
#include <stdint.h>

#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_defines.h"
#include "vexortc/vexo_rtc_encoded_frame.h"
#include "vexortc/vexo_rtc_event_handler.h"
#include "vexortc/vexo_rtc_export.h"
#include "vexortc/vexo_rtc_frame_observer.h"
#include "vexortc/vexo_rtc_media_defines.h"
#include "vexortc/vexo_rtc_room.h"
#include "vexortc/vexo_rtc_video_frame.h"

namespace vexortc {

// Parameters of pushing one stream to a CDN address.
struct PushSingleStreamParam {
  const char* room_id = nullptr;
  const char* user_id = nullptr;
  const char* uri = nullptr;
  bool is_screen_stream = false;
};

// The engine object of the public API, one per process (createDAREvuro): audio
// and video capture, devices, effects, observers, messages outside rooms and
// the rooms it creates. int operations return 0 on success and a negative
// error code (getErrorDescription gives its text) on failure, bool operations
// false, getters null; void operations log what they refuse.
// Operations keep their order: bindings call them through this table.
// Objects returned by the manager getters, getVideoEffectInterface and
// getCameraControl belong to the engine; rooms are freed with their own
// destroy(); source lists and frames from getScreenCaptureSourceList,
// getThumbnail and getWindowAppIcon are freed with release().
class IDAREvuro {
 public:
  virtual void setCaptureVolume(StreamIndex index, int volume) = 0;
  virtual void setPlaybackVolume(int volume) = 0;
  virtual void setEarMonitorMode(EarMonitorMode mode) = 0;
  virtual void setEarMonitorVolume(int volume) = 0;
  virtual void startAudioCapture() = 0;
  virtual void stopAudioCapture() = 0;
  virtual void setAudioScenario(AudioScenarioType scenario) = 0;
  virtual void setVoiceChangerType(VoiceChangerType voice_changer) = 0;
  virtual void setVoiceReverbType(VoiceReverbType voice_reverb) = 0;
  virtual void setAudioProfile(AudioProfileType audio_profile) = 0;
  virtual int setAudioSourceType(AudioSourceType type) = 0;
  virtual int setAudioRenderType(AudioRenderType type) = 0;
  virtual int pushExternalAudioFrame(IAudioFrame* audio_frame) = 0;
  virtual int pullExternalAudioFrame(IAudioFrame* audio_frame) = 0;
  virtual void startVideoCapture() = 0;
  virtual void stopVideoCapture() = 0;
  virtual int setVideoCaptureConfig(
      const VideoCaptureConfig& video_capture_config) = 0;
  virtual int enableSimulcastMode(bool enabled) = 0;
  virtual int setMaxVideoEncoderConfig(
      const VideoEncoderConfig& max_solution) = 0;
  virtual int setVideoEncoderConfig(const VideoEncoderConfig* channel_solutions,
                                    int solution_num) = 0;
  virtual int setScreenVideoEncoderConfig(
      const ScreenVideoEncoderConfig& screen_solution) = 0;
  virtual int setVideoEncoderConfig(StreamIndex index,
                                    const VideoEncoderConfig* solutions,
                                    int solution_num) = 0;
  virtual int setLocalVideoCanvas(StreamIndex index,
                                  const VideoCanvas& canvas) = 0;
  virtual void updateLocalVideoCanvas(StreamIndex index,
                                      RenderMode render_mode,
                                      uint32_t background_color) = 0;
  virtual void setRemoteStreamVideoCanvas(RemoteStreamKey stream_key,
                                          const VideoCanvas& canvas) = 0;
  virtual void updateRemoteStreamVideoCanvas(RemoteStreamKey stream_key,
                                             RenderMode render_mode,
                                             uint32_t background_color) = 0;
  virtual void setLocalVideoSink(StreamIndex index,
                                 IVideoSink* video_sink,
                                 IVideoSink::PixelFormat required_format) = 0;
  virtual void setRemoteVideoSink(RemoteStreamKey stream_key,
                                  IVideoSink* video_sink,
                                  IVideoSink::PixelFormat required_format) = 0;
  // 16-bit PCM into the screen stream's external audio source. `reserved` is
  // passed along unread.
  virtual void forwardToScreenStream(const void* data,
                                     int samples_per_channel,
                                     int reserved,
                                     int channels,
                                     int sample_rate) = 0;
  virtual int switchCamera(CameraID camera_id) = 0;
  virtual bool pushScreenCaptureFrame(IVideoFrame* frame) = 0;
  virtual void updateScreenCaptureRegion(const Rectangle& region_rect) = 0;
  virtual int startScreenVideoCapture(
      const ScreenCaptureSourceInfo& source_info,
      const ScreenCaptureParameters& capture_params) = 0;
  virtual void stopScreenVideoCapture() = 0;
  virtual void updateScreenCaptureHighlightConfig(
      const HighlightConfig& highlight_config) = 0;
  virtual void updateScreenCaptureMouseCursor(
      MouseCursorCaptureState capture_mouse_cursor) = 0;
  virtual void updateScreenCaptureFilterConfig(
      const ScreenFilterConfig& filter_config) = 0;
  virtual IScreenCaptureSourceList* getScreenCaptureSourceList() = 0;
  virtual IVideoFrame* getThumbnail(ScreenCaptureSourceType type,
                                    void* source_id,
                                    int max_width,
                                    int max_height) = 0;
  virtual IVideoFrame* getWindowAppIcon(void* source_id,
                                        int max_width,
                                        int max_height) = 0;
  virtual void setVideoSourceType(StreamIndex index, VideoSourceType type) = 0;
  virtual bool pushExternalVideoFrame(IVideoFrame* frame) = 0;
  // Reserved; does nothing.
  virtual void reservedOperation() = 0;
  virtual int setAudioPlaybackDevice(AudioPlaybackDevice device) = 0;
  virtual int setAudioRoute(AudioRoute route) = 0;
  virtual int setDefaultAudioRoute(AudioRoute route) = 0;
  virtual AudioRoute getAudioRoute() = 0;
  // A new room for `room_id` (1 to 128 of A-Z a-z 0-9 @ . _ -), freed by
  // its destroy(). Null for an invalid id (onCreateRoomStateChanged -1007)
  // and for an id a room of this engine or its echo test still holds
  // (onCreateRoomStateChanged -1013): no second object is made for one id.
  // The callback arrives on the engine's callback thread.
  virtual IRTCRoom* createRTCRoom(const char* room_id) = 0;
  virtual int setPublishFallbackOption(PublishFallbackOption option) = 0;
  virtual int setSubscribeFallbackOption(SubscribeFallbackOption option) = 0;
  virtual int setRemoteUserPriority(const char* room_id,
                                    const char* user_id,
                                    RemoteUserPriority priority) = 0;
  virtual int setBusinessId(const char* business_id) = 0;
  virtual int setVideoRotationMode(VideoRotationMode rotation_mode) = 0;
  virtual void setLocalVideoMirrorType(MirrorType mirror_type) = 0;
  virtual IVideoEffect* getVideoEffectInterface() = 0;
  virtual int enableEffectBeauty(bool enable) = 0;
  virtual int setBeautyIntensity(EffectBeautyMode beauty_mode,
                                 float intensity) = 0;
  virtual void setVideoOrientation(VideoOrientation orientation) = 0;
  virtual ICameraControl* getCameraControl() = 0;
  virtual void setEncryptInfo(EncryptType aes_type,
                              const char* key,
                              int key_size) = 0;
  virtual void setCustomizeEncryptHandler(IEncryptHandler* handler) = 0;
  virtual void enableAudioFrameCallback(AudioFrameCallbackMethod method,
                                        AudioFormat format) = 0;
  virtual void disableAudioFrameCallback(AudioFrameCallbackMethod method) = 0;
  virtual bool registerAudioFrameObserver(IAudioFrameObserver* observer) = 0;
  virtual int registerLocalAudioProcessor(IAudioProcessor* processor,
                                          AudioFormat audio_format) = 0;
  virtual void registerAudioProcessor(IAudioFrameProcessor* processor) = 0;
  virtual int enableAudioProcessor(AudioProcessorMethod method,
                                   AudioFormat format) = 0;
  virtual int disableAudioProcessor(AudioProcessorMethod method) = 0;
  virtual void registerVideoFrameObserver(IVideoFrameObserver* observer) = 0;
  virtual bool registerLocalVideoProcessor(IVideoProcessor* processor,
                                           VideoPreprocessorConfig config) = 0;
  virtual int sendSEIMessage(StreamIndex stream_index,
                             const uint8_t* message,
                             int length,
                             int repeat_count) = 0;
  virtual IVideoDeviceManager* getVideoDeviceManager() = 0;
  virtual IAudioDeviceManager* getAudioDeviceManager() = 0;
  virtual void registerRemoteAudioFrameObserver(
      IRemoteAudioFrameObserver* observer) = 0;
  virtual int startFileRecording(StreamIndex type,
                                 RecordingConfig config,
                                 RecordingType recording_type) = 0;
  virtual void stopFileRecording(StreamIndex type) = 0;
  virtual int enableExternalSoundCard(bool enable) = 0;
  virtual void setRuntimeParameters(const char* json_string) = 0;
  virtual int startASR(const RTCASRConfig& asr_config,
                       IRTCASREngineEventHandler* handler) = 0;
  virtual int stopASR() = 0;
  virtual int feedback(ProblemFeedbackOption* type,
                       int count,
                       const char* problem_desc) = 0;
  virtual IAudioMixingManager* getAudioMixingManager() = 0;
  virtual int64_t login(const char* token, const char* uid) = 0;
  virtual void logout() = 0;
  virtual void updateLoginToken(const char* token) = 0;
  virtual void setServerParams(const char* signature, const char* url) = 0;
  virtual void getPeerOnlineStatus(const char* peer_user_id) = 0;
  virtual int64_t sendUserMessageOutsideRoom(const char* uid,
                                             const char* message,
                                             MessageConfig config) = 0;
  virtual int64_t sendUserBinaryMessageOutsideRoom(const char* uid,
                                                   int length,
                                                   const uint8_t* message,
                                                   MessageConfig config) = 0;
  virtual int64_t sendServerMessage(const char* message) = 0;
  virtual int64_t sendServerBinaryMessage(int length,
                                          const uint8_t* message) = 0;
  virtual NetworkDetectionStartReturn startNetworkDetection(
      bool is_test_uplink,
      int expected_uplink_bitrate,
      bool is_test_downlink,
      int expected_downlink_bitrate) = 0;
  virtual void stopNetworkDetection() = 0;
  virtual void setScreenAudioSourceType(AudioSourceType source_type) = 0;
  virtual void setScreenAudioStreamIndex(StreamIndex index) = 0;
  virtual void startScreenAudioCapture() = 0;
  virtual void startScreenAudioCapture(const char device_id[512]) = 0;
  virtual void stopScreenAudioCapture() = 0;
  virtual int pushScreenAudioFrame(IAudioFrame* frame) = 0;
  virtual void setExtensionConfig(const char* group_id) = 0;
  virtual void sendScreenCaptureExtensionMessage(const char* message,
                                                 size_t size) = 0;
  virtual void startScreenCapture(ScreenMediaType type,
                                  const char* bundle_id) = 0;
  virtual void startScreenCapture(ScreenMediaType type, void* context) = 0;
  virtual int startLiveTranscoding(const char* task_id,
                                   ITranscoderParam* param,
                                   ITranscoderObserver* observer) = 0;
  virtual int stopLiveTranscoding(const char* task_id) = 0;
  virtual int updateLiveTranscoding(const char* task_id,
                                    ITranscoderParam* param) = 0;
  virtual void startPushSingleStreamToCDN(
      const char* task_id,
      const PushSingleStreamParam& param,
      IPushSingleStreamToCDNObserver* observer) = 0;
  virtual void stopPushStreamToCDN(const char* task_id) = 0;
  virtual int startPushPublicStream(const char* public_stream_id,
                                    IPublicStreamParam* param) = 0;
  virtual int stopPushPublicStream(const char* public_stream_id) = 0;
  virtual int updatePublicStreamParam(const char* public_stream_id,
                                      IPublicStreamParam* param) = 0;
  virtual void updateScreenCapture(ScreenMediaType type) = 0;
  virtual void enableAudioPropertiesReport(
      const AudioPropertiesConfig& config) = 0;
  virtual void setRemoteAudioPlaybackVolume(const char* room_id,
                                            const char* user_id,
                                            int volume) = 0;
  virtual void enableVocalInstrumentBalance(bool enable) = 0;
  virtual void enablePlaybackDucking(bool enable) = 0;
  virtual bool registerLocalEncodedVideoFrameObserver(
      ILocalEncodedVideoFrameObserver* observer) = 0;
  virtual bool registerRemoteEncodedVideoFrameObserver(
      IRemoteEncodedVideoFrameObserver* observer) = 0;
  virtual bool setExternalVideoEncoderEventHandler(
      IExternalVideoEncoderEventHandler* handler) = 0;
  virtual bool pushExternalEncodedVideoFrame(
      StreamIndex index,
      int video_index,
      IEncodedVideoFrame* video_stream) = 0;
  virtual void setVideoDecoderConfig(RemoteStreamKey key,
                                     VideoDecoderConfig config) = 0;
  virtual int requestRemoteVideoKeyFrame(
      const RemoteStreamKey& stream_info) = 0;
  virtual int sendStreamSyncInfo(const uint8_t* data,
                                 int32_t length,
                                 const StreamSycnInfoConfig& info) = 0;
  virtual void setLocalVoicePitch(int pitch) = 0;
  virtual void muteAudioPlayback(MuteState mute_state) = 0;
  virtual int startPlayPublicStream(const char* public_stream_id) = 0;
  virtual int stopPlayPublicStream(const char* public_stream_id) = 0;
  virtual int setPublicStreamVideoCanvas(const char* public_stream_id,
                                         const VideoCanvas& canvas) = 0;
  virtual void setPublicStreamVideoSink(const char* public_stream_id,
                                        IVideoSink* video_sink,
                                        IVideoSink::PixelFormat format) = 0;
  virtual int setVideoWatermark(StreamIndex stream_index,
                                const char* image_path,
                                RTCWatermarkConfig config) = 0;
  virtual int clearVideoWatermark(StreamIndex stream_index) = 0;
  virtual void startCloudProxy(
      const CloudProxyConfiguration& cloud_proxies_info) = 0;
  virtual void stopCloudProxy() = 0;
  virtual int startEchoTest(const EchoTestConfig& config,
                            unsigned int delay_time) = 0;
  virtual int stopEchoTest() = 0;

  virtual ~IDAREvuro() {}
};

}  // namespace vexortc

// The process's DAREvuro engine: built by the first call, returned again by
// later calls (whose app id, handler and parameters are then ignored). Null
// for a null app id or handler, or when the engine cannot be built.
VEXO_RTC_EXTERN_C VEXO_RTC_API vexortc::IDAREvuro* createDAREvuro(
    const char* app_id,
    vexortc::IDAREvuroEventHandler* handler,
    const char* parameters);
// Tears the engine down; nothing when there is none. The engine pointer must
// not be used afterwards.
VEXO_RTC_EXTERN_C VEXO_RTC_API void destroyDAREvuro();

#endif  // VEXORTC_VEXO_RTC_DAREVURO_H_
