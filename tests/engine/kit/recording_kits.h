// Kits that record each operation reaching them, with its arguments, so the
// facade tests can show which kit operation a public operation reaches.
// Generated from the kit headers; regenerate when a kit operation changes.
#ifndef TESTS_ENGINE_KIT_RECORDING_KITS_H_
#define TESTS_ENGINE_KIT_RECORDING_KITS_H_

#include <string>

#include "engine/kit/audio_kit_impl_base.h"
#include "engine/kit/engine_kit_impl_base.h"
#include "engine/kit/rtm_kit_impl_base.h"
#include "engine/kit/video_kit_impl_base.h"
#include "tests/engine/kit/kit_call_log.h"

namespace vexo {
namespace test {
class RecordingAudioKit : public AudioKitImplBase {
 public:
  RecordingAudioKit(const EngineContextRef& engine, KitCallLog* log)
      : AudioKitImplBase(engine), log_(log) {}
  void SetRecordingVolume(int volume) override {
    log_->Add("AudioKitImplBase.SetRecordingVolume", volume);
  }
  void SetPlaybackVolume(int volume) override {
    log_->Add("AudioKitImplBase.SetPlaybackVolume", volume);
  }
  void SetCaptureVolume(vexortc::StreamIndex index, int volume) override {
    log_->Add("AudioKitImplBase.SetCaptureVolume", index, volume);
  }
  void StartAudioCapture() override {
    log_->Add("AudioKitImplBase.StartAudioCapture");
  }
  void StopAudioCapture() override {
    log_->Add("AudioKitImplBase.StopAudioCapture");
  }
  void SetAudioScenario(vexortc::AudioScenarioType scenario) override {
    log_->Add("AudioKitImplBase.SetAudioScenario", scenario);
  }
  void SetAudioProfile(vexortc::AudioProfileType audio_profile) override {
    log_->Add("AudioKitImplBase.SetAudioProfile", audio_profile);
  }
  void SetVoiceChangerType(vexortc::VoiceChangerType voice_changer) override {
    log_->Add("AudioKitImplBase.SetVoiceChangerType", voice_changer);
  }
  void SetVoiceReverbType(vexortc::VoiceReverbType voice_reverb) override {
    log_->Add("AudioKitImplBase.SetVoiceReverbType", voice_reverb);
  }
  void SetLocalVoicePitch(int pitch) override {
    log_->Add("AudioKitImplBase.SetLocalVoicePitch", pitch);
  }
  void MuteAudioPlayback(vexortc::MuteState mute_state) override {
    log_->Add("AudioKitImplBase.MuteAudioPlayback", mute_state);
  }
  void EnableVocalInstrumentBalance(bool enable) override {
    log_->Add("AudioKitImplBase.EnableVocalInstrumentBalance", enable);
  }
  void EnablePlaybackDucking(bool enable) override {
    log_->Add("AudioKitImplBase.EnablePlaybackDucking", enable);
  }
  void SetEarMonitorMode(vexortc::EarMonitorMode mode) override {
    log_->Add("AudioKitImplBase.SetEarMonitorMode", mode);
  }
  void SetEarMonitorVolume(int volume) override {
    log_->Add("AudioKitImplBase.SetEarMonitorVolume", volume);
  }
  void EnableAudioPropertiesReport(
      const vexortc::AudioPropertiesConfig& config) override {
    log_->Add("AudioKitImplBase.EnableAudioPropertiesReport", config);
  }
  void SetRoomAudioProfile(int profile) override {
    log_->Add("AudioKitImplBase.SetRoomAudioProfile", profile);
  }
  vexortc::IAudioDeviceManager* GetAudioDeviceManager() override {
    log_->Add("AudioKitImplBase.GetAudioDeviceManager");
    return KitCallResult<vexortc::IAudioDeviceManager*>();
  }
  vexortc::IAudioMixingManager* GetAudioMixingManager() override {
    log_->Add("AudioKitImplBase.GetAudioMixingManager");
    return KitCallResult<vexortc::IAudioMixingManager*>();
  }
  int PassAudioManagerRequest(int request,
                              int arg1,
                              int arg2,
                              void* arg3,
                              void* arg4) override {
    log_->Add("AudioKitImplBase.PassAudioManagerRequest", request, arg1, arg2,
              arg3, arg4);
    return KitCallResult<int>();
  }
  void EnableExternalAudioDevice(
      const vexortc::AudioFormat& recording_format,
      const vexortc::AudioFormat& playback_format) override {
    log_->Add("AudioKitImplBase.EnableExternalAudioDevice", recording_format,
              playback_format);
  }
  void DisableExternalAudioDevice() override {
    log_->Add("AudioKitImplBase.DisableExternalAudioDevice");
  }
  bool PushExternalAudioData(const int16_t* data,
                             int samples_per_channel) override {
    log_->Add("AudioKitImplBase.PushExternalAudioData", data,
              samples_per_channel);
    return KitCallResult<bool>();
  }
  bool PullExternalAudioData(int16_t* data, int samples_per_channel) override {
    log_->Add("AudioKitImplBase.PullExternalAudioData", data,
              samples_per_channel);
    return KitCallResult<bool>();
  }
  int SetAudioSourceType(vexortc::AudioSourceType type) override {
    log_->Add("AudioKitImplBase.SetAudioSourceType", type);
    return KitCallResult<int>();
  }
  int SetAudioRenderType(vexortc::AudioRenderType type) override {
    log_->Add("AudioKitImplBase.SetAudioRenderType", type);
    return KitCallResult<int>();
  }
  bool PushExternalAudioFrame(vexortc::IAudioFrame* audio_frame) override {
    log_->Add("AudioKitImplBase.PushExternalAudioFrame", audio_frame);
    return KitCallResult<bool>();
  }
  bool PullExternalAudioFrame(vexortc::IAudioFrame* audio_frame) override {
    log_->Add("AudioKitImplBase.PullExternalAudioFrame", audio_frame);
    return KitCallResult<bool>();
  }
  bool PushExternalEncodedAudioFrame(
      vexortc::IEncodedAudioFrame* frame) override {
    log_->Add("AudioKitImplBase.PushExternalEncodedAudioFrame", frame);
    return KitCallResult<bool>();
  }
  int StartAudioMixing(const char* file_path,
                       bool loopback,
                       bool replace,
                       int cycle) override {
    log_->Add("AudioKitImplBase.StartAudioMixing", file_path, loopback, replace,
              cycle);
    return KitCallResult<int>();
  }
  void StopAudioMixing() override {
    log_->Add("AudioKitImplBase.StopAudioMixing");
  }
  int PauseAudioMixing() override {
    log_->Add("AudioKitImplBase.PauseAudioMixing");
    return KitCallResult<int>();
  }
  int ResumeAudioMixing() override {
    log_->Add("AudioKitImplBase.ResumeAudioMixing");
    return KitCallResult<int>();
  }
  int AdjustAudioMixingVolume(int volume) override {
    log_->Add("AudioKitImplBase.AdjustAudioMixingVolume", volume);
    return KitCallResult<int>();
  }
  int AdjustAudioMixingPlayoutVolume(int volume) override {
    log_->Add("AudioKitImplBase.AdjustAudioMixingPlayoutVolume", volume);
    return KitCallResult<int>();
  }
  int AdjustAudioMixingPublishVolume(int volume) override {
    log_->Add("AudioKitImplBase.AdjustAudioMixingPublishVolume", volume);
    return KitCallResult<int>();
  }
  int GetAudioMixingDuration() override {
    log_->Add("AudioKitImplBase.GetAudioMixingDuration");
    return KitCallResult<int>();
  }
  int GetAudioMixingCurrentPosition() override {
    log_->Add("AudioKitImplBase.GetAudioMixingCurrentPosition");
    return KitCallResult<int>();
  }
  int SetAudioMixingPosition(int position) override {
    log_->Add("AudioKitImplBase.SetAudioMixingPosition", position);
    return KitCallResult<int>();
  }
  int GetEffectVolume(int sound_id) override {
    log_->Add("AudioKitImplBase.GetEffectVolume", sound_id);
    return KitCallResult<int>();
  }
  int SetVolumeOfEffect(int sound_id, int volume) override {
    log_->Add("AudioKitImplBase.SetVolumeOfEffect", sound_id, volume);
    return KitCallResult<int>();
  }
  int PlayEffect(int sound_id,
                 const char* file_path,
                 bool loopback,
                 int cycle,
                 int volume) override {
    log_->Add("AudioKitImplBase.PlayEffect", sound_id, file_path, loopback,
              cycle, volume);
    return KitCallResult<int>();
  }
  int PreloadEffect(int sound_id, const char* file_path) override {
    log_->Add("AudioKitImplBase.PreloadEffect", sound_id, file_path);
    return KitCallResult<int>();
  }
  int UnloadEffect(int sound_id) override {
    log_->Add("AudioKitImplBase.UnloadEffect", sound_id);
    return KitCallResult<int>();
  }
  int StopEffect(int sound_id) override {
    log_->Add("AudioKitImplBase.StopEffect", sound_id);
    return KitCallResult<int>();
  }
  int PauseEffect(int sound_id) override {
    log_->Add("AudioKitImplBase.PauseEffect", sound_id);
    return KitCallResult<int>();
  }
  int ResumeEffect(int sound_id) override {
    log_->Add("AudioKitImplBase.ResumeEffect", sound_id);
    return KitCallResult<int>();
  }
  void SetEffectsVolume(int volume) override {
    log_->Add("AudioKitImplBase.SetEffectsVolume", volume);
  }
  void StopAllEffects() override {
    log_->Add("AudioKitImplBase.StopAllEffects");
  }
  void PauseAllEffects() override {
    log_->Add("AudioKitImplBase.PauseAllEffects");
  }
  void ResumeAllEffects() override {
    log_->Add("AudioKitImplBase.ResumeAllEffects");
  }
  void UnloadAllEffects() override {
    log_->Add("AudioKitImplBase.UnloadAllEffects");
  }
  void SetAudioPlayoutMixStream(bool enable,
                                int sample_rate,
                                int channel_num) override {
    log_->Add("AudioKitImplBase.SetAudioPlayoutMixStream", enable, sample_rate,
              channel_num);
  }
  int GetAudioPlayoutMixStreamLevel() override {
    log_->Add("AudioKitImplBase.GetAudioPlayoutMixStreamLevel");
    return KitCallResult<int>();
  }
  bool PushAudioPlayoutMixStream(const int16_t* data,
                                 int samples_per_channel) override {
    log_->Add("AudioKitImplBase.PushAudioPlayoutMixStream", data,
              samples_per_channel);
    return KitCallResult<bool>();
  }
  void EnableAudioFrameCallback(vexortc::AudioFrameCallbackMethod method,
                                vexortc::AudioFormat format) override {
    log_->Add("AudioKitImplBase.EnableAudioFrameCallback", method, format);
  }
  void DisableAudioFrameCallback(
      vexortc::AudioFrameCallbackMethod method) override {
    log_->Add("AudioKitImplBase.DisableAudioFrameCallback", method);
  }
  bool RegisterAudioFrameObserver(
      vexortc::IAudioFrameObserver* observer) override {
    log_->Add("AudioKitImplBase.RegisterAudioFrameObserver", observer);
    return KitCallResult<bool>();
  }
  int RegisterLocalAudioProcessor(vexortc::IAudioProcessor* processor,
                                  vexortc::AudioFormat audio_format) override {
    log_->Add("AudioKitImplBase.RegisterLocalAudioProcessor", processor,
              audio_format);
    return KitCallResult<int>();
  }
  void RegisterAudioProcessor(
      vexortc::IAudioFrameProcessor* processor) override {
    log_->Add("AudioKitImplBase.RegisterAudioProcessor", processor);
  }
  int EnableAudioProcessor(vexortc::AudioProcessorMethod method,
                           vexortc::AudioFormat format) override {
    log_->Add("AudioKitImplBase.EnableAudioProcessor", method, format);
    return KitCallResult<int>();
  }
  int DisableAudioProcessor(vexortc::AudioProcessorMethod method) override {
    log_->Add("AudioKitImplBase.DisableAudioProcessor", method);
    return KitCallResult<int>();
  }
  void RegisterRemoteAudioFrameObserver(
      vexortc::IRemoteAudioFrameObserver* observer) override {
    log_->Add("AudioKitImplBase.RegisterRemoteAudioFrameObserver", observer);
  }
  bool RegisterRemoteEncodedAudioFrameObserver(
      vexortc::IRemoteEncodedAudioFrameObserver* observer) override {
    log_->Add("AudioKitImplBase.RegisterRemoteEncodedAudioFrameObserver",
              observer);
    return KitCallResult<bool>();
  }
  bool RegisterLocalEncodedAudioFrameObserver(
      vexortc::ILocalEncodedAudioFrameObserver* observer) override {
    log_->Add("AudioKitImplBase.RegisterLocalEncodedAudioFrameObserver",
              observer);
    return KitCallResult<bool>();
  }
  int SetAudioPlaybackDevice(vexortc::AudioPlaybackDevice device) override {
    log_->Add("AudioKitImplBase.SetAudioPlaybackDevice", device);
    return KitCallResult<int>();
  }
  int SetAudioRoute(vexortc::AudioRoute route) override {
    log_->Add("AudioKitImplBase.SetAudioRoute", route);
    return KitCallResult<int>();
  }
  int SetDefaultAudioRoute(vexortc::AudioRoute route) override {
    log_->Add("AudioKitImplBase.SetDefaultAudioRoute", route);
    return KitCallResult<int>();
  }
  vexortc::AudioRoute GetAudioRoute() override {
    log_->Add("AudioKitImplBase.GetAudioRoute");
    return KitCallResult<vexortc::AudioRoute>();
  }
  int EnableExternalSoundCard(bool enable) override {
    log_->Add("AudioKitImplBase.EnableExternalSoundCard", enable);
    return KitCallResult<int>();
  }
  int StartMixScreenAudioToMainStream() override {
    log_->Add("AudioKitImplBase.StartMixScreenAudioToMainStream");
    return KitCallResult<int>();
  }
  int StopMixScreenAudioToMainStream() override {
    log_->Add("AudioKitImplBase.StopMixScreenAudioToMainStream");
    return KitCallResult<int>();
  }
  int SetScreenAudioVolumeBeforeMixing(int volume) override {
    log_->Add("AudioKitImplBase.SetScreenAudioVolumeBeforeMixing", volume);
    return KitCallResult<int>();
  }
  void SetScreenAudioSourceType(vexortc::AudioSourceType source_type) override {
    log_->Add("AudioKitImplBase.SetScreenAudioSourceType", source_type);
  }
  void SetScreenAudioStreamIndex(vexortc::StreamIndex index) override {
    log_->Add("AudioKitImplBase.SetScreenAudioStreamIndex", index);
  }
  void StartScreenAudioCapture() override {
    log_->Add("AudioKitImplBase.StartScreenAudioCapture");
  }
  void StartScreenAudioCapture(const char* device_id) override {
    log_->Add("AudioKitImplBase.StartScreenAudioCapture", device_id);
  }
  void StopScreenAudioCapture() override {
    log_->Add("AudioKitImplBase.StopScreenAudioCapture");
  }
  int PushScreenAudioFrame(vexortc::IAudioFrame* frame) override {
    log_->Add("AudioKitImplBase.PushScreenAudioFrame", frame);
    return KitCallResult<int>();
  }
  int SendStreamSyncInfo(const uint8_t* data,
                         int32_t length,
                         const vexortc::StreamSycnInfoConfig& info) override {
    log_->Add("AudioKitImplBase.SendStreamSyncInfo", data, length, info);
    return KitCallResult<int>();
  }
  void ForwardToScreenStream(const int16_t* data,
                             int samples_per_channel,
                             int unused,
                             int channels,
                             int sample_rate) override {
    log_->Add("AudioKitImplBase.ForwardToScreenStream", data,
              samples_per_channel, unused, channels, sample_rate);
  }
  int StartASR(const vexortc::RTCASRConfig& asr_config,
               vexortc::IRTCASREngineEventHandler* handler) override {
    log_->Add("AudioKitImplBase.StartASR", asr_config, handler);
    return KitCallResult<int>();
  }
  int StopASR() override {
    log_->Add("AudioKitImplBase.StopASR");
    return KitCallResult<int>();
  }

 private:
  KitCallLog* log_;
};

class RecordingVideoKit : public VideoKitImplBase {
 public:
  RecordingVideoKit(const EngineContextRef& engine, KitCallLog* log)
      : VideoKitImplBase(engine), log_(log) {}
  void StartVideoCapture() override {
    log_->Add("VideoKitImplBase.StartVideoCapture");
  }
  void StopVideoCapture() override {
    log_->Add("VideoKitImplBase.StopVideoCapture");
  }
  int SetVideoCaptureConfig(
      const vexortc::VideoCaptureConfig& video_capture_config) override {
    log_->Add("VideoKitImplBase.SetVideoCaptureConfig", video_capture_config);
    return KitCallResult<int>();
  }
  int EnableSimulcastMode(bool enabled) override {
    log_->Add("VideoKitImplBase.EnableSimulcastMode", enabled);
    return KitCallResult<int>();
  }
  int SetMaxVideoEncoderConfig(
      const vexortc::VideoEncoderConfig& max_solution) override {
    log_->Add("VideoKitImplBase.SetMaxVideoEncoderConfig", max_solution);
    return KitCallResult<int>();
  }
  int SetVideoEncoderConfig(
      const vexortc::VideoEncoderConfig& encoder_config) override {
    log_->Add("VideoKitImplBase.SetVideoEncoderConfig", encoder_config);
    return KitCallResult<int>();
  }
  int SetScreenVideoEncoderConfig(
      const vexortc::ScreenVideoEncoderConfig& screen_solution) override {
    log_->Add("VideoKitImplBase.SetScreenVideoEncoderConfig", screen_solution);
    return KitCallResult<int>();
  }
  int SetVideoEncoderConfigOfStream(vexortc::StreamIndex index,
                                    const vexortc::VideoSolution* solutions,
                                    int solution_num) override {
    log_->Add("VideoKitImplBase.SetVideoEncoderConfigOfStream", index,
              solutions, solution_num);
    return KitCallResult<int>();
  }
  int SetVideoEncoderConfigs(
      const vexortc::VideoEncoderConfig* channel_solutions,
      int solution_num) override {
    log_->Add("VideoKitImplBase.SetVideoEncoderConfigs", channel_solutions,
              solution_num);
    return KitCallResult<int>();
  }
  int SetLocalVideoCanvas(vexortc::StreamIndex index,
                          const vexortc::VideoCanvas& canvas) override {
    log_->Add("VideoKitImplBase.SetLocalVideoCanvas", index, canvas);
    return KitCallResult<int>();
  }
  void UpdateLocalVideoCanvas(vexortc::StreamIndex index,
                              vexortc::RenderMode render_mode,
                              uint32_t background_color) override {
    log_->Add("VideoKitImplBase.UpdateLocalVideoCanvas", index, render_mode,
              background_color);
  }
  void SetRemoteStreamVideoCanvas(vexortc::RemoteStreamKey stream_key,
                                  const vexortc::VideoCanvas& canvas) override {
    log_->Add("VideoKitImplBase.SetRemoteStreamVideoCanvas", stream_key,
              canvas);
  }
  void UpdateRemoteStreamVideoCanvas(vexortc::RemoteStreamKey stream_key,
                                     vexortc::RenderMode render_mode,
                                     uint32_t background_color) override {
    log_->Add("VideoKitImplBase.UpdateRemoteStreamVideoCanvas", stream_key,
              render_mode, background_color);
  }
  void SetLocalVideoSink(
      vexortc::StreamIndex index,
      vexortc::IVideoSink* video_sink,
      vexortc::IVideoSink::PixelFormat required_format) override {
    log_->Add("VideoKitImplBase.SetLocalVideoSink", index, video_sink,
              required_format);
  }
  void SetRemoteVideoSink(
      vexortc::RemoteStreamKey stream_key,
      vexortc::IVideoSink* video_sink,
      vexortc::IVideoSink::PixelFormat required_format) override {
    log_->Add("VideoKitImplBase.SetRemoteVideoSink", stream_key, video_sink,
              required_format);
  }
  int SwitchCamera(vexortc::CameraID camera_id) override {
    log_->Add("VideoKitImplBase.SwitchCamera", camera_id);
    return KitCallResult<int>();
  }
  bool PushScreenCaptureFrame(vexortc::IVideoFrame* frame) override {
    log_->Add("VideoKitImplBase.PushScreenCaptureFrame", frame);
    return KitCallResult<bool>();
  }
  int StartScreenCaptureById(
      const char* source_id,
      const vexortc::Rectangle& region,
      const vexortc::ScreenCaptureParameters& capture_params) override {
    log_->Add("VideoKitImplBase.StartScreenCaptureById", source_id, region,
              capture_params);
    return KitCallResult<int>();
  }
  int StartScreenCaptureOfDefaultSource(
      int unused,
      const vexortc::Rectangle& region,
      const vexortc::ScreenCaptureParameters& capture_params) override {
    log_->Add("VideoKitImplBase.StartScreenCaptureOfDefaultSource", unused,
              region, capture_params);
    return KitCallResult<int>();
  }
  int SetScreenCapture(
      const char* source_id,
      const vexortc::Rectangle& region,
      const vexortc::ScreenCaptureParameters& capture_params) override {
    log_->Add("VideoKitImplBase.SetScreenCapture", source_id, region,
              capture_params);
    return KitCallResult<int>();
  }
  int StartScreenCaptureOfGroup(
      int unused,
      const char* group_id,
      const vexortc::ScreenCaptureParameters& capture_params) override {
    log_->Add("VideoKitImplBase.StartScreenCaptureOfGroup", unused, group_id,
              capture_params);
    return KitCallResult<int>();
  }
  void UpdateScreenCaptureRegion(
      const vexortc::Rectangle& region_rect) override {
    log_->Add("VideoKitImplBase.UpdateScreenCaptureRegion", region_rect);
  }
  int UpdateScreenCaptureParameters(
      const vexortc::ScreenCaptureParameters& capture_params) override {
    log_->Add("VideoKitImplBase.UpdateScreenCaptureParameters", capture_params);
    return KitCallResult<int>();
  }
  int StartScreenVideoCapture(
      const vexortc::ScreenCaptureSourceInfo& source_info,
      const vexortc::ScreenCaptureParameters& capture_params) override {
    log_->Add("VideoKitImplBase.StartScreenVideoCapture", source_info,
              capture_params);
    return KitCallResult<int>();
  }
  int StartScreenVideoCaptureWithContext(void* context) override {
    log_->Add("VideoKitImplBase.StartScreenVideoCaptureWithContext", context);
    return KitCallResult<int>();
  }
  void StopScreenVideoCapture() override {
    log_->Add("VideoKitImplBase.StopScreenVideoCapture");
  }
  void UpdateScreenCaptureHighlightConfig(
      const vexortc::HighlightConfig& highlight_config) override {
    log_->Add("VideoKitImplBase.UpdateScreenCaptureHighlightConfig",
              highlight_config);
  }
  void UpdateScreenCaptureMouseCursor(
      vexortc::MouseCursorCaptureState capture_mouse_cursor) override {
    log_->Add("VideoKitImplBase.UpdateScreenCaptureMouseCursor",
              capture_mouse_cursor);
  }
  void UpdateScreenCaptureFilterConfig(
      const vexortc::ScreenFilterConfig& filter_config) override {
    log_->Add("VideoKitImplBase.UpdateScreenCaptureFilterConfig",
              filter_config);
  }
  vexortc::IScreenCaptureSourceList* GetScreenCaptureSourceList() override {
    log_->Add("VideoKitImplBase.GetScreenCaptureSourceList");
    return KitCallResult<vexortc::IScreenCaptureSourceList*>();
  }
  vexortc::IVideoFrame* GetThumbnail(vexortc::ScreenCaptureSourceType type,
                                     void* source_id,
                                     int max_width,
                                     int max_height) override {
    log_->Add("VideoKitImplBase.GetThumbnail", type, source_id, max_width,
              max_height);
    return KitCallResult<vexortc::IVideoFrame*>();
  }
  vexortc::IVideoFrame* GetWindowAppIcon(void* source_id,
                                         int max_width,
                                         int max_height) override {
    log_->Add("VideoKitImplBase.GetWindowAppIcon", source_id, max_width,
              max_height);
    return KitCallResult<vexortc::IVideoFrame*>();
  }
  void SetVideoInputType(vexortc::VideoInputType type) override {
    log_->Add("VideoKitImplBase.SetVideoInputType", type);
  }
  void SetMainVideoSourceType(vexortc::VideoSourceType type) override {
    log_->Add("VideoKitImplBase.SetMainVideoSourceType", type);
  }
  void SetVideoSourceType(vexortc::StreamIndex index,
                          vexortc::VideoSourceType type) override {
    log_->Add("VideoKitImplBase.SetVideoSourceType", index, type);
  }
  bool PushExternalVideoFrame(vexortc::IVideoFrame* frame) override {
    log_->Add("VideoKitImplBase.PushExternalVideoFrame", frame);
    return KitCallResult<bool>();
  }
  int ReplaceBackground(vexortc::BackgroundMode mode,
                        vexortc::DivideModel divide_model) override {
    log_->Add("VideoKitImplBase.ReplaceBackground", mode, divide_model);
    return KitCallResult<int>();
  }
  int DisableBackground() override {
    log_->Add("VideoKitImplBase.DisableBackground");
    return KitCallResult<int>();
  }
  void SetLocalVideoMirrorMode(vexortc::MirrorMode mirror_mode) override {
    log_->Add("VideoKitImplBase.SetLocalVideoMirrorMode", mirror_mode);
  }
  int SetVideoRotationMode(vexortc::VideoRotationMode rotation_mode) override {
    log_->Add("VideoKitImplBase.SetVideoRotationMode", rotation_mode);
    return KitCallResult<int>();
  }
  void SetLocalVideoMirrorType(vexortc::MirrorType mirror_type) override {
    log_->Add("VideoKitImplBase.SetLocalVideoMirrorType", mirror_type);
  }
  int EnableEffectBeauty(bool enable) override {
    log_->Add("VideoKitImplBase.EnableEffectBeauty", enable);
    return KitCallResult<int>();
  }
  int SetBeautyIntensity(vexortc::EffectBeautyMode beauty_mode,
                         float intensity) override {
    log_->Add("VideoKitImplBase.SetBeautyIntensity", beauty_mode, intensity);
    return KitCallResult<int>();
  }
  vexortc::IVideoEffect* GetVideoEffectInterface() override {
    log_->Add("VideoKitImplBase.GetVideoEffectInterface");
    return KitCallResult<vexortc::IVideoEffect*>();
  }
  vexortc::ICameraControl* GetCameraControl() override {
    log_->Add("VideoKitImplBase.GetCameraControl");
    return KitCallResult<vexortc::ICameraControl*>();
  }
  void SetVideoOrientation(vexortc::VideoOrientation orientation) override {
    log_->Add("VideoKitImplBase.SetVideoOrientation", orientation);
  }
  void RegisterVideoFrameObserver(
      vexortc::IVideoFrameObserver* observer) override {
    log_->Add("VideoKitImplBase.RegisterVideoFrameObserver", observer);
  }
  int RegisterLocalVideoProcessor(
      vexortc::IVideoProcessor* processor,
      vexortc::VideoPreprocessorConfig config) override {
    log_->Add("VideoKitImplBase.RegisterLocalVideoProcessor", processor,
              config);
    return KitCallResult<int>();
  }
  void RegisterMetadataObserver(vexortc::IMetadataObserver* observer) override {
    log_->Add("VideoKitImplBase.RegisterMetadataObserver", observer);
  }
  int SendSEIMessage(vexortc::StreamIndex stream_index,
                     const uint8_t* message,
                     int length,
                     int repeat_count) override {
    log_->Add("VideoKitImplBase.SendSEIMessage", stream_index, message, length,
              repeat_count);
    return KitCallResult<int>();
  }
  vexortc::IVideoDeviceManager* GetVideoDeviceManager() override {
    log_->Add("VideoKitImplBase.GetVideoDeviceManager");
    return KitCallResult<vexortc::IVideoDeviceManager*>();
  }
  bool RegisterLocalEncodedVideoFrameObserver(
      vexortc::ILocalEncodedVideoFrameObserver* observer) override {
    log_->Add("VideoKitImplBase.RegisterLocalEncodedVideoFrameObserver",
              observer);
    return KitCallResult<bool>();
  }
  bool RegisterRemoteEncodedVideoFrameObserver(
      vexortc::IRemoteEncodedVideoFrameObserver* observer) override {
    log_->Add("VideoKitImplBase.RegisterRemoteEncodedVideoFrameObserver",
              observer);
    return KitCallResult<bool>();
  }
  bool SetExternalVideoEncoderEventHandler(
      vexortc::IExternalVideoEncoderEventHandler* handler) override {
    log_->Add("VideoKitImplBase.SetExternalVideoEncoderEventHandler", handler);
    return KitCallResult<bool>();
  }
  bool PushExternalEncodedVideoFrame(
      vexortc::StreamIndex index,
      int video_index,
      vexortc::IEncodedVideoFrame* video_stream) override {
    log_->Add("VideoKitImplBase.PushExternalEncodedVideoFrame", index,
              video_index, video_stream);
    return KitCallResult<bool>();
  }
  void SetVideoDecoderConfig(vexortc::RemoteStreamKey key,
                             vexortc::VideoDecoderConfig config) override {
    log_->Add("VideoKitImplBase.SetVideoDecoderConfig", key, config);
  }
  int RequestRemoteVideoKeyFrame(
      const vexortc::RemoteStreamKey& stream_info) override {
    log_->Add("VideoKitImplBase.RequestRemoteVideoKeyFrame", stream_info);
    return KitCallResult<int>();
  }
  int SetPublicStreamVideoCanvas(const char* public_stream_id,
                                 const vexortc::VideoCanvas& canvas) override {
    log_->Add("VideoKitImplBase.SetPublicStreamVideoCanvas", public_stream_id,
              canvas);
    return KitCallResult<int>();
  }
  void SetPublicStreamVideoSink(
      const char* public_stream_id,
      vexortc::IVideoSink* video_sink,
      vexortc::IVideoSink::PixelFormat format) override {
    log_->Add("VideoKitImplBase.SetPublicStreamVideoSink", public_stream_id,
              video_sink, format);
  }
  int SetVideoWatermark(vexortc::StreamIndex stream_index,
                        const char* image_path,
                        vexortc::RTCWatermarkConfig config) override {
    log_->Add("VideoKitImplBase.SetVideoWatermark", stream_index, image_path,
              config);
    return KitCallResult<int>();
  }
  int ClearVideoWatermark(vexortc::StreamIndex stream_index) override {
    log_->Add("VideoKitImplBase.ClearVideoWatermark", stream_index);
    return KitCallResult<int>();
  }
  void SetRemoteVideoConfig(
      const char* user_id,
      const vexortc::RemoteVideoConfig& remote_video_config) override {
    log_->Add("VideoKitImplBase.SetRemoteVideoConfig", user_id,
              remote_video_config);
  }
  int SetVideoSourceHWDeviceContext(void* hw_context) override {
    log_->Add("VideoKitImplBase.SetVideoSourceHWDeviceContext", hw_context);
    return KitCallResult<int>();
  }
  int PushExternalEncodedVideoFrameOfMain(
      vexortc::IEncodedVideoFrame* frame) override {
    log_->Add("VideoKitImplBase.PushExternalEncodedVideoFrameOfMain", frame);
    return KitCallResult<int>();
  }

 private:
  KitCallLog* log_;
};

class RecordingEngineKit : public EngineKitImplBase {
 public:
  RecordingEngineKit(const EngineContextRef& engine, KitCallLog* log)
      : EngineKitImplBase(engine, "app"), log_(log) {}
  int SetPublishFallbackOption(vexortc::PublishFallbackOption option) override {
    log_->Add("EngineKitImplBase.SetPublishFallbackOption", option);
    return KitCallResult<int>();
  }
  int SetSubscribeFallbackOption(
      vexortc::SubscribeFallbackOption option) override {
    log_->Add("EngineKitImplBase.SetSubscribeFallbackOption", option);
    return KitCallResult<int>();
  }
  void SetEncryptInfo(vexortc::EncryptType aes_type,
                      const char* key,
                      int key_size) override {
    log_->Add("EngineKitImplBase.SetEncryptInfo", aes_type, key, key_size);
  }
  void SetCustomizeEncryptHandler(vexortc::IEncryptHandler* handler) override {
    log_->Add("EngineKitImplBase.SetCustomizeEncryptHandler", handler);
  }
  void EnableAutoPublish(bool enable) override {
    log_->Add("EngineKitImplBase.EnableAutoPublish", enable);
  }
  int StartFileRecording(vexortc::StreamIndex type,
                         vexortc::RecordingConfig config,
                         vexortc::RecordingType recording_type) override {
    log_->Add("EngineKitImplBase.StartFileRecording", type, config,
              recording_type);
    return KitCallResult<int>();
  }
  void StopFileRecording(vexortc::StreamIndex type) override {
    log_->Add("EngineKitImplBase.StopFileRecording", type);
  }
  void SetRuntimeParameters(const char* json_string) override {
    log_->Add("EngineKitImplBase.SetRuntimeParameters", json_string);
  }
  int FeedBack(vexortc::ProblemFeedbackOption* type,
               int count,
               const char* problem_desc) override {
    log_->Add("EngineKitImplBase.FeedBack", type, count, problem_desc);
    return KitCallResult<int>();
  }
  vexortc::NetworkDetectionStartReturn StartNetworkDetection(
      bool is_test_uplink,
      int expected_uplink_bitrate,
      bool is_test_downlink,
      int expected_downlink_bitrate) override {
    log_->Add("EngineKitImplBase.StartNetworkDetection", is_test_uplink,
              expected_uplink_bitrate, is_test_downlink,
              expected_downlink_bitrate);
    return KitCallResult<vexortc::NetworkDetectionStartReturn>();
  }
  void StopNetworkDetection() override {
    log_->Add("EngineKitImplBase.StopNetworkDetection");
  }
  void SetExtensionConfig(const char* group_id) override {
    log_->Add("EngineKitImplBase.SetExtensionConfig", group_id);
  }
  void SendScreenCaptureExtensionMessage(const char* message,
                                         size_t size) override {
    log_->Add("EngineKitImplBase.SendScreenCaptureExtensionMessage", message,
              size);
  }
  void StartScreenCaptureOfBundle(vexortc::ScreenMediaType type,
                                  const char* bundle_id) override {
    log_->Add("EngineKitImplBase.StartScreenCaptureOfBundle", type, bundle_id);
  }
  void StartScreenCapture(vexortc::ScreenMediaType type,
                          void* context) override {
    log_->Add("EngineKitImplBase.StartScreenCapture", type, context);
  }
  void UpdateScreenCapture(vexortc::ScreenMediaType type) override {
    log_->Add("EngineKitImplBase.UpdateScreenCapture", type);
  }
  int StartPlayPublicStream(const char* public_stream_id) override {
    log_->Add("EngineKitImplBase.StartPlayPublicStream", public_stream_id);
    return KitCallResult<int>();
  }
  int StopPlayPublicStream(const char* public_stream_id) override {
    log_->Add("EngineKitImplBase.StopPlayPublicStream", public_stream_id);
    return KitCallResult<int>();
  }
  int StartLiveTranscoding(const char* task_id,
                           vexortc::ITranscoderParam* param,
                           vexortc::ITranscoderObserver* observer) override {
    log_->Add("EngineKitImplBase.StartLiveTranscoding", task_id, param,
              observer);
    return KitCallResult<int>();
  }
  int StopLiveTranscoding(const char* task_id) override {
    log_->Add("EngineKitImplBase.StopLiveTranscoding", task_id);
    return KitCallResult<int>();
  }
  int UpdateLiveTranscoding(const char* task_id,
                            vexortc::ITranscoderParam* param) override {
    log_->Add("EngineKitImplBase.UpdateLiveTranscoding", task_id, param);
    return KitCallResult<int>();
  }
  int StartPushPublicStream(const char* public_stream_id,
                            vexortc::IPublicStreamParam* param) override {
    log_->Add("EngineKitImplBase.StartPushPublicStream", public_stream_id,
              param);
    return KitCallResult<int>();
  }
  int StopPushPublicStream(const char* public_stream_id) override {
    log_->Add("EngineKitImplBase.StopPushPublicStream", public_stream_id);
    return KitCallResult<int>();
  }
  int UpdatePublicStreamParam(const char* public_stream_id,
                              vexortc::IPublicStreamParam* param) override {
    log_->Add("EngineKitImplBase.UpdatePublicStreamParam", public_stream_id,
              param);
    return KitCallResult<int>();
  }
  int SetBusinessId(const char* business_id) override {
    log_->Add("EngineKitImplBase.SetBusinessId", business_id);
    return KitCallResult<int>();
  }
  std::string GetBusinessId() override {
    log_->Add("EngineKitImplBase.GetBusinessId");
    return KitCallResult<std::string>();
  }
  int SetRemoteUserPriority(const char* room_id,
                            const char* user_id,
                            vexortc::RemoteUserPriority priority) override {
    log_->Add("EngineKitImplBase.SetRemoteUserPriority", room_id, user_id,
              priority);
    return KitCallResult<int>();
  }
  void SetNetworkType(int network_type, const char* extra_info) override {
    log_->Add("EngineKitImplBase.SetNetworkType", network_type, extra_info);
  }
  int SetRemoteAudioPlaybackVolume(const char* room_id,
                                   const char* user_id,
                                   int volume) override {
    log_->Add("EngineKitImplBase.SetRemoteAudioPlaybackVolume", room_id,
              user_id, volume);
    return KitCallResult<int>();
  }
  void StartCloudProxy(const vexortc::CloudProxyConfiguration& proxies,
                       bool enable) override {
    log_->Add("EngineKitImplBase.StartCloudProxy", proxies, enable);
  }
  int SetupEngineMediaIo(const void* media_io) override {
    log_->Add("EngineKitImplBase.SetupEngineMediaIo", media_io);
    return KitCallResult<int>();
  }
  int StartPushStream(int stream_type, const char* settings) override {
    log_->Add("EngineKitImplBase.StartPushStream", stream_type, settings);
    return KitCallResult<int>();
  }

 private:
  KitCallLog* log_;
};

class RecordingRtmKit : public RtmKitImplBase {
 public:
  RecordingRtmKit(const EngineContextRef& engine, KitCallLog* log)
      : RtmKitImplBase(engine), log_(log) {}
  int64_t Login(const char* token, const char* uid) override {
    log_->Add("RtmKitImplBase.Login", token, uid);
    return KitCallResult<int64_t>();
  }
  void Logout() override { log_->Add("RtmKitImplBase.Logout"); }
  void UpdateLoginToken(const char* token) override {
    log_->Add("RtmKitImplBase.UpdateLoginToken", token);
  }
  void SetServerParams(const char* signature, const char* url) override {
    log_->Add("RtmKitImplBase.SetServerParams", signature, url);
  }
  void GetPeerOnlineStatus(const char* peer_user_id) override {
    log_->Add("RtmKitImplBase.GetPeerOnlineStatus", peer_user_id);
  }
  int64_t SendUserMessageOutsideRoom(const char* uid,
                                     const char* message,
                                     vexortc::MessageConfig config) override {
    log_->Add("RtmKitImplBase.SendUserMessageOutsideRoom", uid, message,
              config);
    return KitCallResult<int64_t>();
  }
  int64_t SendUserBinaryMessageOutsideRoom(
      const char* uid,
      int length,
      const uint8_t* message,
      vexortc::MessageConfig config) override {
    log_->Add("RtmKitImplBase.SendUserBinaryMessageOutsideRoom", uid, length,
              message, config);
    return KitCallResult<int64_t>();
  }
  int64_t SendServerMessage(const char* message) override {
    log_->Add("RtmKitImplBase.SendServerMessage", message);
    return KitCallResult<int64_t>();
  }
  int64_t SendServerBinaryMessage(int length, const uint8_t* message) override {
    log_->Add("RtmKitImplBase.SendServerBinaryMessage", length, message);
    return KitCallResult<int64_t>();
  }

 private:
  KitCallLog* log_;
};

}  // namespace test
}  // namespace vexo

#endif  // TESTS_ENGINE_KIT_RECORDING_KITS_H_
