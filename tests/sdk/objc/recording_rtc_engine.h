// A recording double of the older engine interface (IRtcEngine) for the
// engine kit's tests. Every operation records one line: its name, then its
// arguments separated by spaces: texts as they are (a null text as
// "(null)"), numbers, enumerations and booleans as numbers, other pointers
// as "ptr" or "null", records as "{}"; tests that look at a record override
// the operation. Results come from SetAnswer (0 by default); pointer
// results are null. Safe to call from any thread.
#ifndef TESTS_SDK_OBJC_RECORDING_RTC_ENGINE_H_
#define TESTS_SDK_OBJC_RECORDING_RTC_ENGINE_H_

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "vexortc/vexo_rtc_engine.h"

#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunused-parameter"

namespace vexo {
namespace objc_test {

using namespace vexortc;  // NOLINT: the double repeats the whole interface.

class RecordingRtcEngine : public IRtcEngine {
 public:
  // The result `name` answers from now on.
  void SetAnswer(const std::string& name, int64_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[name] = value;
  }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  void ClearCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
  }

 protected:
  void Note(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(line);
  }
  int64_t Answer(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = answers_.find(name);
    return found == answers_.end() ? 0 : found->second;
  }
  static std::string Arg(const char* text) {
    return text ? std::string(text) : std::string("(null)");
  }
  template <typename T>
  static std::string Arg(const T& value) {
    if constexpr (std::is_enum<T>::value) {
      // The stored integer, also when it lies outside the enumeration's
      // values (what a facade passed is what the test wants to see).
      std::underlying_type_t<T> stored;
      std::memcpy(&stored, &value, sizeof stored);
      return std::to_string(static_cast<int64_t>(stored));
    } else if constexpr (std::is_same<T, bool>::value) {
      return value ? "1" : "0";
    } else if constexpr (std::is_arithmetic<T>::value) {
      std::ostringstream out;
      out << +value;
      return out.str();
    } else if constexpr (std::is_pointer<T>::value) {
      return value ? "ptr" : "null";
    } else {
      return "{}";
    }
  }
  template <typename T>
  static T Ret(int64_t value) {
    if constexpr (std::is_arithmetic<T>::value || std::is_enum<T>::value)
      return static_cast<T>(value);
    else if constexpr (std::is_pointer<T>::value)
      return nullptr;
    else
      return T{};
  }
  template <typename... Args>
  static std::string Line(const char* name, const Args&... args) {
    std::string line(name);
    ((line += " " + args), ...);
    return line;
  }

 public:
  int joinRoom(const char* token,
               const char* room_id,
               const UserInfo& user_info,
               RoomProfileType profile) override {
    Note(Line("joinRoom", Arg(token), Arg(room_id), Arg(user_info),
              Arg(profile)));
    return Ret<int>(Answer("joinRoom"));
  }
  int joinRoom(const char* token,
               const char* room_id,
               const UserInfo& user_info,
               const RoomConfig& config) override {
    Note(Line("joinRoom", Arg(token), Arg(room_id), Arg(user_info),
              Arg(config)));
    return Ret<int>(Answer("joinRoom"));
  }
  void setRecordingVolume(int volume) override {
    Note(Line("setRecordingVolume", Arg(volume)));
  }
  void setCaptureVolume(StreamIndex index, int volume) override {
    Note(Line("setCaptureVolume", Arg(index), Arg(volume)));
  }
  void setPlaybackVolume(int volume) override {
    Note(Line("setPlaybackVolume", Arg(volume)));
  }
  void setEarMonitorMode(EarMonitorMode mode) override {
    Note(Line("setEarMonitorMode", Arg(mode)));
  }
  void setEarMonitorVolume(int volume) override {
    Note(Line("setEarMonitorVolume", Arg(volume)));
  }
  int startMixScreenAudioToMainStream() override {
    Note(Line("startMixScreenAudioToMainStream"));
    return Ret<int>(Answer("startMixScreenAudioToMainStream"));
  }
  int stopMixScreenAudioToMainStream() override {
    Note(Line("stopMixScreenAudioToMainStream"));
    return Ret<int>(Answer("stopMixScreenAudioToMainStream"));
  }
  int setScreenAudioVolumeBeforeMixing(int volume) override {
    Note(Line("setScreenAudioVolumeBeforeMixing", Arg(volume)));
    return Ret<int>(Answer("setScreenAudioVolumeBeforeMixing"));
  }
  void startAudioCapture() override { Note(Line("startAudioCapture")); }
  void stopAudioCapture() override { Note(Line("stopAudioCapture")); }
  void setAudioScenario(AudioScenarioType scenario) override {
    Note(Line("setAudioScenario", Arg(scenario)));
  }
  void setVoiceChangerType(VoiceChangerType voice_changer) override {
    Note(Line("setVoiceChangerType", Arg(voice_changer)));
  }
  void setVoiceReverbType(VoiceReverbType voice_reverb) override {
    Note(Line("setVoiceReverbType", Arg(voice_reverb)));
  }
  void setAudioProfile(AudioProfileType audio_profile) override {
    Note(Line("setAudioProfile", Arg(audio_profile)));
  }
  void muteLocalAudio(MuteState mute_state) override {
    Note(Line("muteLocalAudio", Arg(mute_state)));
  }
  void enableExternalAudioDevice(const AudioFormat& recording_format,
                                 const AudioFormat& playback_format) override {
    Note(Line("enableExternalAudioDevice", Arg(recording_format),
              Arg(playback_format)));
  }
  void disableExternalAudioDevice() override {
    Note(Line("disableExternalAudioDevice"));
  }
  bool pushExternalAudioDeviceRecordData(const int16_t* data,
                                         int samples_per_channel) override {
    Note(Line("pushExternalAudioDeviceRecordData", Arg(data),
              Arg(samples_per_channel)));
    return Ret<bool>(Answer("pushExternalAudioDeviceRecordData"));
  }
  bool pullExternalAudioDevicePlaybackData(int16_t* data,
                                           int samples_per_channel) override {
    Note(Line("pullExternalAudioDevicePlaybackData", Arg(data),
              Arg(samples_per_channel)));
    return Ret<bool>(Answer("pullExternalAudioDevicePlaybackData"));
  }
  int setAudioSourceType(AudioSourceType type) override {
    Note(Line("setAudioSourceType", Arg(type)));
    return Ret<int>(Answer("setAudioSourceType"));
  }
  int setAudioRenderType(AudioRenderType type) override {
    Note(Line("setAudioRenderType", Arg(type)));
    return Ret<int>(Answer("setAudioRenderType"));
  }
  int pushExternalAudioFrame(IAudioFrame* audio_frame) override {
    Note(Line("pushExternalAudioFrame", Arg(audio_frame)));
    return Ret<int>(Answer("pushExternalAudioFrame"));
  }
  int pullExternalAudioFrame(IAudioFrame* audio_frame) override {
    Note(Line("pullExternalAudioFrame", Arg(audio_frame)));
    return Ret<int>(Answer("pullExternalAudioFrame"));
  }
  void startAudioMixing(const char* file_path,
                        bool loopback,
                        bool replace,
                        int cycle) override {
    Note(Line("startAudioMixing", Arg(file_path), Arg(loopback), Arg(replace),
              Arg(cycle)));
  }
  void stopAudioMixing() override { Note(Line("stopAudioMixing")); }
  void pauseAudioMixing() override { Note(Line("pauseAudioMixing")); }
  void resumeAudioMixing() override { Note(Line("resumeAudioMixing")); }
  void adjustAudioMixingVolume(int volume) override {
    Note(Line("adjustAudioMixingVolume", Arg(volume)));
  }
  void adjustAudioMixingPlayoutVolume(int volume) override {
    Note(Line("adjustAudioMixingPlayoutVolume", Arg(volume)));
  }
  void adjustAudioMixingPublishVolume(int volume) override {
    Note(Line("adjustAudioMixingPublishVolume", Arg(volume)));
  }
  int getAudioMixingDuration() override {
    Note(Line("getAudioMixingDuration"));
    return Ret<int>(Answer("getAudioMixingDuration"));
  }
  int getAudioMixingCurrentPosition() override {
    Note(Line("getAudioMixingCurrentPosition"));
    return Ret<int>(Answer("getAudioMixingCurrentPosition"));
  }
  void setAudioMixingPosition(int position) override {
    Note(Line("setAudioMixingPosition", Arg(position)));
  }
  int getEffectVolume(int sound_id) override {
    Note(Line("getEffectVolume", Arg(sound_id)));
    return Ret<int>(Answer("getEffectVolume"));
  }
  void setVolumeOfEffect(int sound_id, int volume) override {
    Note(Line("setVolumeOfEffect", Arg(sound_id), Arg(volume)));
  }
  void playEffect(int sound_id,
                  const char* file_path,
                  bool loopback,
                  int cycle,
                  int volume) override {
    Note(Line("playEffect", Arg(sound_id), Arg(file_path), Arg(loopback),
              Arg(cycle), Arg(volume)));
  }
  void preloadEffect(int sound_id, const char* file_path) override {
    Note(Line("preloadEffect", Arg(sound_id), Arg(file_path)));
  }
  void unloadEffect(int sound_id) override {
    Note(Line("unloadEffect", Arg(sound_id)));
  }
  void stopEffect(int sound_id) override {
    Note(Line("stopEffect", Arg(sound_id)));
  }
  void pauseEffect(int sound_id) override {
    Note(Line("pauseEffect", Arg(sound_id)));
  }
  void resumeEffect(int sound_id) override {
    Note(Line("resumeEffect", Arg(sound_id)));
  }
  void setEffectsVolume(int volume) override {
    Note(Line("setEffectsVolume", Arg(volume)));
  }
  void stopAllEffects() override { Note(Line("stopAllEffects")); }
  void pauseAllEffects() override { Note(Line("pauseAllEffects")); }
  void resumeAllEffects() override { Note(Line("resumeAllEffects")); }
  void unloadAllEffects() override { Note(Line("unloadAllEffects")); }
  void setAudioPlayoutMixStream(bool enable,
                                int sample_rate,
                                int channel_num) override {
    Note(Line("setAudioPlayoutMixStream", Arg(enable), Arg(sample_rate),
              Arg(channel_num)));
  }
  int getAudioMixingStreamCachedFrameNum() override {
    Note(Line("getAudioMixingStreamCachedFrameNum"));
    return Ret<int>(Answer("getAudioMixingStreamCachedFrameNum"));
  }
  void pushAudioMixingStreamData(void* data, int frame_num) override {
    Note(Line("pushAudioMixingStreamData", Arg(data), Arg(frame_num)));
  }
  void startVideoCapture() override { Note(Line("startVideoCapture")); }
  void stopVideoCapture() override { Note(Line("stopVideoCapture")); }
  int setVideoCaptureConfig(
      const VideoCaptureConfig& video_capture_config) override {
    Note(Line("setVideoCaptureConfig", Arg(video_capture_config)));
    return Ret<int>(Answer("setVideoCaptureConfig"));
  }
  int enableSimulcastMode(bool enabled) override {
    Note(Line("enableSimulcastMode", Arg(enabled)));
    return Ret<int>(Answer("enableSimulcastMode"));
  }
  int setMaxVideoEncoderConfig(
      const VideoEncoderConfig& max_solution) override {
    Note(Line("setMaxVideoEncoderConfig", Arg(max_solution)));
    return Ret<int>(Answer("setMaxVideoEncoderConfig"));
  }
  int setVideoEncoderConfig(const VideoEncoderConfig& encoder_config) override {
    Note(Line("setVideoEncoderConfig", Arg(encoder_config)));
    return Ret<int>(Answer("setVideoEncoderConfig"));
  }
  int setScreenVideoEncoderConfig(
      const ScreenVideoEncoderConfig& screen_solution) override {
    Note(Line("setScreenVideoEncoderConfig", Arg(screen_solution)));
    return Ret<int>(Answer("setScreenVideoEncoderConfig"));
  }
  int setVideoEncoderConfig(StreamIndex index,
                            const VideoSolution* solutions,
                            int solution_num) override {
    Note(Line("setVideoEncoderConfig", Arg(index), Arg(solutions),
              Arg(solution_num)));
    return Ret<int>(Answer("setVideoEncoderConfig"));
  }
  int setVideoEncoderConfig(const VideoEncoderConfig* channel_solutions,
                            int solution_num) override {
    Note(Line("setVideoEncoderConfig", Arg(channel_solutions),
              Arg(solution_num)));
    return Ret<int>(Answer("setVideoEncoderConfig"));
  }
  int setLocalVideoCanvas(StreamIndex index,
                          const VideoCanvas& canvas) override {
    Note(Line("setLocalVideoCanvas", Arg(index), Arg(canvas)));
    return Ret<int>(Answer("setLocalVideoCanvas"));
  }
  void updateLocalVideoCanvas(StreamIndex index,
                              RenderMode render_mode,
                              uint32_t background_color) override {
    Note(Line("updateLocalVideoCanvas", Arg(index), Arg(render_mode),
              Arg(background_color)));
  }
  void setRemoteStreamVideoCanvas(RemoteStreamKey stream_key,
                                  const VideoCanvas& canvas) override {
    Note(Line("setRemoteStreamVideoCanvas", Arg(stream_key), Arg(canvas)));
  }
  void updateRemoteStreamVideoCanvas(RemoteStreamKey stream_key,
                                     RenderMode render_mode,
                                     uint32_t background_color) override {
    Note(Line("updateRemoteStreamVideoCanvas", Arg(stream_key),
              Arg(render_mode), Arg(background_color)));
  }
  void setLocalVideoSink(StreamIndex index,
                         IVideoSink* video_sink,
                         IVideoSink::PixelFormat required_format) override {
    Note(Line("setLocalVideoSink", Arg(index), Arg(video_sink),
              Arg(required_format)));
  }
  void setRemoteVideoSink(RemoteStreamKey stream_key,
                          IVideoSink* video_sink,
                          IVideoSink::PixelFormat required_format) override {
    Note(Line("setRemoteVideoSink", Arg(stream_key), Arg(video_sink),
              Arg(required_format)));
  }
  void muteLocalVideo(MuteState mute_state) override {
    Note(Line("muteLocalVideo", Arg(mute_state)));
  }
  int passAudioManagerRequest(int request,
                              int arg1,
                              int arg2,
                              void* arg3,
                              void* arg4) override {
    Note(Line("passAudioManagerRequest", Arg(request), Arg(arg1), Arg(arg2),
              Arg(arg3), Arg(arg4)));
    return Ret<int>(Answer("passAudioManagerRequest"));
  }
  int switchCamera(CameraID camera_id) override {
    Note(Line("switchCamera", Arg(camera_id)));
    return Ret<int>(Answer("switchCamera"));
  }
  bool pushScreenCaptureFrame(IVideoFrame* frame) override {
    Note(Line("pushScreenCaptureFrame", Arg(frame)));
    // The engine owns a pushed frame and releases it.
    if (frame)
      frame->release();
    return Ret<bool>(Answer("pushScreenCaptureFrame"));
  }
  int startScreenCaptureById(
      const char* source_id,
      const Rectangle& region,
      const ScreenCaptureParameters& capture_params) override {
    Note(Line("startScreenCaptureById", Arg(source_id), Arg(region),
              Arg(capture_params)));
    return Ret<int>(Answer("startScreenCaptureById"));
  }
  int startScreenCaptureOfDefaultSource(
      int unused,
      const Rectangle& region,
      const ScreenCaptureParameters& capture_params) override {
    Note(Line("startScreenCaptureOfDefaultSource", Arg(unused), Arg(region),
              Arg(capture_params)));
    return Ret<int>(Answer("startScreenCaptureOfDefaultSource"));
  }
  int setScreenCapture(const char* source_id,
                       const Rectangle& region,
                       const ScreenCaptureParameters& capture_params) override {
    Note(Line("setScreenCapture", Arg(source_id), Arg(region),
              Arg(capture_params)));
    return Ret<int>(Answer("setScreenCapture"));
  }
  int startScreenCaptureOfGroup(
      int unused,
      const char* group_id,
      const ScreenCaptureParameters& capture_params) override {
    Note(Line("startScreenCaptureOfGroup", Arg(unused), Arg(group_id),
              Arg(capture_params)));
    return Ret<int>(Answer("startScreenCaptureOfGroup"));
  }
  void updateScreenCaptureRegion(const Rectangle& region_rect) override {
    Note(Line("updateScreenCaptureRegion", Arg(region_rect)));
  }
  int updateScreenCaptureParameters(
      const ScreenCaptureParameters& capture_params) override {
    Note(Line("updateScreenCaptureParameters", Arg(capture_params)));
    return Ret<int>(Answer("updateScreenCaptureParameters"));
  }
  int startScreenVideoCapture(
      const ScreenCaptureSourceInfo& source_info,
      const ScreenCaptureParameters& capture_params) override {
    Note(
        Line("startScreenVideoCapture", Arg(source_info), Arg(capture_params)));
    return Ret<int>(Answer("startScreenVideoCapture"));
  }
  int startScreenVideoCapture(void* context) override {
    Note(Line("startScreenVideoCapture", Arg(context)));
    return Ret<int>(Answer("startScreenVideoCapture"));
  }
  void stopScreenVideoCapture() override {
    Note(Line("stopScreenVideoCapture"));
  }
  void updateScreenCaptureHighlightConfig(
      const HighlightConfig& highlight_config) override {
    Note(Line("updateScreenCaptureHighlightConfig", Arg(highlight_config)));
  }
  void updateScreenCaptureMouseCursor(
      MouseCursorCaptureState capture_mouse_cursor) override {
    Note(Line("updateScreenCaptureMouseCursor", Arg(capture_mouse_cursor)));
  }
  void updateScreenCaptureFilterConfig(
      const ScreenFilterConfig& filter_config) override {
    Note(Line("updateScreenCaptureFilterConfig", Arg(filter_config)));
  }
  IScreenCaptureSourceList* getScreenCaptureSourceList() override {
    Note(Line("getScreenCaptureSourceList"));
    return Ret<IScreenCaptureSourceList*>(Answer("getScreenCaptureSourceList"));
  }
  IVideoFrame* getThumbnail(ScreenCaptureSourceType type,
                            void* source_id,
                            int max_width,
                            int max_height) override {
    Note(Line("getThumbnail", Arg(type), Arg(source_id), Arg(max_width),
              Arg(max_height)));
    return Ret<IVideoFrame*>(Answer("getThumbnail"));
  }
  IVideoFrame* getWindowAppIcon(void* source_id,
                                int max_width,
                                int max_height) override {
    Note(Line("getWindowAppIcon", Arg(source_id), Arg(max_width),
              Arg(max_height)));
    return Ret<IVideoFrame*>(Answer("getWindowAppIcon"));
  }
  void setVideoInputType(VideoInputType type) override {
    Note(Line("setVideoInputType", Arg(type)));
  }
  void setVideoSourceType(VideoSourceType type) override {
    Note(Line("setVideoSourceType", Arg(type)));
  }
  void setVideoSourceType(StreamIndex index, VideoSourceType type) override {
    Note(Line("setVideoSourceType", Arg(index), Arg(type)));
  }
  bool pushExternalVideoFrame(IVideoFrame* frame) override {
    Note(Line("pushExternalVideoFrame", Arg(frame)));
    // The engine owns a pushed frame.
    if (frame)
      frame->release();
    return Ret<bool>(Answer("pushExternalVideoFrame"));
  }
  void emptyOperation() override { Note(Line("emptyOperation")); }
  int setAudioPlaybackDevice(AudioPlaybackDevice device) override {
    Note(Line("setAudioPlaybackDevice", Arg(device)));
    return Ret<int>(Answer("setAudioPlaybackDevice"));
  }
  int setAudioRoute(AudioRoute route) override {
    Note(Line("setAudioRoute", Arg(route)));
    return Ret<int>(Answer("setAudioRoute"));
  }
  int setDefaultAudioRoute(AudioRoute route) override {
    Note(Line("setDefaultAudioRoute", Arg(route)));
    return Ret<int>(Answer("setDefaultAudioRoute"));
  }
  AudioRoute getAudioRoute() override {
    Note(Line("getAudioRoute"));
    return Ret<AudioRoute>(Answer("getAudioRoute"));
  }
  int setPublishFallbackOption(PublishFallbackOption option) override {
    Note(Line("setPublishFallbackOption", Arg(option)));
    return Ret<int>(Answer("setPublishFallbackOption"));
  }
  int setSubscribeFallbackOption(SubscribeFallbackOption option) override {
    Note(Line("setSubscribeFallbackOption", Arg(option)));
    return Ret<int>(Answer("setSubscribeFallbackOption"));
  }
  int setRemoteUserPriority(const char* user_id,
                            RemoteUserPriority priority) override {
    Note(Line("setRemoteUserPriority", Arg(user_id), Arg(priority)));
    return Ret<int>(Answer("setRemoteUserPriority"));
  }
  int setBusinessId(const char* business_id) override {
    Note(Line("setBusinessId", Arg(business_id)));
    return Ret<int>(Answer("setBusinessId"));
  }
  int replaceBackground(BackgroundMode mode,
                        DivideModel divide_model) override {
    Note(Line("replaceBackground", Arg(mode), Arg(divide_model)));
    return Ret<int>(Answer("replaceBackground"));
  }
  int disableBackground() override {
    Note(Line("disableBackground"));
    return Ret<int>(Answer("disableBackground"));
  }
  void setLocalVideoMirrorMode(MirrorMode mirror_mode) override {
    Note(Line("setLocalVideoMirrorMode", Arg(mirror_mode)));
  }
  int setVideoRotationMode(VideoRotationMode rotation_mode) override {
    Note(Line("setVideoRotationMode", Arg(rotation_mode)));
    return Ret<int>(Answer("setVideoRotationMode"));
  }
  void setLocalVideoMirrorType(MirrorType mirror_type) override {
    Note(Line("setLocalVideoMirrorType", Arg(mirror_type)));
  }
  int enableEffectBeauty(bool enable) override {
    Note(Line("enableEffectBeauty", Arg(enable)));
    return Ret<int>(Answer("enableEffectBeauty"));
  }
  int setBeautyIntensity(EffectBeautyMode beauty_mode,
                         float intensity) override {
    Note(Line("setBeautyIntensity", Arg(beauty_mode), Arg(intensity)));
    return Ret<int>(Answer("setBeautyIntensity"));
  }
  IVideoEffect* getVideoEffectInterface() override {
    Note(Line("getVideoEffectInterface"));
    return Ret<IVideoEffect*>(Answer("getVideoEffectInterface"));
  }
  ICameraControl* getCameraControl() override {
    Note(Line("getCameraControl"));
    return Ret<ICameraControl*>(Answer("getCameraControl"));
  }
  void setEncryptInfo(EncryptType aes_type,
                      const char* key,
                      int key_size) override {
    Note(Line("setEncryptInfo", Arg(aes_type), Arg(key), Arg(key_size)));
  }
  void setCustomizeEncryptHandler(IEncryptHandler* handler) override {
    Note(Line("setCustomizeEncryptHandler", Arg(handler)));
  }
  void setVideoOrientation(VideoOrientation orientation) override {
    Note(Line("setVideoOrientation", Arg(orientation)));
  }
  void enableAudioFrameCallback(AudioFrameCallbackMethod method,
                                AudioFormat format) override {
    Note(Line("enableAudioFrameCallback", Arg(method), Arg(format)));
  }
  void disableAudioFrameCallback(AudioFrameCallbackMethod method) override {
    Note(Line("disableAudioFrameCallback", Arg(method)));
  }
  bool registerAudioFrameObserver(IAudioFrameObserver* observer) override {
    Note(Line("registerAudioFrameObserver", Arg(observer)));
    return Ret<bool>(Answer("registerAudioFrameObserver"));
  }
  int registerLocalAudioProcessor(IAudioProcessor* processor,
                                  AudioFormat audio_format) override {
    Note(
        Line("registerLocalAudioProcessor", Arg(processor), Arg(audio_format)));
    return Ret<int>(Answer("registerLocalAudioProcessor"));
  }
  void registerAudioProcessor(IAudioFrameProcessor* processor) override {
    Note(Line("registerAudioProcessor", Arg(processor)));
  }
  int enableAudioProcessor(AudioProcessorMethod method,
                           AudioFormat format) override {
    Note(Line("enableAudioProcessor", Arg(method), Arg(format)));
    return Ret<int>(Answer("enableAudioProcessor"));
  }
  int disableAudioProcessor(AudioProcessorMethod method) override {
    Note(Line("disableAudioProcessor", Arg(method)));
    return Ret<int>(Answer("disableAudioProcessor"));
  }
  void registerVideoFrameObserver(IVideoFrameObserver* observer) override {
    Note(Line("registerVideoFrameObserver", Arg(observer)));
  }
  bool registerLocalVideoProcessor(IVideoProcessor* processor,
                                   VideoPreprocessorConfig config) override {
    Note(Line("registerLocalVideoProcessor", Arg(processor), Arg(config)));
    return Ret<bool>(Answer("registerLocalVideoProcessor"));
  }
  void registerMetadataObserver(IMetadataObserver* observer) override {
    Note(Line("registerMetadataObserver", Arg(observer)));
  }
  int sendSEIMessage(StreamIndex stream_index,
                     const uint8_t* message,
                     int length,
                     int repeat_count) override {
    Note(Line("sendSEIMessage", Arg(stream_index), Arg(message), Arg(length),
              Arg(repeat_count)));
    return Ret<int>(Answer("sendSEIMessage"));
  }
  void enableAutoPublish(bool enable) override {
    Note(Line("enableAutoPublish", Arg(enable)));
  }
  IVideoDeviceManager* getVideoDeviceManager() override {
    Note(Line("getVideoDeviceManager"));
    return Ret<IVideoDeviceManager*>(Answer("getVideoDeviceManager"));
  }
  IAudioDeviceManager* getAudioDeviceManager() override {
    Note(Line("getAudioDeviceManager"));
    return Ret<IAudioDeviceManager*>(Answer("getAudioDeviceManager"));
  }
  void* nullManagerGetter1() override {
    Note(Line("nullManagerGetter1"));
    return Ret<void*>(Answer("nullManagerGetter1"));
  }
  void* nullManagerGetter2() override {
    Note(Line("nullManagerGetter2"));
    return Ret<void*>(Answer("nullManagerGetter2"));
  }
  void registerRemoteAudioFrameObserver(
      IRemoteAudioFrameObserver* observer) override {
    Note(Line("registerRemoteAudioFrameObserver", Arg(observer)));
  }
  int startFileRecording(StreamIndex type,
                         RecordingConfig config,
                         RecordingType recording_type) override {
    Note(Line("startFileRecording", Arg(type), Arg(config),
              Arg(recording_type)));
    return Ret<int>(Answer("startFileRecording"));
  }
  void stopFileRecording(StreamIndex type) override {
    Note(Line("stopFileRecording", Arg(type)));
  }
  int enableExternalSoundCard(bool enable) override {
    Note(Line("enableExternalSoundCard", Arg(enable)));
    return Ret<int>(Answer("enableExternalSoundCard"));
  }
  void setRuntimeParameters(const char* json_string) override {
    Note(Line("setRuntimeParameters", Arg(json_string)));
  }
  int startASR(const RTCASRConfig& asr_config,
               IRTCASREngineEventHandler* handler) override {
    Note(Line("startASR", Arg(asr_config), Arg(handler)));
    return Ret<int>(Answer("startASR"));
  }
  int stopASR() override {
    Note(Line("stopASR"));
    return Ret<int>(Answer("stopASR"));
  }
  int feedback(ProblemFeedbackOption* type,
               int count,
               const char* problem_desc) override {
    Note(Line("feedback", Arg(type), Arg(count), Arg(problem_desc)));
    return Ret<int>(Answer("feedback"));
  }
  IAudioMixingManager* getAudioMixingManager() override {
    Note(Line("getAudioMixingManager"));
    return Ret<IAudioMixingManager*>(Answer("getAudioMixingManager"));
  }
  int64_t login(const char* token, const char* uid) override {
    Note(Line("login", Arg(token), Arg(uid)));
    return Ret<int64_t>(Answer("login"));
  }
  void logout() override { Note(Line("logout")); }
  void updateLoginToken(const char* token) override {
    Note(Line("updateLoginToken", Arg(token)));
  }
  void setServerParams(const char* signature, const char* url) override {
    Note(Line("setServerParams", Arg(signature), Arg(url)));
  }
  void getPeerOnlineStatus(const char* peer_user_id) override {
    Note(Line("getPeerOnlineStatus", Arg(peer_user_id)));
  }
  int64_t sendUserMessageOutsideRoom(const char* uid,
                                     const char* message,
                                     MessageConfig config) override {
    Note(Line("sendUserMessageOutsideRoom", Arg(uid), Arg(message),
              Arg(config)));
    return Ret<int64_t>(Answer("sendUserMessageOutsideRoom"));
  }
  int64_t sendUserBinaryMessageOutsideRoom(const char* uid,
                                           int length,
                                           const uint8_t* message,
                                           MessageConfig config) override {
    Note(Line("sendUserBinaryMessageOutsideRoom", Arg(uid), Arg(length),
              Arg(message), Arg(config)));
    return Ret<int64_t>(Answer("sendUserBinaryMessageOutsideRoom"));
  }
  int64_t sendServerMessage(const char* message) override {
    Note(Line("sendServerMessage", Arg(message)));
    return Ret<int64_t>(Answer("sendServerMessage"));
  }
  int64_t sendServerBinaryMessage(int length, const uint8_t* message) override {
    Note(Line("sendServerBinaryMessage", Arg(length), Arg(message)));
    return Ret<int64_t>(Answer("sendServerBinaryMessage"));
  }
  NetworkDetectionStartReturn startNetworkDetection(
      bool is_test_uplink,
      int expected_uplink_bitrate,
      bool is_test_downlink,
      int expected_downlink_bitrate) override {
    Note(Line("startNetworkDetection", Arg(is_test_uplink),
              Arg(expected_uplink_bitrate), Arg(is_test_downlink),
              Arg(expected_downlink_bitrate)));
    return Ret<NetworkDetectionStartReturn>(Answer("startNetworkDetection"));
  }
  void stopNetworkDetection() override { Note(Line("stopNetworkDetection")); }
  void setScreenAudioSourceType(AudioSourceType source_type) override {
    Note(Line("setScreenAudioSourceType", Arg(source_type)));
  }
  void setScreenAudioStreamIndex(StreamIndex index) override {
    Note(Line("setScreenAudioStreamIndex", Arg(index)));
  }
  void startScreenAudioCapture() override {
    Note(Line("startScreenAudioCapture"));
  }
  void startScreenAudioCapture(const char device_id[512]) override {
    Note(Line("startScreenAudioCapture",
              Arg(static_cast<const char*>(device_id))));
  }
  void stopScreenAudioCapture() override {
    Note(Line("stopScreenAudioCapture"));
  }
  int pushScreenAudioFrame(IAudioFrame* frame) override {
    Note(Line("pushScreenAudioFrame", Arg(frame)));
    return Ret<int>(Answer("pushScreenAudioFrame"));
  }
  void stopScreenCapture() override { Note(Line("stopScreenCapture")); }
  void setExtensionConfig(const char* group_id) override {
    Note(Line("setExtensionConfig", Arg(group_id)));
  }
  void sendScreenCaptureExtensionMessage(const char* message,
                                         size_t size) override {
    Note(Line("sendScreenCaptureExtensionMessage", Arg(message), Arg(size)));
  }
  void startScreenCapture(ScreenMediaType type,
                          const char* bundle_id) override {
    Note(Line("startScreenCapture", Arg(type), Arg(bundle_id)));
  }
  void startScreenCapture(ScreenMediaType type, void* context) override {
    Note(Line("startScreenCapture", Arg(type), Arg(context)));
  }
  void updateScreenCapture(ScreenMediaType type) override {
    Note(Line("updateScreenCapture", Arg(type)));
  }
  void enableAudioPropertiesReport(
      const AudioPropertiesConfig& config) override {
    Note(Line("enableAudioPropertiesReport", Arg(config)));
  }
  void enableVocalInstrumentBalance(bool enable) override {
    Note(Line("enableVocalInstrumentBalance", Arg(enable)));
  }
  void enablePlaybackDucking(bool enable) override {
    Note(Line("enablePlaybackDucking", Arg(enable)));
  }
  bool registerLocalEncodedVideoFrameObserver(
      ILocalEncodedVideoFrameObserver* observer) override {
    Note(Line("registerLocalEncodedVideoFrameObserver", Arg(observer)));
    return Ret<bool>(Answer("registerLocalEncodedVideoFrameObserver"));
  }
  bool registerRemoteEncodedVideoFrameObserver(
      IRemoteEncodedVideoFrameObserver* observer) override {
    Note(Line("registerRemoteEncodedVideoFrameObserver", Arg(observer)));
    return Ret<bool>(Answer("registerRemoteEncodedVideoFrameObserver"));
  }
  bool setExternalVideoEncoderEventHandler(
      IExternalVideoEncoderEventHandler* handler) override {
    Note(Line("setExternalVideoEncoderEventHandler", Arg(handler)));
    return Ret<bool>(Answer("setExternalVideoEncoderEventHandler"));
  }
  bool pushExternalEncodedVideoFrame(
      StreamIndex index,
      int video_index,
      IEncodedVideoFrame* video_stream) override {
    Note(Line("pushExternalEncodedVideoFrame", Arg(index), Arg(video_index),
              Arg(video_stream)));
    return Ret<bool>(Answer("pushExternalEncodedVideoFrame"));
  }
  void setVideoDecoderConfig(RemoteStreamKey key,
                             VideoDecoderConfig config) override {
    Note(Line("setVideoDecoderConfig", Arg(key), Arg(config)));
  }
  int requestRemoteVideoKeyFrame(const RemoteStreamKey& stream_info) override {
    Note(Line("requestRemoteVideoKeyFrame", Arg(stream_info)));
    return Ret<int>(Answer("requestRemoteVideoKeyFrame"));
  }
  int sendStreamSyncInfo(const uint8_t* data,
                         int32_t length,
                         const StreamSycnInfoConfig& info) override {
    Note(Line("sendStreamSyncInfo", Arg(data), Arg(length), Arg(info)));
    return Ret<int>(Answer("sendStreamSyncInfo"));
  }
  void setLocalVoicePitch(int pitch) override {
    Note(Line("setLocalVoicePitch", Arg(pitch)));
  }
  void muteAudioPlayback(MuteState mute_state) override {
    Note(Line("muteAudioPlayback", Arg(mute_state)));
  }
  int startPlayPublicStream(const char* public_stream_id) override {
    Note(Line("startPlayPublicStream", Arg(public_stream_id)));
    return Ret<int>(Answer("startPlayPublicStream"));
  }
  int stopPlayPublicStream(const char* public_stream_id) override {
    Note(Line("stopPlayPublicStream", Arg(public_stream_id)));
    return Ret<int>(Answer("stopPlayPublicStream"));
  }
  int setPublicStreamVideoCanvas(const char* public_stream_id,
                                 const VideoCanvas& canvas) override {
    Note(
        Line("setPublicStreamVideoCanvas", Arg(public_stream_id), Arg(canvas)));
    return Ret<int>(Answer("setPublicStreamVideoCanvas"));
  }
  void setPublicStreamVideoSink(const char* public_stream_id,
                                IVideoSink* video_sink,
                                IVideoSink::PixelFormat format) override {
    Note(Line("setPublicStreamVideoSink", Arg(public_stream_id),
              Arg(video_sink), Arg(format)));
  }
  int setVideoWatermark(StreamIndex stream_index,
                        const char* image_path,
                        RTCWatermarkConfig config) override {
    Note(Line("setVideoWatermark", Arg(stream_index), Arg(image_path),
              Arg(config)));
    return Ret<int>(Answer("setVideoWatermark"));
  }
  int clearVideoWatermark(StreamIndex stream_index) override {
    Note(Line("clearVideoWatermark", Arg(stream_index)));
    return Ret<int>(Answer("clearVideoWatermark"));
  }
  void destroy() override { Note(Line("destroy")); }
  void setUserRole(UserRoleType role) override {
    Note(Line("setUserRole", Arg(role)));
  }
  void setUserVisibility(bool enable) override {
    Note(Line("setUserVisibility", Arg(enable)));
  }
  void leaveRoom() override { Note(Line("leaveRoom")); }
  void updateToken(const char* token) override {
    Note(Line("updateToken", Arg(token)));
  }
  int64_t sendUserMessage(const char* uid,
                          const char* message,
                          MessageConfig config) override {
    Note(Line("sendUserMessage", Arg(uid), Arg(message), Arg(config)));
    return Ret<int64_t>(Answer("sendUserMessage"));
  }
  int64_t sendUserBinaryMessage(const char* uid,
                                int length,
                                const uint8_t* message,
                                MessageConfig config) override {
    Note(Line("sendUserBinaryMessage", Arg(uid), Arg(length), Arg(message),
              Arg(config)));
    return Ret<int64_t>(Answer("sendUserBinaryMessage"));
  }
  int64_t sendRoomMessage(const char* message) override {
    Note(Line("sendRoomMessage", Arg(message)));
    return Ret<int64_t>(Answer("sendRoomMessage"));
  }
  int64_t sendRoomBinaryMessage(int length, const uint8_t* message) override {
    Note(Line("sendRoomBinaryMessage", Arg(length), Arg(message)));
    return Ret<int64_t>(Answer("sendRoomBinaryMessage"));
  }
  void publish() override { Note(Line("publish")); }
  void publishStream(MediaStreamType type) override {
    Note(Line("publishStream", Arg(type)));
  }
  void unpublish() override { Note(Line("unpublish")); }
  void unpublishStream(MediaStreamType type) override {
    Note(Line("unpublishStream", Arg(type)));
  }
  void publishScreen(const ScreenSize& screen_size) override {
    Note(Line("publishScreen", Arg(screen_size)));
  }
  void publishScreen() override { Note(Line("publishScreen")); }
  void publishScreen(MediaStreamType type) override {
    Note(Line("publishScreen", Arg(type)));
  }
  void unpublishScreen() override { Note(Line("unpublishScreen")); }
  void unpublishScreen(MediaStreamType type) override {
    Note(Line("unpublishScreen", Arg(type)));
  }
  void subscribeStream(const char* user_id,
                       const SubscribeConfig& info) override {
    Note(Line("subscribeStream", Arg(user_id), Arg(info)));
  }
  void subscribeUserStream(const char* user_id,
                           StreamType stream_type,
                           MediaStreamType media_type,
                           const SubscribeVideoConfig& video_config) override {
    Note(Line("subscribeUserStream", Arg(user_id), Arg(stream_type),
              Arg(media_type), Arg(video_config)));
  }
  void setRemoteVideoConfig(
      const char* user_id,
      const RemoteVideoConfig& remote_video_config) override {
    Note(Line("setRemoteVideoConfig", Arg(user_id), Arg(remote_video_config)));
  }
  void subscribeStream(const char* user_id, MediaStreamType type) override {
    Note(Line("subscribeStream", Arg(user_id), Arg(type)));
  }
  void unsubscribeStream(const char* user_id, MediaStreamType type) override {
    Note(Line("unsubscribeStream", Arg(user_id), Arg(type)));
  }
  void subscribeScreen(const char* user_id, MediaStreamType type) override {
    Note(Line("subscribeScreen", Arg(user_id), Arg(type)));
  }
  void unsubscribeScreen(const char* user_id, MediaStreamType type) override {
    Note(Line("unsubscribeScreen", Arg(user_id), Arg(type)));
  }
  void unsubscribe(const char* user_id, bool is_screen) override {
    Note(Line("unsubscribe", Arg(user_id), Arg(is_screen)));
  }
  void enableSubscribeLocalStream(bool enable) override {
    Note(Line("enableSubscribeLocalStream", Arg(enable)));
  }
  void setAudioVolumeIndicationInterval(int interval) override {
    Note(Line("setAudioVolumeIndicationInterval", Arg(interval)));
  }
  void setRemoteAudioPlaybackVolume(const char* user_id, int volume) override {
    Note(Line("setRemoteAudioPlaybackVolume", Arg(user_id), Arg(volume)));
  }
  void muteAllRemoteAudio(MuteState mute_state) override {
    Note(Line("muteAllRemoteAudio", Arg(mute_state)));
  }
  void pauseAllSubscribedStream(PauseResumeMediaType media_type) override {
    Note(Line("pauseAllSubscribedStream", Arg(media_type)));
  }
  void resumeAllSubscribedStream(PauseResumeMediaType media_type) override {
    Note(Line("resumeAllSubscribedStream", Arg(media_type)));
  }
  void muteRemoteAudio(const char* user_id, MuteState mute_state) override {
    Note(Line("muteRemoteAudio", Arg(user_id), Arg(mute_state)));
  }
  void updateCloudRending(const char* cloudrender_json_string) override {
    Note(Line("updateCloudRending", Arg(cloudrender_json_string)));
  }
  void setMultiDeviceAVSync(const char* audio_user_id) override {
    Note(Line("setMultiDeviceAVSync", Arg(audio_user_id)));
  }
  int startLiveTranscoding(const char* task_id,
                           ITranscoderParam* param,
                           ITranscoderObserver* observer) override {
    Note(Line("startLiveTranscoding", Arg(task_id), Arg(param), Arg(observer)));
    return Ret<int>(Answer("startLiveTranscoding"));
  }
  int stopLiveTranscoding(const char* task_id) override {
    Note(Line("stopLiveTranscoding", Arg(task_id)));
    return Ret<int>(Answer("stopLiveTranscoding"));
  }
  int updateLiveTranscoding(const char* task_id,
                            ITranscoderParam* param) override {
    Note(Line("updateLiveTranscoding", Arg(task_id), Arg(param)));
    return Ret<int>(Answer("updateLiveTranscoding"));
  }
  void setRemoteVideoCanvas(const char* user_id,
                            StreamIndex index,
                            const VideoCanvas& canvas) override {
    Note(Line("setRemoteVideoCanvas", Arg(user_id), Arg(index), Arg(canvas)));
  }
  void removeAllRemoteVideo() override { Note(Line("removeAllRemoteVideo")); }
  void removeAllRemoteScreen() override { Note(Line("removeAllRemoteScreen")); }
  void muteAllRemoteVideo(MuteState mute) override {
    Note(Line("muteAllRemoteVideo", Arg(mute)));
  }
  void muteRemoteVideo(const char* user_id, MuteState mute) override {
    Note(Line("muteRemoteVideo", Arg(user_id), Arg(mute)));
  }
  void setCustomUserRole(const char* role) override {
    Note(Line("setCustomUserRole", Arg(role)));
  }
  void enableAutoSubscribe(SubscribeMode audio_mode,
                           SubscribeMode video_mode) override {
    Note(Line("enableAutoSubscribe", Arg(audio_mode), Arg(video_mode)));
  }
  int startForwardStreamToRooms(
      const vexortc::ForwardStreamConfiguration& configuration) override {
    Note(Line("startForwardStreamToRooms", Arg(configuration)));
    return Ret<int>(Answer("startForwardStreamToRooms"));
  }
  int updateForwardStreamToRooms(
      const vexortc::ForwardStreamConfiguration& configuration) override {
    Note(Line("updateForwardStreamToRooms", Arg(configuration)));
    return Ret<int>(Answer("updateForwardStreamToRooms"));
  }
  void stopForwardStreamToRooms() override {
    Note(Line("stopForwardStreamToRooms"));
  }
  void pauseForwardStreamToAllRooms() override {
    Note(Line("pauseForwardStreamToAllRooms"));
  }
  void resumeForwardStreamToAllRooms() override {
    Note(Line("resumeForwardStreamToAllRooms"));
  }
  int startPushPublicStream(const char* public_stream_id,
                            IPublicStreamParam* param) override {
    Note(Line("startPushPublicStream", Arg(public_stream_id), Arg(param)));
    return Ret<int>(Answer("startPushPublicStream"));
  }
  int stopPushPublicStream(const char* public_stream_id) override {
    Note(Line("stopPushPublicStream", Arg(public_stream_id)));
    return Ret<int>(Answer("stopPushPublicStream"));
  }
  int updatePublicStreamParam(const char* public_stream_id,
                              IPublicStreamParam* param) override {
    Note(Line("updatePublicStreamParam", Arg(public_stream_id), Arg(param)));
    return Ret<int>(Answer("updatePublicStreamParam"));
  }
  int startEchoTest(const EchoTestConfig& config,
                    unsigned int delay_time) override {
    Note(Line("startEchoTest", Arg(config), Arg(delay_time)));
    return Ret<int>(Answer("startEchoTest"));
  }
  int stopEchoTest() override {
    Note(Line("stopEchoTest"));
    return Ret<int>(Answer("stopEchoTest"));
  }
  void startCloudProxy(
      const CloudProxyConfiguration& cloud_proxies_info) override {
    Note(Line("startCloudProxy", Arg(cloud_proxies_info)));
  }
  void stopCloudProxy() override { Note(Line("stopCloudProxy")); }

 private:
  std::mutex mutex_;
  std::vector<std::string> calls_;
  std::map<std::string, int64_t> answers_;
};

}  // namespace objc_test
}  // namespace vexo

#pragma clang diagnostic pop

#endif  // TESTS_SDK_OBJC_RECORDING_RTC_ENGINE_H_
