// The audio kit: the engine facades forward their audio operations here.
// Operations that nothing implements yet answer "not available" (-1, false
// or null) without side effects.
#ifndef ENGINE_KIT_AUDIO_KIT_IMPL_BASE_H_
#define ENGINE_KIT_AUDIO_KIT_IMPL_BASE_H_

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"
#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_encoded_frame.h"
#include "vexortc/vexo_rtc_engine.h"

namespace vexo {

class AudioKitImplBase {
 public:
  explicit AudioKitImplBase(const EngineContextRef& engine);

  void SetRecordingVolume(int volume);
  void SetCaptureVolume(vexortc::StreamIndex index, int volume);
  void SetPlaybackVolume(int volume);
  void SetEarMonitorMode(vexortc::EarMonitorMode mode);
  void SetEarMonitorVolume(int volume);
  int StartMixScreenAudioToMainStream();
  int StopMixScreenAudioToMainStream();
  int SetScreenAudioVolumeBeforeMixing(int volume);
  void StartAudioCapture();
  void StopAudioCapture();
  void SetAudioScenario(vexortc::AudioScenarioType scenario);
  void SetVoiceChangerType(vexortc::VoiceChangerType voice_changer);
  void SetVoiceReverbType(vexortc::VoiceReverbType voice_reverb);
  void SetAudioProfile(vexortc::AudioProfileType audio_profile);
  void EnableExternalAudioDevice(const vexortc::AudioFormat& recording_format,
                                 const vexortc::AudioFormat& playback_format);
  void DisableExternalAudioDevice();
  bool PushExternalAudioDeviceRecordData(const int16_t* data,
                                         int samples_per_channel);
  bool PullExternalAudioDevicePlaybackData(int16_t* data,
                                           int samples_per_channel);
  int SetAudioSourceType(vexortc::AudioSourceType type);
  int SetAudioRenderType(vexortc::AudioRenderType type);
  int PushExternalAudioFrame(vexortc::IAudioFrame* audio_frame);
  int PullExternalAudioFrame(vexortc::IAudioFrame* audio_frame);
  void StartAudioMixing(const char* file_path,
                        bool loopback,
                        bool replace,
                        int cycle);
  void StopAudioMixing();
  void PauseAudioMixing();
  void ResumeAudioMixing();
  void AdjustAudioMixingVolume(int volume);
  void AdjustAudioMixingPlayoutVolume(int volume);
  void AdjustAudioMixingPublishVolume(int volume);
  int GetAudioMixingDuration();
  int GetAudioMixingCurrentPosition();
  void SetAudioMixingPosition(int position);
  int GetEffectVolume(int sound_id);
  void SetVolumeOfEffect(int sound_id, int volume);
  void PlayEffect(int sound_id,
                  const char* file_path,
                  bool loopback,
                  int cycle,
                  int volume);
  void PreloadEffect(int sound_id, const char* file_path);
  void UnloadEffect(int sound_id);
  void StopEffect(int sound_id);
  void PauseEffect(int sound_id);
  void ResumeEffect(int sound_id);
  void SetEffectsVolume(int volume);
  void StopAllEffects();
  void PauseAllEffects();
  void ResumeAllEffects();
  void UnloadAllEffects();
  void SetAudioPlayoutMixStream(bool enable, int sample_rate, int channel_num);
  int GetAudioMixingStreamCachedFrameNum();
  void PushAudioMixingStreamData(void* data, int frame_num);
  int PassAudioManagerRequest(int request,
                              int arg1,
                              int arg2,
                              void* arg3,
                              void* arg4);
  int SetAudioPlaybackDevice(vexortc::AudioPlaybackDevice device);
  int SetAudioRoute(vexortc::AudioRoute route);
  int SetDefaultAudioRoute(vexortc::AudioRoute route);
  vexortc::AudioRoute GetAudioRoute();
  void EnableAudioFrameCallback(vexortc::AudioFrameCallbackMethod method,
                                vexortc::AudioFormat format);
  void DisableAudioFrameCallback(vexortc::AudioFrameCallbackMethod method);
  bool RegisterAudioFrameObserver(vexortc::IAudioFrameObserver* observer);
  int RegisterLocalAudioProcessor(vexortc::IAudioProcessor* processor,
                                  vexortc::AudioFormat audio_format);
  void RegisterAudioProcessor(vexortc::IAudioFrameProcessor* processor);
  int EnableAudioProcessor(vexortc::AudioProcessorMethod method,
                           vexortc::AudioFormat format);
  int DisableAudioProcessor(vexortc::AudioProcessorMethod method);
  vexortc::IAudioDeviceManager* GetAudioDeviceManager();
  void RegisterRemoteAudioFrameObserver(
      vexortc::IRemoteAudioFrameObserver* observer);
  int EnableExternalSoundCard(bool enable);
  int StartASR(const vexortc::RTCASRConfig& asr_config,
               vexortc::IRTCASREngineEventHandler* handler);
  int StopASR();
  vexortc::IAudioMixingManager* GetAudioMixingManager();
  void SetScreenAudioSourceType(vexortc::AudioSourceType source_type);
  void SetScreenAudioStreamIndex(vexortc::StreamIndex index);
  void StartScreenAudioCapture();
  void StartScreenAudioCaptureOfDevice(const char device_id[512]);
  void StopScreenAudioCapture();
  int PushScreenAudioFrame(vexortc::IAudioFrame* frame);
  void EnableAudioPropertiesReport(
      const vexortc::AudioPropertiesConfig& config);
  void EnableVocalInstrumentBalance(bool enable);
  void EnablePlaybackDucking(bool enable);
  int SendStreamSyncInfo(const uint8_t* data,
                         int32_t length,
                         const vexortc::StreamSycnInfoConfig& info);
  void SetLocalVoicePitch(int pitch);
  void MuteAudioPlayback(vexortc::MuteState mute_state);

  // Encoded audio of the engine members behind the C exports.
  bool RegisterRemoteEncodedAudioFrameObserver(
      vexortc::IRemoteEncodedAudioFrameObserver* observer);
  bool RegisterLocalEncodedAudioFrameObserver(
      vexortc::ILocalEncodedAudioFrameObserver* observer);
  int PushExternalEncodedAudioFrame(vexortc::IEncodedAudioFrame* frame);

  // Reached by the DAREvuro facade.
  void ForwardToScreenStream(const void* data,
                             int samples_per_channel,
                             int reserved,
                             int channels,
                             int sample_rate);

 private:
  EngineContextRef engine_;
};

}  // namespace vexo

#endif  // ENGINE_KIT_AUDIO_KIT_IMPL_BASE_H_
