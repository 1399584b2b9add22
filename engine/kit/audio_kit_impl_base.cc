#include "engine/kit/audio_kit_impl_base.h"

#include "base/engine/not_available.h"

namespace vexo {

AudioKitImplBase::AudioKitImplBase(const EngineContextRef& engine)
    : engine_(engine) {}

void AudioKitImplBase::SetRecordingVolume(int volume) {
  (void)volume;
}

void AudioKitImplBase::SetCaptureVolume(vexortc::StreamIndex index,
                                        int volume) {
  (void)index, (void)volume;
}

void AudioKitImplBase::SetPlaybackVolume(int volume) {
  (void)volume;
}

void AudioKitImplBase::SetEarMonitorMode(vexortc::EarMonitorMode mode) {
  (void)mode;
}

void AudioKitImplBase::SetEarMonitorVolume(int volume) {
  (void)volume;
}

int AudioKitImplBase::StartMixScreenAudioToMainStream() {
  return -1;
}

int AudioKitImplBase::StopMixScreenAudioToMainStream() {
  return -1;
}

int AudioKitImplBase::SetScreenAudioVolumeBeforeMixing(int volume) {
  (void)volume;
  return -1;
}

void AudioKitImplBase::StartAudioCapture() {}

void AudioKitImplBase::StopAudioCapture() {}

void AudioKitImplBase::SetAudioScenario(vexortc::AudioScenarioType scenario) {
  (void)scenario;
}

void AudioKitImplBase::SetVoiceChangerType(
    vexortc::VoiceChangerType voice_changer) {
  (void)voice_changer;
}

void AudioKitImplBase::SetVoiceReverbType(
    vexortc::VoiceReverbType voice_reverb) {
  (void)voice_reverb;
}

void AudioKitImplBase::SetAudioProfile(
    vexortc::AudioProfileType audio_profile) {
  (void)audio_profile;
}

void AudioKitImplBase::EnableExternalAudioDevice(
    const vexortc::AudioFormat& recording_format,
    const vexortc::AudioFormat& playback_format) {
  (void)recording_format, (void)playback_format;
}

void AudioKitImplBase::DisableExternalAudioDevice() {}

bool AudioKitImplBase::PushExternalAudioDeviceRecordData(
    const int16_t* data,
    int samples_per_channel) {
  (void)data, (void)samples_per_channel;
  return false;
}

bool AudioKitImplBase::PullExternalAudioDevicePlaybackData(
    int16_t* data,
    int samples_per_channel) {
  (void)data, (void)samples_per_channel;
  return false;
}

int AudioKitImplBase::SetAudioSourceType(vexortc::AudioSourceType type) {
  (void)type;
  return -1;
}

int AudioKitImplBase::SetAudioRenderType(vexortc::AudioRenderType type) {
  (void)type;
  return -1;
}

int AudioKitImplBase::PushExternalAudioFrame(
    vexortc::IAudioFrame* audio_frame) {
  (void)audio_frame;
  return -1;
}

int AudioKitImplBase::PullExternalAudioFrame(
    vexortc::IAudioFrame* audio_frame) {
  (void)audio_frame;
  return -1;
}

void AudioKitImplBase::StartAudioMixing(const char* file_path,
                                        bool loopback,
                                        bool replace,
                                        int cycle) {
  (void)file_path, (void)loopback, (void)replace, (void)cycle;
}

void AudioKitImplBase::StopAudioMixing() {}

void AudioKitImplBase::PauseAudioMixing() {}

void AudioKitImplBase::ResumeAudioMixing() {}

void AudioKitImplBase::AdjustAudioMixingVolume(int volume) {
  (void)volume;
}

void AudioKitImplBase::AdjustAudioMixingPlayoutVolume(int volume) {
  (void)volume;
}

void AudioKitImplBase::AdjustAudioMixingPublishVolume(int volume) {
  (void)volume;
}

int AudioKitImplBase::GetAudioMixingDuration() {
  return -1;
}

int AudioKitImplBase::GetAudioMixingCurrentPosition() {
  return -1;
}

void AudioKitImplBase::SetAudioMixingPosition(int position) {
  (void)position;
}

int AudioKitImplBase::GetEffectVolume(int sound_id) {
  (void)sound_id;
  return -1;
}

void AudioKitImplBase::SetVolumeOfEffect(int sound_id, int volume) {
  (void)sound_id, (void)volume;
}

void AudioKitImplBase::PlayEffect(int sound_id,
                                  const char* file_path,
                                  bool loopback,
                                  int cycle,
                                  int volume) {
  (void)sound_id, (void)file_path, (void)loopback, (void)cycle, (void)volume;
}

void AudioKitImplBase::PreloadEffect(int sound_id, const char* file_path) {
  (void)sound_id, (void)file_path;
}

void AudioKitImplBase::UnloadEffect(int sound_id) {
  (void)sound_id;
}

void AudioKitImplBase::StopEffect(int sound_id) {
  (void)sound_id;
}

void AudioKitImplBase::PauseEffect(int sound_id) {
  (void)sound_id;
}

void AudioKitImplBase::ResumeEffect(int sound_id) {
  (void)sound_id;
}

void AudioKitImplBase::SetEffectsVolume(int volume) {
  (void)volume;
}

void AudioKitImplBase::StopAllEffects() {}

void AudioKitImplBase::PauseAllEffects() {}

void AudioKitImplBase::ResumeAllEffects() {}

void AudioKitImplBase::UnloadAllEffects() {}

void AudioKitImplBase::SetAudioPlayoutMixStream(bool enable,
                                                int sample_rate,
                                                int channel_num) {
  (void)enable, (void)sample_rate, (void)channel_num;
}

int AudioKitImplBase::GetAudioMixingStreamCachedFrameNum() {
  return -1;
}

void AudioKitImplBase::PushAudioMixingStreamData(void* data, int frame_num) {
  (void)data, (void)frame_num;
}

int AudioKitImplBase::PassAudioManagerRequest(int request,
                                              int arg1,
                                              int arg2,
                                              void* arg3,
                                              void* arg4) {
  (void)request, (void)arg1, (void)arg2, (void)arg3, (void)arg4;
  return -1;
}

int AudioKitImplBase::SetAudioPlaybackDevice(
    vexortc::AudioPlaybackDevice device) {
  (void)device;
  return -1;
}

int AudioKitImplBase::SetAudioRoute(vexortc::AudioRoute route) {
  (void)route;
  return -1;
}

int AudioKitImplBase::SetDefaultAudioRoute(vexortc::AudioRoute route) {
  (void)route;
  return -1;
}

vexortc::AudioRoute AudioKitImplBase::GetAudioRoute() {
  return vexortc::kAudioRouteDefault;
}

void AudioKitImplBase::EnableAudioFrameCallback(
    vexortc::AudioFrameCallbackMethod method,
    vexortc::AudioFormat format) {
  (void)method, (void)format;
}

void AudioKitImplBase::DisableAudioFrameCallback(
    vexortc::AudioFrameCallbackMethod method) {
  (void)method;
}

bool AudioKitImplBase::RegisterAudioFrameObserver(
    vexortc::IAudioFrameObserver* observer) {
  (void)observer;
  return false;
}

int AudioKitImplBase::RegisterLocalAudioProcessor(
    vexortc::IAudioProcessor* processor,
    vexortc::AudioFormat audio_format) {
  (void)processor, (void)audio_format;
  return -1;
}

void AudioKitImplBase::RegisterAudioProcessor(
    vexortc::IAudioFrameProcessor* processor) {
  (void)processor;
}

int AudioKitImplBase::EnableAudioProcessor(vexortc::AudioProcessorMethod method,
                                           vexortc::AudioFormat format) {
  (void)method, (void)format;
  return -1;
}

int AudioKitImplBase::DisableAudioProcessor(
    vexortc::AudioProcessorMethod method) {
  (void)method;
  return -1;
}

vexortc::IAudioDeviceManager* AudioKitImplBase::GetAudioDeviceManager() {
  return nullptr;
}

void AudioKitImplBase::RegisterRemoteAudioFrameObserver(
    vexortc::IRemoteAudioFrameObserver* observer) {
  (void)observer;
}

int AudioKitImplBase::EnableExternalSoundCard(bool enable) {
  (void)enable;
  return -1;
}

int AudioKitImplBase::StartASR(const vexortc::RTCASRConfig& asr_config,
                               vexortc::IRTCASREngineEventHandler* handler) {
  (void)asr_config, (void)handler;
  return -1;
}

int AudioKitImplBase::StopASR() {
  return -1;
}

vexortc::IAudioMixingManager* AudioKitImplBase::GetAudioMixingManager() {
  return nullptr;
}

void AudioKitImplBase::SetScreenAudioSourceType(
    vexortc::AudioSourceType source_type) {
  (void)source_type;
}

void AudioKitImplBase::SetScreenAudioStreamIndex(vexortc::StreamIndex index) {
  (void)index;
}

void AudioKitImplBase::StartScreenAudioCapture() {}

void AudioKitImplBase::StartScreenAudioCaptureOfDevice(
    const char device_id[512]) {
  (void)device_id;
}

void AudioKitImplBase::StopScreenAudioCapture() {}

int AudioKitImplBase::PushScreenAudioFrame(vexortc::IAudioFrame* frame) {
  (void)frame;
  return -1;
}

void AudioKitImplBase::EnableAudioPropertiesReport(
    const vexortc::AudioPropertiesConfig& config) {
  (void)config;
}

void AudioKitImplBase::EnableVocalInstrumentBalance(bool enable) {
  (void)enable;
}

void AudioKitImplBase::EnablePlaybackDucking(bool enable) {
  (void)enable;
}

int AudioKitImplBase::SendStreamSyncInfo(
    const uint8_t* data,
    int32_t length,
    const vexortc::StreamSycnInfoConfig& info) {
  (void)data, (void)length, (void)info;
  return -1;
}

void AudioKitImplBase::SetLocalVoicePitch(int pitch) {
  (void)pitch;
}

void AudioKitImplBase::MuteAudioPlayback(vexortc::MuteState mute_state) {
  (void)mute_state;
}

bool AudioKitImplBase::RegisterRemoteEncodedAudioFrameObserver(
    vexortc::IRemoteEncodedAudioFrameObserver* observer) {
  (void)observer;
  return false;
}

bool AudioKitImplBase::RegisterLocalEncodedAudioFrameObserver(
    vexortc::ILocalEncodedAudioFrameObserver* observer) {
  (void)observer;
  return false;
}

int AudioKitImplBase::PushExternalEncodedAudioFrame(
    vexortc::IEncodedAudioFrame* frame) {
  (void)frame;
  return -1;
}

void AudioKitImplBase::ForwardToScreenStream(const void* data,
                                             int samples_per_channel,
                                             int reserved,
                                             int channels,
                                             int sample_rate) {
  (void)data, (void)samples_per_channel, (void)reserved, (void)channels,
      (void)sample_rate;
  NotAvailableVoid("AudioKit", "ForwardToScreenStream");
}

}  // namespace vexo
