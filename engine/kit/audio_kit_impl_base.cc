#include "engine/kit/audio_kit_impl_base.h"

#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/not_available.h"
#include "engine/audio/rtc_audio_manager.h"
#include "engine/audio_mixing/audio_effect_player.h"
#include "engine/bus/vexo_rtc_api_params.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/engine_service_components.h"
#include "engine/frames/media_holders.h"
#include "engine/frames/rtc_frame_data_observer.h"
#include "engine/kit/kit_operation.h"
#include "engine/media_manager/rtc_media_manager.h"
#include "room/manager/room_manager.h"
#include "stats/traces/callback_names.h"

#define AUDIO_KIT_LOG VEXO_ENGINE_LOG(kEngineLogInfo, "RtcApiCall")

namespace vexo {
namespace audio_kit_impl_base {

constexpr int kWarnAudioApiConflict = -5013;

std::string TextOrEmpty(const char* text) {
  return text ? std::string(text) : std::string();
}

bool Missing(const char* text) {
  return !text || !*text;
}

// The application's remote encoded audio observer, as the registry calls
// it: the registry also names the stream by its id, which the public
// observer does not take.
class RemoteEncodedAudioAdapter : public IAudioStreamObserver {
 public:
  explicit RemoteEncodedAudioAdapter(
      vexortc::IRemoteEncodedAudioFrameObserver* observer)
      : observer_(observer) {}
  void onRemoteEncodedAudioFrame(const std::string& stream_id,
                                 const vexortc::IEncodedAudioFrame& frame,
                                 const vexortc::RemoteStreamKey& key) override {
    (void)stream_id;
    observer_->onRemoteEncodedAudioFrame(key, frame);
  }

 private:
  vexortc::IRemoteEncodedAudioFrameObserver* const observer_;
};

}  // namespace audio_kit_impl_base

AudioKitImplBase::AudioKitImplBase(const EngineContextRef& engine)
    : engine_(engine) {
  if (std::shared_ptr<RtcMediaManager> media =
          GetMediaManagerComponent(engine_))
    audio_manager_ = media->GetAudioManager();
  room_manager_ = GetRoomManager(engine_);
  if (std::shared_ptr<RtcAudioManager> audio = audio_manager_.lock()) {
    effect_player_ = audio->GetAudioEffectPlayer();
    asr_engine_ = audio->GetAsrEngine();
    asr_handler_holder_ = audio->GetAsrHandlerHolder();
  }
  media_control_ = GetMediaControlConfigerComponent(engine_);
}

AudioKitImplBase::~AudioKitImplBase() {
  {
    // The registry outlives the kit: it must not keep the kit's adapter.
    std::lock_guard<std::mutex> lock(remote_encoded_audio_mutex_);
    if (remote_encoded_audio_) {
      if (std::shared_ptr<FrameDataObserver> registry =
              remote_encoded_audio_registry_.lock())
        registry->RegisterRemoteEncodedAudioFrameObserver(nullptr);
      remote_encoded_audio_.reset();
    }
  }
  if (std::shared_ptr<AsrHandlerHolder> holder = asr_handler_holder_.lock())
    holder->Set(nullptr);
  Invalidate();
}

void AudioKitImplBase::Record(const char* api_name,
                              const std::string& params,
                              int32_t status) {
  RecordKitApiCall(engine_, api_name, status, params);
}

template <typename F>
bool AudioKitImplBase::PostToAudioManager(F work) {
  return PostGuardedTask(
      engine_.GetWorkerQueue(), *this, VEXO_FROM_HERE,
      [audio_manager = audio_manager_, work = std::move(work)] {
        if (std::shared_ptr<RtcAudioManager> audio = audio_manager.lock())
          work(*audio);
      });
}

void AudioKitImplBase::WarnAudioApiConflict() {
  BusMessage warning(kBusEngineCallback, VEXO_FROM_HERE);
  warning.AddParam("callback_name", MakeCallbackNameParam(kOnWarning));
  warning.AddParam("warn",
                   MakeIntParam(audio_kit_impl_base::kWarnAudioApiConflict));
  warning.Post(engine_);
}

// Capture, playback and voice settings --------------------------------------

void AudioKitImplBase::SetRecordingVolume(int volume) {
  Record("SetRecordingVolume", FormatApiParamInt("volume", volume));
  PostToAudioManager(
      [volume](RtcAudioManager& audio) { audio.SetRecordingVolume(volume); });
}

void AudioKitImplBase::SetPlaybackVolume(int volume) {
  Record("SetPlaybackVolume", FormatApiParamInt("volume", volume));
  PostToAudioManager(
      [volume](RtcAudioManager& audio) { audio.SetPlaybackVolume(volume); });
}

void AudioKitImplBase::SetCaptureVolume(vexortc::StreamIndex index,
                                        int volume) {
  Record("SetCaptureVolume",
         FormatApiParams({{"volume", volume},
                          {"stream_index", StreamIndexToString(index)}}));
  int stream_index = index;
  PostToAudioManager([volume, stream_index](RtcAudioManager& audio) {
    audio.SetCaptureVolume(volume, stream_index);
  });
}

void AudioKitImplBase::StartAudioCapture() {
  Record("StartAudioCapture", "");
  PostToAudioManager([](RtcAudioManager& audio) { audio.StartAudioCapture(); });
  AUDIO_KIT_LOG << "StartAudioCapture";
}

void AudioKitImplBase::StopAudioCapture() {
  Record("StopAudioCapture", "");
  PostToAudioManager([](RtcAudioManager& audio) { audio.StopAudioCapture(); });
  AUDIO_KIT_LOG << "StopAudioCapture ";
}

void AudioKitImplBase::SetAudioScenario(vexortc::AudioScenarioType scenario) {
  int value = scenario;
  Record("SetAudioScenario", FormatApiParamInt("scenario", value));
  PostToAudioManager(
      [value](RtcAudioManager& audio) { audio.SetAudioScenario(value); });
}

void AudioKitImplBase::SetAudioProfile(
    vexortc::AudioProfileType audio_profile) {
  int value = audio_profile;
  Record("SetAudioProfile", FormatApiParamInt("profile", value));
  PostToAudioManager(
      [value](RtcAudioManager& audio) { audio.SetAudioProfile(value); });
}

void AudioKitImplBase::SetVoiceChangerType(
    vexortc::VoiceChangerType voice_changer) {
  int value = voice_changer;
  Record("SetVoiceChangerType", FormatApiParamInt("voice_changer", value));
  PostToAudioManager(
      [value](RtcAudioManager& audio) { audio.SetVoiceChangerType(value); });
}

void AudioKitImplBase::SetVoiceReverbType(
    vexortc::VoiceReverbType voice_reverb) {
  int value = voice_reverb;
  Record("SetVoiceReverbType", FormatApiParamInt("voice_reverb", value));
  PostToAudioManager(
      [value](RtcAudioManager& audio) { audio.SetVoiceReverbType(value); });
}

void AudioKitImplBase::SetLocalVoicePitch(int pitch) {
  Record("SetLocalVoicePitch", FormatApiParamInt("pitch", pitch));
  PostToAudioManager(
      [pitch](RtcAudioManager& audio) { audio.SetLocalVoicePitch(pitch); });
}

void AudioKitImplBase::MuteAudioPlayback(vexortc::MuteState mute_state) {
  int value = mute_state;
  Record("MuteAudioPlayback", FormatApiParamInt("mute_state", value));
  PostToAudioManager([value](RtcAudioManager& audio) {
    audio.SetAudioOption(kAudioOptionMutePlayback, value);
  });
}

void AudioKitImplBase::EnableVocalInstrumentBalance(bool enable) {
  Record("EnableVocalInstrumentBalance", FormatApiParams({{"enable", enable}}));
  PostToAudioManager([enable](RtcAudioManager& audio) {
    audio.EnableVocalInstrumentBalance(enable);
  });
}

void AudioKitImplBase::EnablePlaybackDucking(bool enable) {
  Record("EnablePlaybackDucking", FormatApiParams({{"enable", enable}}));
  PostToAudioManager([enable](RtcAudioManager& audio) {
    audio.EnablePlaybackDucking(enable);
  });
}

void AudioKitImplBase::SetEarMonitorMode(vexortc::EarMonitorMode mode) {
  int value = mode;
  Record("SetEarMonitorMode", FormatApiParamInt("mode", value));
  PostToAudioManager(
      [value](RtcAudioManager& audio) { audio.SetEarMonitorMode(value); });
}

void AudioKitImplBase::SetEarMonitorVolume(int volume) {
  Record("SetEarMonitorVolume", FormatApiParamInt("volume", volume));
  PostToAudioManager(
      [volume](RtcAudioManager& audio) { audio.SetEarMonitorVolume(volume); });
}

void AudioKitImplBase::EnableAudioPropertiesReport(
    const vexortc::AudioPropertiesConfig& config) {
  Record("EnableAudioPropertiesReport",
         FormatApiParamInt("interval", config.interval));
  if (media_control_)
    media_control_->SetAudioPropertiesReportEnabled(config.interval > 0);
  vexortc::AudioPropertiesConfig copy = config;
  PostToAudioManager([copy](RtcAudioManager& audio) {
    audio.EnableAudioPropertiesReport(&copy);
  });
}

void AudioKitImplBase::SetRoomAudioProfile(int profile) {
  if (std::shared_ptr<RtcAudioManager> audio = audio_manager_.lock())
    audio->SetRoomAudioProfile(profile);
}

vexortc::IAudioDeviceManager* AudioKitImplBase::GetAudioDeviceManager() {
  Record("GetAudioDeviceManager", "");
  std::shared_ptr<RtcAudioManager> audio = audio_manager_.lock();
  return audio ? audio->GetAudioDeviceManager() : nullptr;
}

vexortc::IAudioMixingManager* AudioKitImplBase::GetAudioMixingManager() {
  Record("GetAudioMixingManager", "");
  std::shared_ptr<RtcAudioManager> audio = audio_manager_.lock();
  return audio ? audio->GetAudioMixingManager() : nullptr;
}

int AudioKitImplBase::PassAudioManagerRequest(int request,
                                              int arg1,
                                              int arg2,
                                              void* arg3,
                                              void* arg4) {
  return InvokeKitSync(engine_.GetWorkerQueue(), VEXO_FROM_HERE, -1,
                       [this, request, arg1, arg2, arg3, arg4] {
                         std::shared_ptr<RtcAudioManager> audio =
                             audio_manager_.lock();
                         return audio ? audio->PassAudioManagerRequest(
                                            request, arg1, arg2, arg3, arg4)
                                      : -1;
                       });
}

// External audio device, and source and render types -----------------------

void AudioKitImplBase::EnableExternalAudioDevice(
    const vexortc::AudioFormat& recording_format,
    const vexortc::AudioFormat& playback_format) {
  Record("EnableExternalAudioDevice",
         ParamsToString_StrStr("recording_format",
                               AudioFormatToString(recording_format.sample_rate,
                                                   recording_format.channel),
                               "playback_format",
                               AudioFormatToString(playback_format.sample_rate,
                                                   playback_format.channel)));
  if (source_or_render_type_in_use_) {
    WarnAudioApiConflict();
    return;
  }
  external_device_in_use_ = true;
  external_device_enabled_ = true;
  recording_sample_rate_ = recording_format.sample_rate;
  recording_channels_ = recording_format.channel;
  playback_sample_rate_ = playback_format.sample_rate;
  playback_channels_ = playback_format.channel;
  PostToAudioManager([](RtcAudioManager& audio) {
    audio.SetAudioSourceType(false);
    audio.SetAudioRenderType(0);
  });
  AUDIO_KIT_LOG << "EnableExternalAudioDevice, enable: " << 1
                << ", record_sample_rate: " << recording_sample_rate_
                << ", record_channels: " << recording_channels_
                << ", playout_sample_rate: " << playback_sample_rate_
                << ", playout_channels: " << playback_channels_;
}

void AudioKitImplBase::DisableExternalAudioDevice() {
  Record("DisableExternalAudioDevice", "");
  if (source_or_render_type_in_use_) {
    WarnAudioApiConflict();
    return;
  }
  external_device_in_use_ = true;
  PostToAudioManager([](RtcAudioManager& audio) {
    audio.SetAudioSourceType(true);
    audio.SetAudioRenderType(1);
  });
  AUDIO_KIT_LOG << "DisableExternalAudioDevice";
}

bool AudioKitImplBase::PushExternalAudioData(const int16_t* data,
                                             int samples_per_channel) {
  if (source_or_render_type_in_use_)
    return false;
  external_device_in_use_ = true;
  std::shared_ptr<RtcAudioManager> audio = audio_manager_.lock();
  if (!audio || !data || samples_per_channel < 0 || recording_channels_ <= 0)
    return false;
  vexortc::AudioFrameBuilder builder;
  builder.sample_rate = recording_sample_rate_;
  builder.channel = recording_channels_;
  builder.timestamp_us = 0;
  builder.data = reinterpret_cast<uint8_t*>(const_cast<int16_t*>(data));
  builder.data_size = static_cast<int64_t>(samples_per_channel) *
                      recording_channels_ * sizeof(int16_t);
  builder.deep_copy = true;
  vexortc::IAudioFrame* frame = buildAudioFrame(&builder);
  if (!frame)
    return false;
  bool pushed = audio->PushExternalAudioFrame(frame);
  frame->release();
  return pushed;
}

bool AudioKitImplBase::PullExternalAudioData(int16_t* data,
                                             int samples_per_channel) {
  if (source_or_render_type_in_use_)
    return false;
  external_device_in_use_ = true;
  std::shared_ptr<RtcAudioManager> audio = audio_manager_.lock();
  if (!audio || !data || samples_per_channel < 0 || playback_channels_ <= 0)
    return false;
  vexortc::AudioFrameBuilder builder;
  builder.sample_rate = playback_sample_rate_;
  builder.channel = playback_channels_;
  builder.timestamp_us = 0;
  builder.data = reinterpret_cast<uint8_t*>(data);
  builder.data_size = static_cast<int64_t>(samples_per_channel) *
                      playback_channels_ * sizeof(int16_t);
  builder.deep_copy = false;
  vexortc::IAudioFrame* frame = buildAudioFrame(&builder);
  if (!frame)
    return false;
  bool pulled = audio->PullExternalAudioFrame(frame);
  frame->release();
  return pulled;
}

int AudioKitImplBase::SetAudioSourceType(vexortc::AudioSourceType type) {
  int value = type;
  Record("SetAudioSourceType",
         FormatApiParamCString("type", AudioSourceTypeToString(value).c_str()));
  AUDIO_KIT_LOG << "SetAudioSourceType, type: " << value;
  if (external_device_in_use_) {
    WarnAudioApiConflict();
    return -2;
  }
  source_or_render_type_in_use_ = true;
  return InvokeKitSync(
      engine_.GetWorkerQueue(), VEXO_FROM_HERE, -1, [this, value] {
        std::shared_ptr<RtcAudioManager> audio = audio_manager_.lock();
        return audio ? audio->SetAudioSourceType(value != 0) : -1;
      });
}

int AudioKitImplBase::SetAudioRenderType(vexortc::AudioRenderType type) {
  int value = type;
  Record("SetAudioRenderType", FormatApiParamInt("type", value));
  AUDIO_KIT_LOG << "SetAudioRenderType, type: " << value;
  if (external_device_in_use_) {
    WarnAudioApiConflict();
    return -2;
  }
  source_or_render_type_in_use_ = true;
  return InvokeKitSync(
      engine_.GetWorkerQueue(), VEXO_FROM_HERE, -1, [this, value] {
        std::shared_ptr<RtcAudioManager> audio = audio_manager_.lock();
        return audio ? audio->SetAudioRenderType(value) : -1;
      });
}

bool AudioKitImplBase::PushExternalAudioFrame(
    vexortc::IAudioFrame* audio_frame) {
  if (external_device_in_use_ && !external_device_enabled_)
    return false;
  source_or_render_type_in_use_ = true;
  std::shared_ptr<RtcAudioManager> audio = audio_manager_.lock();
  return audio ? audio->PushExternalAudioFrame(audio_frame) : false;
}

bool AudioKitImplBase::PullExternalAudioFrame(
    vexortc::IAudioFrame* audio_frame) {
  if (external_device_in_use_ && !external_device_enabled_)
    return false;
  source_or_render_type_in_use_ = true;
  std::shared_ptr<RtcAudioManager> audio = audio_manager_.lock();
  return audio ? audio->PullExternalAudioFrame(audio_frame) : false;
}

bool AudioKitImplBase::PushExternalEncodedAudioFrame(
    vexortc::IEncodedAudioFrame* frame) {
  std::shared_ptr<RtcMediaManager> media = GetMediaManagerComponent(engine_);
  if (!media)
    return false;
  std::shared_ptr<EncodedFramePusher> pusher =
      media->GetEncodedFramePusher().lock();
  const bool taken = pusher && pusher->PushEncodedAudioFrame(frame);
  if (taken) {
    encoded_audio_refusal_logged_ = false;
  } else if (!encoded_audio_refusal_logged_.exchange(true)) {
    // Pushed frames go out only where the engine does not encode: after
    // setupEngineMediaIo switched audio encoding off, in a published stream.
    VEXO_ENGINE_LOG(kEngineLogWarning, "RtcApiCall")
        << "PushExternalEncodedAudioFrame refused: no audio send stream "
           "takes encoded audio (audio encoding on, or nothing published)";
  }
  return taken;
}

// Mixing and sound effects ---------------------------------------------------

int AudioKitImplBase::StartAudioMixing(const char* file_path,
                                       bool loopback,
                                       bool replace,
                                       int cycle) {
  std::string path = audio_kit_impl_base::TextOrEmpty(file_path);
  Record("StartAudioMixing", FormatApiParams({{"file_path", path},
                                              {"loopback", loopback},
                                              {"replace", replace},
                                              {"cycle", cycle}}));
  AUDIO_KIT_LOG << "StartAudioMixing, filepath: " << path
                << ", loopback: " << loopback << ", raplace: " << replace
                << ", cycle: " << cycle;
  std::shared_ptr<AudioEffectPlayer> player = effect_player_.lock();
  return player ? player->startAudioMixing(path, loopback, replace, cycle) : -1;
}

void AudioKitImplBase::StopAudioMixing() {
  Record("StopAudioMixing", "");
  AUDIO_KIT_LOG << "StopAudioMixing";
  if (std::shared_ptr<AudioEffectPlayer> player = effect_player_.lock())
    player->stopAudioMixing();
}

int AudioKitImplBase::PauseAudioMixing() {
  Record("PauseAudioMixing", "");
  AUDIO_KIT_LOG << "PauseAudioMixing";
  std::shared_ptr<AudioEffectPlayer> player = effect_player_.lock();
  return player ? player->pauseAudioMixing() : -1;
}

int AudioKitImplBase::ResumeAudioMixing() {
  Record("ResumeAudioMixing", "");
  AUDIO_KIT_LOG << "ResumeAudioMixing";
  std::shared_ptr<AudioEffectPlayer> player = effect_player_.lock();
  return player ? player->resumeAudioMixing() : -1;
}

int AudioKitImplBase::AdjustAudioMixingVolume(int volume) {
  Record("AdjustAudioMixingVolume", FormatApiParamInt("volume", volume));
  AUDIO_KIT_LOG << "AdjustAudioMixingVolume, volume: " << volume;
  std::shared_ptr<AudioEffectPlayer> player = effect_player_.lock();
  return player ? player->adjustAudioMixingVolume(volume) : -1;
}

int AudioKitImplBase::AdjustAudioMixingPlayoutVolume(int volume) {
  Record("AdjustAudioMixingPlayoutVolume", FormatApiParamInt("volume", volume));
  AUDIO_KIT_LOG << "AdjustAudioMixingPlayoutVolume, volume: " << volume;
  std::shared_ptr<AudioEffectPlayer> player = effect_player_.lock();
  return player ? player->adjustAudioMixingPlayoutVolume(volume) : -1;
}

int AudioKitImplBase::AdjustAudioMixingPublishVolume(int volume) {
  Record("AdjustAudioMixingPublishVolume", FormatApiParamInt("volume", volume));
  AUDIO_KIT_LOG << "AdjustAudioMixingPublishVolume, volume: " << volume;
  std::shared_ptr<AudioEffectPlayer> player = effect_player_.lock();
  return player ? player->adjustAudioMixingPublishVolume(volume) : -1;
}

int AudioKitImplBase::GetAudioMixingDuration() {
  Record("GetAudioMixingDuration", "");
  AUDIO_KIT_LOG << "GetAudioMixingDuration";
  std::shared_ptr<AudioEffectPlayer> player = effect_player_.lock();
  return player ? player->getAudioMixingDuration() : -1;
}

int AudioKitImplBase::GetAudioMixingCurrentPosition() {
  Record("GetAudioMixingCurrentPosition", "");
  AUDIO_KIT_LOG << "GetAudioMixingCurrentPosition";
  std::shared_ptr<AudioEffectPlayer> player = effect_player_.lock();
  return player ? player->getAudioMixingCurrentPosition() : -1;
}

int AudioKitImplBase::SetAudioMixingPosition(int position) {
  Record("SetAudioMixingPosition", FormatApiParamInt("pos", position));
  AUDIO_KIT_LOG << "SetAudioMixingPosition, pos: " << position;
  std::shared_ptr<AudioEffectPlayer> player = effect_player_.lock();
  return player ? player->setAudioMixingPosition(position) : -1;
}

int AudioKitImplBase::GetEffectVolume(int sound_id) {
  Record("GetEffectVolume", FormatApiParamInt("soundId", sound_id));
  AUDIO_KIT_LOG << "GetEffectVolume, soundId: " << sound_id;
  std::shared_ptr<AudioEffectPlayer> player = effect_player_.lock();
  return player ? player->getEffectVolume(sound_id) : -1;
}

int AudioKitImplBase::SetVolumeOfEffect(int sound_id, int volume) {
  Record("SetVolumeOfEffect",
         FormatApiParams({{"soundId", sound_id}, {"volume", volume}}));
  AUDIO_KIT_LOG << "SetVolumeOfEffect, soundId: " << sound_id
                << ", volume: " << volume;
  std::shared_ptr<AudioEffectPlayer> player = effect_player_.lock();
  return player ? player->setVolumeOfEffect(sound_id, volume) : -1;
}

int AudioKitImplBase::PlayEffect(int sound_id,
                                 const char* file_path,
                                 bool loopback,
                                 int cycle,
                                 int volume) {
  std::string path = audio_kit_impl_base::TextOrEmpty(file_path);
  Record("PlayEffect", FormatApiParams({{"soundId", sound_id},
                                        {"file_path", path},
                                        {"loopback", loopback},
                                        {"cycle", cycle},
                                        {"volume", volume}}));
  AUDIO_KIT_LOG << "PlayEffect, soundId: " << sound_id
                << ", file_path: " << path << ", loopback: " << loopback
                << ", cycle: " << cycle << ", volume: " << volume;
  std::shared_ptr<AudioEffectPlayer> player = effect_player_.lock();
  return player ? player->playEffect(sound_id, path, loopback, cycle, volume)
                : -1;
}

int AudioKitImplBase::PreloadEffect(int sound_id, const char* file_path) {
  std::string path = audio_kit_impl_base::TextOrEmpty(file_path);
  Record("PreloadEffect",
         FormatApiParamIntAndString("soundId", sound_id, "file_path", path));
  AUDIO_KIT_LOG << "PreloadEffect, soundId: " << sound_id
                << ", file_path: " << path;
  std::shared_ptr<AudioEffectPlayer> player = effect_player_.lock();
  return player ? player->preloadEffect(sound_id, path) : -1;
}

int AudioKitImplBase::UnloadEffect(int sound_id) {
  Record("UnloadEffect", FormatApiParamInt("soundId", sound_id));
  AUDIO_KIT_LOG << "UnloadEffect, soundId: " << sound_id;
  std::shared_ptr<AudioEffectPlayer> player = effect_player_.lock();
  return player ? player->unloadEffect(sound_id) : -1;
}

int AudioKitImplBase::StopEffect(int sound_id) {
  Record("StopEffect", FormatApiParamInt("soundId", sound_id));
  AUDIO_KIT_LOG << "StopEffect, soundId: " << sound_id;
  std::shared_ptr<AudioEffectPlayer> player = effect_player_.lock();
  return player ? player->stopEffect(sound_id) : -1;
}

int AudioKitImplBase::PauseEffect(int sound_id) {
  Record("PauseEffect", FormatApiParamInt("soundId", sound_id));
  AUDIO_KIT_LOG << "PauseEffect, soundId: " << sound_id;
  std::shared_ptr<AudioEffectPlayer> player = effect_player_.lock();
  return player ? player->pauseEffect(sound_id) : -1;
}

int AudioKitImplBase::ResumeEffect(int sound_id) {
  Record("ResumeEffect", FormatApiParamInt("soundId", sound_id));
  AUDIO_KIT_LOG << "ResumeEffect, soundId: " << sound_id;
  std::shared_ptr<AudioEffectPlayer> player = effect_player_.lock();
  return player ? player->resumeEffect(sound_id) : -1;
}

void AudioKitImplBase::SetEffectsVolume(int volume) {
  Record("SetEffectsVolume", FormatApiParamInt("volume", volume));
  AUDIO_KIT_LOG << "SetEffectsVolume, volume: " << volume;
  if (std::shared_ptr<AudioEffectPlayer> player = effect_player_.lock())
    player->setEffectsVolume(volume);
}

void AudioKitImplBase::StopAllEffects() {
  Record("StopAllEffects", "");
  AUDIO_KIT_LOG << "StopAllEffects";
  if (std::shared_ptr<AudioEffectPlayer> player = effect_player_.lock())
    player->stopAllEffects();
}

void AudioKitImplBase::PauseAllEffects() {
  Record("PauseAllEffects", "");
  AUDIO_KIT_LOG << "PauseAllEffects";
  if (std::shared_ptr<AudioEffectPlayer> player = effect_player_.lock())
    player->pauseAllEffects();
}

void AudioKitImplBase::ResumeAllEffects() {
  Record("ResumeAllEffects", "");
  AUDIO_KIT_LOG << "ResumeAllEffects";
  if (std::shared_ptr<AudioEffectPlayer> player = effect_player_.lock())
    player->resumeAllEffects();
}

void AudioKitImplBase::UnloadAllEffects() {
  Record("UnloadAllEffects", "");
  AUDIO_KIT_LOG << "UnloadAllEffects";
  if (std::shared_ptr<AudioEffectPlayer> player = effect_player_.lock())
    player->unloadAllEffects();
}

void AudioKitImplBase::SetAudioPlayoutMixStream(bool enable,
                                                int sample_rate,
                                                int channel_num) {
  Record("SetAudioPlayoutMixStream",
         FormatApiParams({{"enable", enable},
                          {"sampleRate", sample_rate},
                          {"channelNum", channel_num}}));
  AUDIO_KIT_LOG << "SetAudioPlayoutMixStream, enable: " << enable
                << ", sampleRate: " << sample_rate
                << ", channelNum: " << channel_num;
  if (std::shared_ptr<AudioEffectPlayer> player = effect_player_.lock())
    player->setAudioPlayoutMixStream(enable, sample_rate, channel_num);
}

int AudioKitImplBase::GetAudioPlayoutMixStreamLevel() {
  std::shared_ptr<AudioEffectPlayer> player = effect_player_.lock();
  return player ? player->getAudioMixingStreamCachedFrameNum() : -1;
}

bool AudioKitImplBase::PushAudioPlayoutMixStream(const int16_t* data,
                                                 int samples_per_channel) {
  // Nothing was written when the player is gone: say so.
  std::shared_ptr<AudioEffectPlayer> player = effect_player_.lock();
  return player ? player->pushAudioMixingStreamData(data, samples_per_channel)
                : false;
}

// Frame callbacks, processors and observers ----------------------------------

void AudioKitImplBase::EnableAudioFrameCallback(
    vexortc::AudioFrameCallbackMethod method,
    vexortc::AudioFormat format) {
  int value = method;
  AUDIO_KIT_LOG << "EnableAudioFrameCallback, method: " << value
                << ", sample_rate: " << static_cast<int>(format.sample_rate)
                << ", channel:" << static_cast<int>(format.channel);
  Record("EnableAudioFrameCallback",
         FormatApiParams({{"method", value},
                          {"sample_rate", static_cast<int>(format.sample_rate)},
                          {"channels", static_cast<int>(format.channel)}}));
  PostToAudioManager([value, format](RtcAudioManager& audio) {
    audio.EnableAudioFrameCallback(value, format);
  });
}

void AudioKitImplBase::DisableAudioFrameCallback(
    vexortc::AudioFrameCallbackMethod method) {
  int value = method;
  AUDIO_KIT_LOG << "DisableAudioFrameCallback, method: " << value;
  Record("DisableAudioFrameCallback", FormatApiParamInt("method", value));
  PostToAudioManager([value](RtcAudioManager& audio) {
    audio.DisableAudioFrameCallback(value);
  });
}

bool AudioKitImplBase::RegisterAudioFrameObserver(
    vexortc::IAudioFrameObserver* observer) {
  AUDIO_KIT_LOG << "RegisterAudioFrameObserver, AudioFrameObserver: "
                << static_cast<const void*>(observer);
  Record("RegisterAudioFrameObserver",
         FormatApiParamString("AudioFrameObserver", KitPointerText(observer)));
  // Directly on the caller's thread, like the other registrations.
  std::shared_ptr<FrameDataObserver> registry = GetFrameDataObserverOf(engine_);
  if (!registry)
    return false;
  registry->RegisterAudioFrameObserver(observer);
  return true;
}

int AudioKitImplBase::RegisterLocalAudioProcessor(
    vexortc::IAudioProcessor* processor,
    vexortc::AudioFormat audio_format) {
  Record("RegisterLocalAudioProcessor",
         FormatApiParams(
             {{"AudioProcessor", KitPointerText(processor)},
              {"samplerate", static_cast<int>(audio_format.sample_rate)},
              {"channel", static_cast<int>(audio_format.channel)}}));
  return KitPostResult(
      PostToAudioManager([processor, audio_format](RtcAudioManager& audio) {
        audio.RegisterLocalAudioProcessor(processor, audio_format);
      }));
}

void AudioKitImplBase::RegisterAudioProcessor(
    vexortc::IAudioFrameProcessor* processor) {
  Record("RegisterAudioProcessor",
         FormatApiParamString("processor", KitPointerText(processor)));
  PostToAudioManager([processor](RtcAudioManager& audio) {
    audio.RegisterAudioProcessor(processor);
  });
}

int AudioKitImplBase::EnableAudioProcessor(vexortc::AudioProcessorMethod method,
                                           vexortc::AudioFormat format) {
  int value = method;
  Record("EnableAudioProcessor",
         FormatApiParams({{"method", value},
                          {"samplerate", static_cast<int>(format.sample_rate)},
                          {"channel", static_cast<int>(format.channel)}}));
  return KitPostResult(
      PostToAudioManager([value, format](RtcAudioManager& audio) {
        audio.EnableAudioProcessor(value, format);
      }));
}

int AudioKitImplBase::DisableAudioProcessor(
    vexortc::AudioProcessorMethod method) {
  int value = method;
  Record("DisableAudioProcessor", FormatApiParamInt("method", value));
  return KitPostResult(PostToAudioManager(
      [value](RtcAudioManager& audio) { audio.DisableAudioProcessor(value); }));
}

void AudioKitImplBase::RegisterRemoteAudioFrameObserver(
    vexortc::IRemoteAudioFrameObserver* observer) {
  Record("RegisterRemoteAudioFrameObserver",
         FormatApiParamString("IRemoteAudioFrameObserver",
                              KitPointerText(observer)));
  // Directly on the caller's thread: when this returns, no delivery uses
  // the previous observer any more.
  if (std::shared_ptr<FrameDataObserver> registry =
          GetFrameDataObserverOf(engine_))
    registry->RegisterRemoteAudioFrameObserver(observer);
}

bool AudioKitImplBase::RegisterRemoteEncodedAudioFrameObserver(
    vexortc::IRemoteEncodedAudioFrameObserver* observer) {
  Record(
      "RegisterRemoteEncodedAudioFrameObserver",
      FormatApiParamString("IAudioStreamObserver", KitPointerText(observer)));
  std::shared_ptr<FrameDataObserver> registry = GetFrameDataObserverOf(engine_);
  if (!registry)
    return false;
  std::lock_guard<std::mutex> lock(remote_encoded_audio_mutex_);
  std::unique_ptr<audio_kit_impl_base::RemoteEncodedAudioAdapter> adapter;
  if (observer) {
    adapter = std::make_unique<audio_kit_impl_base::RemoteEncodedAudioAdapter>(
        observer);
  }
  // The registry returns once no delivery uses the previous adapter, which
  // may then go.
  registry->RegisterRemoteEncodedAudioFrameObserver(adapter.get());
  remote_encoded_audio_ = std::move(adapter);
  remote_encoded_audio_registry_ = registry;
  return true;
}

bool AudioKitImplBase::RegisterLocalEncodedAudioFrameObserver(
    vexortc::ILocalEncodedAudioFrameObserver* observer) {
  Record("RegisterLocalEncodedAudioFrameObserver",
         FormatApiParamString("ILocalEncodedAudioFrameObserver",
                              KitPointerText(observer)));
  std::shared_ptr<FrameDataObserver> registry = GetFrameDataObserverOf(engine_);
  if (!registry)
    return false;
  registry->RegisterLocalEncodedAudioFrameObserver(observer);
  return true;
}

// Devices, routes and screen audio --------------------------------------------

int AudioKitImplBase::SetAudioPlaybackDevice(
    vexortc::AudioPlaybackDevice device) {
  int value = device;
  Record("SetAudioPlaybackDevice",
         FormatApiParamCString("device",
                               AudioPlaybackDeviceToString(value).c_str()));
  bool speakerphone = value == vexortc::kAudioPlaybackDeviceSpeakerphone;
  PostToAudioManager([speakerphone](RtcAudioManager& audio) {
    audio.SetAudioPlaybackDevice(speakerphone);
  });
  return (value == 2 || value == 3) ? 0 : -1;
}

int AudioKitImplBase::SetAudioRoute(vexortc::AudioRoute route) {
  int value = route;
  Record("SetAudioRoute",
         FormatApiParamCString("route", AudioRouteToString(value).c_str()));
  PostToAudioManager(
      [value](RtcAudioManager& audio) { audio.SetAudioRoute(value); });
  return 0;
}

int AudioKitImplBase::SetDefaultAudioRoute(vexortc::AudioRoute route) {
  int value = route;
  const std::string route_text = AudioRouteToString(value);
  const char* text = route_text.c_str();
  Record("SetDefaultAudioRoute", FormatApiParamCString("route", text));
  if (value != 2 && value != 3) {
    Record("SetDefaultAudioRoute",
           ParamsToString_StrCstr("route", text, "error", "invalid param"),
           kKitApiCallFailed);
    return -1;
  }
  PostToAudioManager(
      [value](RtcAudioManager& audio) { audio.SetDefaultAudioRoute(value); });
  return 0;
}

vexortc::AudioRoute AudioKitImplBase::GetAudioRoute() {
  int route =
      InvokeKitSync(engine_.GetWorkerQueue(), VEXO_FROM_HERE, -1, [this] {
        std::shared_ptr<RtcAudioManager> audio = audio_manager_.lock();
        if (!audio) {
          Record("GetAudioRoute",
                 FormatApiParamCString("route", AudioRouteToString(-1).c_str()),
                 kKitApiCallFailed);
          return -1;
        }
        int value = audio->GetAudioRoute();
        Record(
            "GetAudioRoute",
            FormatApiParamCString("route", AudioRouteToString(value).c_str()));
        return value;
      });
  return static_cast<vexortc::AudioRoute>(route);
}

int AudioKitImplBase::EnableExternalSoundCard(bool enable) {
  Record("enableExternalSoundCard", FormatApiParams({{"enable", enable}}));
  return KitPostResult(PostToAudioManager([enable](RtcAudioManager& audio) {
    audio.EnableExternalSoundCard(enable);
  }));
}

int AudioKitImplBase::StartMixScreenAudioToMainStream() {
  Record("StartMixScreenAudioToMainStream", "");
  return KitPostResult(PostToAudioManager(
      [](RtcAudioManager& audio) { audio.StartMixScreenAudioToMainStream(); }));
}

int AudioKitImplBase::StopMixScreenAudioToMainStream() {
  Record("StopMixScreenAudioToMainStream", "");
  return KitPostResult(PostToAudioManager(
      [](RtcAudioManager& audio) { audio.StopMixScreenAudioToMainStream(); }));
}

int AudioKitImplBase::SetScreenAudioVolumeBeforeMixing(int volume) {
  Record("SetScreenAudioVolumeBeforeMixing",
         FormatApiParamInt("volume", volume));
  return KitPostResult(PostToAudioManager([volume](RtcAudioManager& audio) {
    audio.SetAudioOption(kAudioOptionScreenVolumeBeforeMixing, volume);
  }));
}

void AudioKitImplBase::SetScreenAudioSourceType(
    vexortc::AudioSourceType source_type) {
  int value = source_type;
  Record("SetScreenAudioSourceType",
         FormatApiParamCString("source_type",
                               AudioSourceTypeToString(value).c_str()));
  PostToAudioManager([value](RtcAudioManager& audio) {
    audio.SetScreenAudioSourceType(value);
  });
}

void AudioKitImplBase::SetScreenAudioStreamIndex(vexortc::StreamIndex index) {
  int value = index;
  Record("SetScreenAudioStreamIndex",
         FormatApiParamCString("stream_index",
                               StreamIndexToString(value).c_str()));
  PostToAudioManager([value](RtcAudioManager& audio) {
    audio.SetScreenAudioStreamIndex(value);
  });
}

void AudioKitImplBase::StartScreenAudioCapture() {
  Record("StartScreenAudioCapture", "");
  PostToAudioManager(
      [](RtcAudioManager& audio) { audio.StartScreenAudioCapture(); });
}

void AudioKitImplBase::StartScreenAudioCapture(const char* device_id) {
  std::string id = audio_kit_impl_base::TextOrEmpty(device_id);
  Record("StartScreenAudioCapture", FormatApiParamString("device_id", id));
  PostToAudioManager([id](RtcAudioManager& audio) {
    if (audio.SetScreenAudioDevice(id) == 0)
      audio.StartScreenAudioCapture();
  });
}

void AudioKitImplBase::StopScreenAudioCapture() {
  Record("StopScreenAudioCapture", "");
  PostToAudioManager(
      [](RtcAudioManager& audio) { audio.StopScreenAudioCapture(); });
}

int AudioKitImplBase::PushScreenAudioFrame(vexortc::IAudioFrame* frame) {
  std::shared_ptr<RtcAudioManager> audio = audio_manager_.lock();
  return audio ? audio->PushScreenAudioFrame(frame) : -1;
}

int AudioKitImplBase::SendStreamSyncInfo(
    const uint8_t* data,
    int32_t length,
    const vexortc::StreamSycnInfoConfig& info) {
  vexortc::StreamSycnInfoConfig copy = info;
  return InvokeKitSync(
      engine_.GetWorkerQueue(), VEXO_FROM_HERE, -1, [this, data, length, copy] {
        std::shared_ptr<RtcAudioManager> audio = audio_manager_.lock();
        return audio ? audio->SendStreamSyncInfo(data, length, &copy) : -1;
      });
}

void AudioKitImplBase::ForwardToScreenStream(const int16_t* data,
                                             int samples_per_channel,
                                             int unused,
                                             int channels,
                                             int sample_rate) {
  if (std::shared_ptr<RtcAudioManager> audio = audio_manager_.lock())
    audio->ForwardToScreenStream(data, samples_per_channel, unused, channels,
                                 sample_rate);
}

// Speech recognition ----------------------------------------------------------

int AudioKitImplBase::StartASR(const vexortc::RTCASRConfig& asr_config,
                               vexortc::IRTCASREngineEventHandler* handler) {
  std::shared_ptr<AsrHandlerHolder> holder = asr_handler_holder_.lock();
  if (!holder)
    return NotAvailable<int>("AsrEngine", "StartASR");
  if (!handler)
    return -1;
  holder->Set(handler);
  // Every failing check replaces the earlier one: the last one decides.
  int code = 0;
  const char* message = nullptr;
  if (audio_kit_impl_base::Missing(asr_config.access_token))
    code = -3, message = "asr access token null";
  if (audio_kit_impl_base::Missing(asr_config.uid))
    code = -5, message = "asr user id null";
  if (asr_config.authorization_type == 1 &&
      audio_kit_impl_base::Missing(asr_config.secret_key))
    code = -4, message = "asr secret key null";
  if (audio_kit_impl_base::Missing(asr_config.app_id))
    code = -6, message = "asr appid null";
  if (audio_kit_impl_base::Missing(asr_config.cluster))
    code = -7, message = "asr cluster is null";
  if (code != 0) {
    handler->onError(code, message);
    return code;
  }
  // The credentials stay out of the record.
  Record("StartASR",
         FormatApiParams({{"app_id", asr_config.app_id},
                          {"user_id", asr_config.uid},
                          {"authorization_type", asr_config.authorization_type},
                          {"cluster", asr_config.cluster}}));
  struct Settings {
    std::string uid, access_token, secret_key, app_id, cluster;
    int authorization_type;
  };
  Settings settings{asr_config.uid,
                    asr_config.access_token,
                    audio_kit_impl_base::TextOrEmpty(asr_config.secret_key),
                    asr_config.app_id,
                    asr_config.cluster,
                    asr_config.authorization_type};
  PostGuardedTask(engine_.GetWorkerQueue(), *this, VEXO_FROM_HERE,
                  [engine = asr_engine_, settings] {
                    std::shared_ptr<AsrEngine> asr = engine.lock();
                    if (!asr)
                      return;
                    vexortc::RTCASRConfig config;
                    config.uid = settings.uid.c_str();
                    config.authorization_type = settings.authorization_type;
                    config.access_token = settings.access_token.c_str();
                    config.secret_key = settings.secret_key.c_str();
                    config.app_id = settings.app_id.c_str();
                    config.cluster = settings.cluster.c_str();
                    asr->Start(config);
                  });
  return 0;
}

int AudioKitImplBase::StopASR() {
  std::shared_ptr<AsrHandlerHolder> holder = asr_handler_holder_.lock();
  if (!holder)
    return NotAvailable<int>("AsrEngine", "StopASR");
  holder->Set(nullptr);
  Record("StopASR", "");
  PostGuardedTask(engine_.GetWorkerQueue(), *this, VEXO_FROM_HERE,
                  [engine = asr_engine_] {
                    if (std::shared_ptr<AsrEngine> asr = engine.lock())
                      asr->Stop();
                  });
  return 0;
}

}  // namespace vexo

#undef AUDIO_KIT_LOG
