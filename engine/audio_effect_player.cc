#include "engine/audio_effect_player.h"

#include <algorithm>
#include <fstream>

#include "base/engine/bus_param.h"
#include "base/engine/message_bus.h"
#include "base/engine/not_available.h"
#include "engine/vexo_rtc_bus_params.h"
#include "stats/traces/callback_names.h"

namespace vexo {
namespace audio_effect_player {

constexpr int kMaxVolume = 400;
constexpr int kMixingFailedError = 701;

bool VolumeInRange(int volume) {
  return static_cast<unsigned>(volume) <= static_cast<unsigned>(kMaxVolume);
}

bool FileOpens(const std::string& path) {
  if (path.empty())
    return false;
  std::ifstream file(path, std::ios::binary);
  return file.good();
}

}  // namespace audio_effect_player

AudioEffectPlayer::AudioEffectPlayer(const EngineContextRef& engine)
    : engine_(engine) {}

void AudioEffectPlayer::PublishMixingState(int state, int error) {
  BusMessage message(kBusEngineCallback, VEXO_FROM_HERE);
  message.AddParam("callback_name",
                   MakeCallbackNameParam(kOnAudioMixingStateChanged));
  message.AddParam("id", MakeIntParam(0));
  message.AddParam("state", MakeIntParam(state));
  message.AddParam("error", MakeIntParam(error));
  message.Post(engine_);
}

void AudioEffectPlayer::PublishEffectFinished(int sound_id) {
  BusMessage message(kBusEngineCallback, VEXO_FROM_HERE);
  message.AddParam("callback_name",
                   MakeCallbackNameParam(kOnAudioEffectFinished));
  message.AddParam("sound_id", MakeIntParam(sound_id));
  message.Post(engine_);
}

void AudioEffectPlayer::PublishMixingFinished() {
  BusMessage message(kBusEngineCallback, VEXO_FROM_HERE);
  message.AddParam("callback_name",
                   MakeCallbackNameParam(kOnAudioMixingFinished));
  message.Post(engine_);
}

int AudioEffectPlayer::StartAudioMixing(const std::string& path,
                                        bool loopback,
                                        bool replace,
                                        int cycle) {
  (void)replace;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!audio_effect_player::FileOpens(path)) {
    PublishMixingState(4, audio_effect_player::kMixingFailedError);
    return -4;
  }
  mixing_ = true;
  mixing_entry_.path = path;
  mixing_entry_.loopback = loopback;
  mixing_entry_.cycle = cycle;
  mixing_entry_.paused = false;
  mixing_entry_.playing = true;
  ReportNotAvailable("audio engine", "auxiliary stream playback");
  PublishMixingState(1, 0);
  return 0;
}

void AudioEffectPlayer::StopAudioMixing() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!mixing_)
    return;
  mixing_ = false;
  mixing_entry_ = Entry();
  PublishMixingFinished();
  PublishMixingState(3, 0);
}

int AudioEffectPlayer::PauseAudioMixing() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!mixing_) {
    PublishMixingState(4, audio_effect_player::kMixingFailedError);
    return -6;
  }
  mixing_entry_.paused = true;
  PublishMixingState(2, 0);
  return 0;
}

int AudioEffectPlayer::ResumeAudioMixing() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!mixing_) {
    PublishMixingState(4, audio_effect_player::kMixingFailedError);
    return -6;
  }
  mixing_entry_.paused = false;
  PublishMixingState(1, 0);
  return 0;
}

int AudioEffectPlayer::AdjustAudioMixingVolume(int volume) {
  if (!audio_effect_player::VolumeInRange(volume))
    return -2;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!mixing_)
    return -4;
  mixing_entry_.playout_volume = volume;
  mixing_entry_.publish_volume = volume;
  return 0;
}

int AudioEffectPlayer::AdjustAudioMixingPlayoutVolume(int volume) {
  if (!audio_effect_player::VolumeInRange(volume))
    return -2;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!mixing_)
    return -6;
  mixing_entry_.playout_volume = volume;
  return 0;
}

int AudioEffectPlayer::AdjustAudioMixingPublishVolume(int volume) {
  if (!audio_effect_player::VolumeInRange(volume))
    return -2;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!mixing_)
    return -4;
  mixing_entry_.publish_volume = volume;
  return 0;
}

int AudioEffectPlayer::GetAudioMixingDuration() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!mixing_)
    return -1;
  return NotAvailable<int>("audio engine", "auxiliary stream duration");
}

int AudioEffectPlayer::GetAudioMixingCurrentPosition() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!mixing_)
    return -1;
  return NotAvailable<int>("audio engine", "auxiliary stream position");
}

int AudioEffectPlayer::SetAudioMixingPosition(int position) {
  (void)position;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!mixing_)
    return -6;
  return NotAvailable<int>("audio engine", "auxiliary stream seek");
}

int AudioEffectPlayer::GetEffectVolume(int sound_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = effects_.find(sound_id);
  return it == effects_.end() ? -1 : it->second.volume;
}

int AudioEffectPlayer::SetVolumeOfEffect(int sound_id, int volume) {
  if (!audio_effect_player::VolumeInRange(volume))
    return -2;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = effects_.find(sound_id);
  if (it == effects_.end())
    return -6;
  it->second.volume = volume;
  return 0;
}

int AudioEffectPlayer::PlayEffect(int sound_id,
                                  const std::string& path,
                                  bool loopback,
                                  int cycle,
                                  int volume) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!audio_effect_player::FileOpens(path))
    return -4;
  // An existing entry of the id is re-opened with the new file.
  Entry& entry = effects_[sound_id];
  entry.path = path;
  entry.loopback = loopback;
  entry.cycle = cycle;
  entry.volume = volume;
  entry.paused = false;
  entry.playing = true;
  ReportNotAvailable("audio engine", "auxiliary stream playback");
  return 0;
}

int AudioEffectPlayer::PreloadEffect(int sound_id, const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (effects_.count(sound_id))
    return -5;
  if (!audio_effect_player::FileOpens(path))
    return -4;
  effects_[sound_id].path = path;
  return 0;
}

int AudioEffectPlayer::UnloadEffect(int sound_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  return effects_.erase(sound_id) ? 0 : -6;
}

int AudioEffectPlayer::StopEffect(int sound_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = effects_.find(sound_id);
  if (it == effects_.end())
    return -6;
  it->second.playing = false;
  it->second.paused = false;
  PublishEffectFinished(sound_id);
  return 0;
}

int AudioEffectPlayer::PauseEffect(int sound_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = effects_.find(sound_id);
  if (it == effects_.end())
    return -6;
  it->second.paused = true;
  return 0;
}

int AudioEffectPlayer::ResumeEffect(int sound_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = effects_.find(sound_id);
  if (it == effects_.end())
    return -6;
  it->second.paused = false;
  return 0;
}

void AudioEffectPlayer::SetEffectsVolume(int volume) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& effect : effects_)
    effect.second.volume = volume;
}

void AudioEffectPlayer::StopAllEffects() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& effect : effects_) {
    effect.second.playing = false;
    effect.second.paused = false;
    PublishEffectFinished(effect.first);
  }
}

void AudioEffectPlayer::PauseAllEffects() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& effect : effects_)
    effect.second.paused = true;
}

void AudioEffectPlayer::ResumeAllEffects() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& effect : effects_)
    effect.second.paused = false;
}

void AudioEffectPlayer::UnloadAllEffects() {
  std::lock_guard<std::mutex> lock(mutex_);
  effects_.clear();
}

void AudioEffectPlayer::SetAudioPlayoutMixStream(bool enable,
                                                 int sample_rate,
                                                 int channels) {
  std::lock_guard<std::mutex> lock(ring_mutex_);
  if (!enable) {
    ring_open_ = false;
    ring_.clear();
    ring_read_ = ring_count_ = 0;
    return;
  }
  if (ring_open_ || sample_rate <= 0 || (channels != 1 && channels != 2))
    return;
  ring_open_ = true;
  ring_rate_ = sample_rate;
  ring_channels_ = channels;
  ring_.assign(static_cast<size_t>(20) * sample_rate * channels, 0);
  ring_read_ = ring_count_ = 0;
}

int AudioEffectPlayer::GetAudioPlayoutMixStreamLevel() {
  std::lock_guard<std::mutex> lock(ring_mutex_);
  return static_cast<int>(ring_count_);
}

bool AudioEffectPlayer::PushAudioPlayoutMixStream(const int16_t* data,
                                                  int samples_per_channel) {
  std::lock_guard<std::mutex> lock(ring_mutex_);
  if (!ring_open_ || !data || samples_per_channel < 0)
    return false;
  size_t count = static_cast<size_t>(samples_per_channel) * ring_channels_;
  if (count > ring_.size() - ring_count_)
    return false;
  size_t write = (ring_read_ + ring_count_) % ring_.size();
  for (size_t i = 0; i < count; ++i)
    ring_[(write + i) % ring_.size()] = data[i];
  ring_count_ += count;
  return true;
}

bool AudioEffectPlayer::ReadAudioPlayoutMixPiece(std::vector<int16_t>* piece) {
  std::lock_guard<std::mutex> lock(ring_mutex_);
  if (!ring_open_)
    return false;
  size_t size = static_cast<size_t>(ring_rate_) * ring_channels_ / 100;
  if (size == 0 || ring_count_ <= size)
    return false;
  piece->resize(size);
  for (size_t i = 0; i < size; ++i)
    (*piece)[i] = ring_[(ring_read_ + i) % ring_.size()];
  ring_read_ = (ring_read_ + size) % ring_.size();
  ring_count_ -= size;
  return true;
}

}  // namespace vexo
