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

using namespace vexortc;  // NOLINT: the kits speak the public API's types.

class AudioKitImplBase {
 public:
  explicit AudioKitImplBase(const EngineContextRef& engine);

  void SetRecordingVolume(int volume);
  void SetCaptureVolume(StreamIndex index, int volume);
  void SetPlaybackVolume(int volume);
  void SetEarMonitorMode(EarMonitorMode mode);
  void SetEarMonitorVolume(int volume);
  int StartMixScreenAudioToMainStream();
  int StopMixScreenAudioToMainStream();
  int SetScreenAudioVolumeBeforeMixing(int volume);
  void StartAudioCapture();
  void StopAudioCapture();
  void SetAudioScenario(AudioScenarioType scenario);
  void SetVoiceChangerType(VoiceChangerType voice_changer);
  void SetVoiceReverbType(VoiceReverbType voice_reverb);
  void SetAudioProfile(AudioProfileType audio_profile);
  void EnableExternalAudioDevice(const AudioFormat& recording_format,
                                 const AudioFormat& playback_format);
  void DisableExternalAudioDevice();
  bool PushExternalAudioDeviceRecordData(const int16_t* data,
                                         int samples_per_channel);
  bool PullExternalAudioDevicePlaybackData(int16_t* data,
                                           int samples_per_channel);
  int SetAudioSourceType(AudioSourceType type);
  int SetAudioRenderType(AudioRenderType type);
  int PushExternalAudioFrame(IAudioFrame* audio_frame);
  int PullExternalAudioFrame(IAudioFrame* audio_frame);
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
  int SetAudioPlaybackDevice(AudioPlaybackDevice device);
  int SetAudioRoute(AudioRoute route);
  int SetDefaultAudioRoute(AudioRoute route);
  AudioRoute GetAudioRoute();
  void EnableAudioFrameCallback(AudioFrameCallbackMethod method,
                                AudioFormat format);
  void DisableAudioFrameCallback(AudioFrameCallbackMethod method);
  bool RegisterAudioFrameObserver(IAudioFrameObserver* observer);
  int RegisterLocalAudioProcessor(IAudioProcessor* processor,
                                  AudioFormat audio_format);
  void RegisterAudioProcessor(IAudioFrameProcessor* processor);
  int EnableAudioProcessor(AudioProcessorMethod method, AudioFormat format);
  int DisableAudioProcessor(AudioProcessorMethod method);
  IAudioDeviceManager* GetAudioDeviceManager();
  void RegisterRemoteAudioFrameObserver(IRemoteAudioFrameObserver* observer);
  int EnableExternalSoundCard(bool enable);
  int StartASR(const RTCASRConfig& asr_config,
               IRTCASREngineEventHandler* handler);
  int StopASR();
  IAudioMixingManager* GetAudioMixingManager();
  void SetScreenAudioSourceType(AudioSourceType source_type);
  void SetScreenAudioStreamIndex(StreamIndex index);
  void StartScreenAudioCapture();
  void StartScreenAudioCaptureOfDevice(const char device_id[512]);
  void StopScreenAudioCapture();
  int PushScreenAudioFrame(IAudioFrame* frame);
  void EnableAudioPropertiesReport(const AudioPropertiesConfig& config);
  void EnableVocalInstrumentBalance(bool enable);
  void EnablePlaybackDucking(bool enable);
  int SendStreamSyncInfo(const uint8_t* data,
                         int32_t length,
                         const StreamSycnInfoConfig& info);
  void SetLocalVoicePitch(int pitch);
  void MuteAudioPlayback(MuteState mute_state);

  // Encoded audio of the engine members behind the C exports.
  bool RegisterRemoteEncodedAudioFrameObserver(
      vexortc::IRemoteEncodedAudioFrameObserver* observer);
  bool RegisterLocalEncodedAudioFrameObserver(
      vexortc::ILocalEncodedAudioFrameObserver* observer);
  int PushExternalEncodedAudioFrame(vexortc::IEncodedAudioFrame* frame);

 private:
  EngineContextRef engine_;
};

}  // namespace vexo

#endif  // ENGINE_KIT_AUDIO_KIT_IMPL_BASE_H_
