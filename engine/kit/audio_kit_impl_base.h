// The audio kit: the engine facades forward their audio operations here.
// Each operation records its API call, then posts its work to the worker
// queue under the kit's lifetime guard, runs it synchronously, or calls the
// audio manager or its effect player directly.
//
// Operations are virtual so that a recording kit can stand in for the
// facades' tests; the kit itself has no subclasses.
#ifndef ENGINE_KIT_AUDIO_KIT_IMPL_BASE_H_
#define ENGINE_KIT_AUDIO_KIT_IMPL_BASE_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "base/engine/lifetime_guard.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_encoded_frame.h"
#include "vexortc/vexo_rtc_engine.h"

namespace vexo {

namespace audio_kit_impl_base {
class RemoteEncodedAudioAdapter;
}  // namespace audio_kit_impl_base

class AsrEngine;
class AsrHandlerHolder;
class AudioEffectPlayer;
class FrameDataObserver;
class MediaControlConfiger;
class RoomManager;
class RtcAudioManager;

class AudioKitImplBase : public LifetimeGuard {
 public:
  explicit AudioKitImplBase(const EngineContextRef& engine);
  ~AudioKitImplBase() override;

  // Capture, playback and voice settings.
  virtual void SetRecordingVolume(int volume);
  virtual void SetPlaybackVolume(int volume);
  virtual void SetCaptureVolume(vexortc::StreamIndex index, int volume);
  virtual void StartAudioCapture();
  virtual void StopAudioCapture();
  virtual void SetAudioScenario(vexortc::AudioScenarioType scenario);
  virtual void SetAudioProfile(vexortc::AudioProfileType audio_profile);
  virtual void SetVoiceChangerType(vexortc::VoiceChangerType voice_changer);
  virtual void SetVoiceReverbType(vexortc::VoiceReverbType voice_reverb);
  virtual void SetLocalVoicePitch(int pitch);
  virtual void MuteAudioPlayback(vexortc::MuteState mute_state);
  virtual void EnableVocalInstrumentBalance(bool enable);
  virtual void EnablePlaybackDucking(bool enable);
  virtual void SetEarMonitorMode(vexortc::EarMonitorMode mode);
  virtual void SetEarMonitorVolume(int volume);
  virtual void EnableAudioPropertiesReport(
      const vexortc::AudioPropertiesConfig& config);
  virtual void SetRoomAudioProfile(int profile);
  virtual vexortc::IAudioDeviceManager* GetAudioDeviceManager();
  virtual vexortc::IAudioMixingManager* GetAudioMixingManager();
  // Five values handed to the audio manager unread.
  virtual int PassAudioManagerRequest(int request,
                                      int arg1,
                                      int arg2,
                                      void* arg3,
                                      void* arg4);

  // External audio device, and source and render types. The two families
  // exclude each other for the kit's life (warning -5013).
  virtual void EnableExternalAudioDevice(
      const vexortc::AudioFormat& recording_format,
      const vexortc::AudioFormat& playback_format);
  virtual void DisableExternalAudioDevice();
  virtual bool PushExternalAudioData(const int16_t* data,
                                     int samples_per_channel);
  virtual bool PullExternalAudioData(int16_t* data, int samples_per_channel);
  virtual int SetAudioSourceType(vexortc::AudioSourceType type);
  virtual int SetAudioRenderType(vexortc::AudioRenderType type);
  virtual bool PushExternalAudioFrame(vexortc::IAudioFrame* audio_frame);
  virtual bool PullExternalAudioFrame(vexortc::IAudioFrame* audio_frame);
  virtual bool PushExternalEncodedAudioFrame(
      vexortc::IEncodedAudioFrame* frame);

  // Mixing and sound effects (the effect player's results; -1 when the
  // player is gone).
  virtual int StartAudioMixing(const char* file_path,
                               bool loopback,
                               bool replace,
                               int cycle);
  virtual void StopAudioMixing();
  virtual int PauseAudioMixing();
  virtual int ResumeAudioMixing();
  virtual int AdjustAudioMixingVolume(int volume);
  virtual int AdjustAudioMixingPlayoutVolume(int volume);
  virtual int AdjustAudioMixingPublishVolume(int volume);
  virtual int GetAudioMixingDuration();
  virtual int GetAudioMixingCurrentPosition();
  virtual int SetAudioMixingPosition(int position);
  virtual int GetEffectVolume(int sound_id);
  virtual int SetVolumeOfEffect(int sound_id, int volume);
  virtual int PlayEffect(int sound_id,
                         const char* file_path,
                         bool loopback,
                         int cycle,
                         int volume);
  virtual int PreloadEffect(int sound_id, const char* file_path);
  virtual int UnloadEffect(int sound_id);
  virtual int StopEffect(int sound_id);
  virtual int PauseEffect(int sound_id);
  virtual int ResumeEffect(int sound_id);
  virtual void SetEffectsVolume(int volume);
  virtual void StopAllEffects();
  virtual void PauseAllEffects();
  virtual void ResumeAllEffects();
  virtual void UnloadAllEffects();
  virtual void SetAudioPlayoutMixStream(bool enable,
                                        int sample_rate,
                                        int channel_num);
  virtual int GetAudioPlayoutMixStreamLevel();
  // false when the effect player is gone or the ring buffer is short.
  virtual bool PushAudioPlayoutMixStream(const int16_t* data,
                                         int samples_per_channel);

  // Frame callbacks, processors and observers.
  virtual void EnableAudioFrameCallback(
      vexortc::AudioFrameCallbackMethod method,
      vexortc::AudioFormat format);
  virtual void DisableAudioFrameCallback(
      vexortc::AudioFrameCallbackMethod method);
  virtual bool RegisterAudioFrameObserver(
      vexortc::IAudioFrameObserver* observer);
  virtual int RegisterLocalAudioProcessor(vexortc::IAudioProcessor* processor,
                                          vexortc::AudioFormat audio_format);
  virtual void RegisterAudioProcessor(vexortc::IAudioFrameProcessor* processor);
  virtual int EnableAudioProcessor(vexortc::AudioProcessorMethod method,
                                   vexortc::AudioFormat format);
  virtual int DisableAudioProcessor(vexortc::AudioProcessorMethod method);
  virtual void RegisterRemoteAudioFrameObserver(
      vexortc::IRemoteAudioFrameObserver* observer);
  // false while the registration did not take effect.
  virtual bool RegisterRemoteEncodedAudioFrameObserver(
      vexortc::IRemoteEncodedAudioFrameObserver* observer);
  virtual bool RegisterLocalEncodedAudioFrameObserver(
      vexortc::ILocalEncodedAudioFrameObserver* observer);

  // Devices, routes and screen audio. The int results of posted operations
  // are 0 once posted, -1 when the worker queue is gone.
  virtual int SetAudioPlaybackDevice(vexortc::AudioPlaybackDevice device);
  virtual int SetAudioRoute(vexortc::AudioRoute route);
  virtual int SetDefaultAudioRoute(vexortc::AudioRoute route);
  // -1 when the audio manager, or the worker queue, is gone.
  virtual vexortc::AudioRoute GetAudioRoute();
  virtual int EnableExternalSoundCard(bool enable);
  virtual int StartMixScreenAudioToMainStream();
  virtual int StopMixScreenAudioToMainStream();
  virtual int SetScreenAudioVolumeBeforeMixing(int volume);
  virtual void SetScreenAudioSourceType(vexortc::AudioSourceType source_type);
  virtual void SetScreenAudioStreamIndex(vexortc::StreamIndex index);
  virtual void StartScreenAudioCapture();
  virtual void StartScreenAudioCapture(const char* device_id);
  virtual void StopScreenAudioCapture();
  virtual int PushScreenAudioFrame(vexortc::IAudioFrame* frame);
  // -1 when the audio manager, or the worker queue, is gone.
  virtual int SendStreamSyncInfo(const uint8_t* data,
                                 int32_t length,
                                 const vexortc::StreamSycnInfoConfig& info);
  virtual void ForwardToScreenStream(const int16_t* data,
                                     int samples_per_channel,
                                     int unused,
                                     int channels,
                                     int sample_rate);

  // Speech recognition: 0 when the handler was registered and the start or
  // stop posted, -1 without a recognition engine, the check's code (-3 to
  // -7, also sent to the handler's onError) for incomplete settings.
  virtual int StartASR(const vexortc::RTCASRConfig& asr_config,
                       vexortc::IRTCASREngineEventHandler* handler);
  virtual int StopASR();

 private:
  void Record(const char* api_name,
              const std::string& params,
              int32_t status = 0);
  // false when the worker queue is gone.
  template <typename F>
  bool PostToAudioManager(F work);
  void WarnAudioApiConflict();

  bool external_device_in_use_ = false;
  bool source_or_render_type_in_use_ = false;
  bool external_device_enabled_ = false;
  int playback_sample_rate_ = 0;
  int playback_channels_ = 1;
  int recording_sample_rate_ = 0;
  int recording_channels_ = 1;
  EngineContextRef engine_;
  std::weak_ptr<RtcAudioManager> audio_manager_;
  std::shared_ptr<MediaControlConfiger> media_control_;
  std::weak_ptr<AudioEffectPlayer> effect_player_;
  std::weak_ptr<AsrEngine> asr_engine_;
  std::weak_ptr<AsrHandlerHolder> asr_handler_holder_;
  std::weak_ptr<RoomManager> room_manager_;
  // The adapter the registry holds for the application's remote encoded
  // audio observer, and the registry it was given to.
  std::mutex remote_encoded_audio_mutex_;
  // Set once a refused encoded audio frame was logged; a taken frame clears
  // it, so that each run of refusals is logged once.
  std::atomic<bool> encoded_audio_refusal_logged_{false};
  std::unique_ptr<audio_kit_impl_base::RemoteEncodedAudioAdapter>
      remote_encoded_audio_;
  std::weak_ptr<FrameDataObserver> remote_encoded_audio_registry_;
};

}  // namespace vexo

#endif  // ENGINE_KIT_AUDIO_KIT_IMPL_BASE_H_
