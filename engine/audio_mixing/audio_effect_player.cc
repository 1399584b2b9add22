#include "engine/audio_mixing/audio_effect_player.h"

#include <utility>

#include "base/engine/bus_param.h"
#include "base/engine/engine_log.h"
#include "base/engine/guarded_post_task.h"
#include "base/engine/message_bus.h"
#include "engine/bus/engine_message_values.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "stats/traces/callback_names.h"

namespace vexo {
namespace audio_effect_player {

const SourceLocation kEffectPlayerHere("audio_effect_player", 0);

constexpr int kMaxVolume = 400;
constexpr int kMixingFailedError = 701;
constexpr int kStatePlaying = 1;
constexpr int kStatePaused = 2;
constexpr int kStateStopped = 3;
constexpr int kStateFailed = 4;

// Tag options of the player's file streams.
constexpr int32_t kOptionIsEffect = 20021;
constexpr int32_t kOptionSoundId = 20022;
constexpr int32_t kOptionStreamType = 20000;
constexpr int32_t kOptionPublish = 20001;
constexpr int32_t kOptionPlayout = 20002;
constexpr int32_t kOptionPublishVolume = 20003;
constexpr int32_t kOptionPlayoutVolume = 20004;
constexpr int32_t kOptionPosition = 20005;
constexpr int32_t kOptionDuration = 20006;
constexpr int32_t kOptionPlayCount = 20008;
constexpr int32_t kStreamTypeFile = 0;
constexpr int32_t kStreamTypePcmPulled = 1;

const char kPcmStreamName[] = "pcm stream";

bool VolumeInRange(int volume) {
  return static_cast<unsigned>(volume) <= static_cast<unsigned>(kMaxVolume);
}

// The stream's tag; false when either option cannot be read.
bool ReadTag(VexoAudioAuxStream* stream, bool* effect, int32_t* sound_id) {
  VaeValue flag;
  VaeValue id;
  if (stream->get_value(kOptionSoundId, &id) != 0 ||
      stream->get_value(kOptionIsEffect, &flag) != 0) {
    return false;
  }
  *effect = flag.AsBool();
  *sound_id = id.AsInt32();
  return true;
}

bool ReadIsEffect(VexoAudioAuxStream* stream) {
  VaeValue flag;
  return stream->get_value(kOptionIsEffect, &flag) == 0 && flag.AsBool();
}

int ReadInt(VexoAudioAuxStream* stream, int32_t key) {
  VaeValue value;
  if (stream == nullptr || stream->get_value(key, &value) != 0)
    return -1;
  return value.AsInt32();
}

}  // namespace audio_effect_player

namespace aep = audio_effect_player;

AudioEffectPlayer::AudioEffectPlayer(
    const EngineContextRef& context,
    std::shared_ptr<VexoAudioAuxStreamFactory> streams)
    : context_(context), aux_streams_(std::move(streams)) {}

AudioEffectPlayer::~AudioEffectPlayer() {
  // A pending removal after an end must not run from here on.
  Close();
  {
    std::lock_guard<std::mutex> lock(streams_mutex_);
    RemoveLocked(false, 0);
  }
  unloadAllEffects();
  DisablePcmStream();
  // Streams the tags no longer find (a tag changed under them) go too.
  std::vector<VexoAudioAuxStream*> left;
  {
    std::lock_guard<std::mutex> lock(streams_mutex_);
    left.swap(streams_);
  }
  for (VexoAudioAuxStream* stream : left)
    DestroyStream(stream);
}

void AudioEffectPlayer::PublishMixingState(int state, int error) {
  BusMessage message(kBusEngineCallback, aep::kEffectPlayerHere);
  message.AddParam("callback_name",
                   MakeCallbackNameParam(kOnAudioMixingStateChanged));
  message.AddParam("id", MakeIntParam(0));
  message.AddParam("state", MakeIntMessageValue(state));
  message.AddParam("error", MakeIntMessageValue(error));
  message.Post(context_);
}

void AudioEffectPlayer::PublishFinished(bool effect, int sound_id) {
  BusMessage message(kBusEngineCallback, aep::kEffectPlayerHere);
  if (effect) {
    message.AddParam("callback_name",
                     MakeCallbackNameParam(kOnAudioEffectFinished));
    message.AddParam("sound_id", MakeIntMessageValue(sound_id));
  } else {
    message.AddParam("callback_name",
                     MakeCallbackNameParam(kOnAudioMixingFinished));
  }
  message.Post(context_);
}

void AudioEffectPlayer::DestroyStream(VexoAudioAuxStream* stream) {
  if (stream == nullptr)
    return;
  {
    std::lock_guard<std::mutex> lock(starts_mutex_);
    starts_.erase(stream);
  }
  if (aux_streams_)
    aux_streams_->destroy_aux_stream(stream);
}

void AudioEffectPlayer::NoteStart(const VexoAudioAuxStream* stream) {
  std::lock_guard<std::mutex> lock(starts_mutex_);
  starts_[stream] = ++next_start_;
}

uint64_t AudioEffectPlayer::StartOf(const VexoAudioAuxStream* stream) {
  std::lock_guard<std::mutex> lock(starts_mutex_);
  auto it = starts_.find(stream);
  return it == starts_.end() ? 0 : it->second;
}

VexoAudioAuxStream* AudioEffectPlayer::FindLocked(bool effect, int sound_id) {
  for (VexoAudioAuxStream* stream : streams_) {
    bool stream_effect = false;
    int32_t stream_id = 0;
    if (aep::ReadTag(stream, &stream_effect, &stream_id) &&
        stream_effect == effect && stream_id == sound_id) {
      return stream;
    }
  }
  return nullptr;
}

void AudioEffectPlayer::RemoveLocked(bool effect, int sound_id) {
  VexoAudioAuxStream* stream = FindLocked(effect, sound_id);
  if (stream == nullptr)
    return;
  for (auto it = streams_.begin(); it != streams_.end(); ++it) {
    if (*it == stream) {
      streams_.erase(it);
      break;
    }
  }
  DestroyStream(stream);
}

void AudioEffectPlayer::EndLocked(VexoAudioAuxStream* stream) {
  bool effect = false;
  int32_t sound_id = 0;
  if (!aep::ReadTag(stream, &effect, &sound_id))
    return;
  stream->stop_stream();
  PublishFinished(effect, sound_id);
  RemoveLocked(effect, sound_id);
}

int AudioEffectPlayer::PlayLocked(bool effect,
                                  int sound_id,
                                  const std::string& path,
                                  bool loopback,
                                  int cycle,
                                  int gain) {
  if (VexoAudioAuxStream* stream = FindLocked(effect, sound_id)) {
    stream->stop_stream();
    stream->set_aux_stream_source_path(path.c_str());
    if (stream->start_stream() != 0) {
      RemoveLocked(effect, sound_id);
      if (!effect)
        PublishMixingState(aep::kStateFailed, aep::kMixingFailedError);
      return -4;
    }
    stream->set_value(aep::kOptionIsEffect, VaeValue(effect));
    stream->set_value(aep::kOptionPlayCount, VaeValue(int32_t{cycle}));
    stream->set_value(aep::kOptionPublish, VaeValue(!loopback));
    stream->set_value(aep::kOptionPlayout, VaeValue(true));
    stream->set_gain(gain);
    NoteStart(stream);
    if (!effect)
      PublishMixingState(aep::kStatePlaying, 0);
    return 0;
  }
  if (!aux_streams_)
    return -4;
  VexoAudioAuxStream* stream = aux_streams_->create_aux_stream(path.c_str());
  if (stream == nullptr) {
    if (!effect)
      PublishMixingState(aep::kStateFailed, aep::kMixingFailedError);
    return -4;
  }
  stream->set_value(aep::kOptionStreamType, VaeValue(aep::kStreamTypeFile));
  stream->set_value(aep::kOptionIsEffect, VaeValue(effect));
  stream->set_value(aep::kOptionSoundId,
                    VaeValue(int32_t{effect ? sound_id : 0}));
  stream->set_value(aep::kOptionPlayCount, VaeValue(int32_t{cycle}));
  stream->set_value(aep::kOptionPublish, VaeValue(!loopback));
  stream->set_value(aep::kOptionPlayout, VaeValue(true));
  stream->set_aux_stream_sink(this);
  stream->set_gain(gain);
  stream->set_aux_stream_source_path(path.c_str());
  if (stream->start_stream() != 0) {
    DestroyStream(stream);
    if (!effect)
      PublishMixingState(aep::kStateFailed, aep::kMixingFailedError);
    return -4;
  }
  streams_.push_back(stream);
  NoteStart(stream);
  if (!effect)
    PublishMixingState(aep::kStatePlaying, 0);
  return 0;
}

int AudioEffectPlayer::startAudioMixing(const std::string& file_path,
                                        bool loopback,
                                        bool replace,
                                        int cycle) {
  (void)replace;
  std::lock_guard<std::mutex> lock(streams_mutex_);
  return PlayLocked(false, 0, file_path, loopback, cycle, 100);
}

void AudioEffectPlayer::stopAudioMixing() {
  std::lock_guard<std::mutex> lock(streams_mutex_);
  VexoAudioAuxStream* stream = FindLocked(false, 0);
  if (stream == nullptr)
    return;
  EndLocked(stream);
  PublishMixingState(aep::kStateStopped, 0);
}

int AudioEffectPlayer::pauseAudioMixing() {
  std::lock_guard<std::mutex> lock(streams_mutex_);
  VexoAudioAuxStream* stream = FindLocked(false, 0);
  if (stream == nullptr) {
    PublishMixingState(aep::kStateFailed, aep::kMixingFailedError);
    return -6;
  }
  stream->pause_stream();
  PublishMixingState(aep::kStatePaused, 0);
  return 0;
}

int AudioEffectPlayer::resumeAudioMixing() {
  std::lock_guard<std::mutex> lock(streams_mutex_);
  VexoAudioAuxStream* stream = FindLocked(false, 0);
  if (stream == nullptr) {
    PublishMixingState(aep::kStateFailed, aep::kMixingFailedError);
    return -6;
  }
  stream->resume_stream();
  PublishMixingState(aep::kStatePlaying, 0);
  return 0;
}

int AudioEffectPlayer::adjustAudioMixingVolume(int volume) {
  if (!aep::VolumeInRange(volume))
    return -2;
  std::lock_guard<std::mutex> lock(streams_mutex_);
  VexoAudioAuxStream* stream = FindLocked(false, 0);
  if (stream == nullptr)
    return -4;
  stream->set_gain(volume);
  return 0;
}

int AudioEffectPlayer::adjustAudioMixingPlayoutVolume(int volume) {
  if (!aep::VolumeInRange(volume))
    return -2;
  std::lock_guard<std::mutex> lock(streams_mutex_);
  VexoAudioAuxStream* stream = FindLocked(false, 0);
  if (stream == nullptr)
    return -6;
  stream->set_value(aep::kOptionPlayoutVolume, VaeValue(int32_t{volume}));
  return 0;
}

int AudioEffectPlayer::adjustAudioMixingPublishVolume(int volume) {
  if (!aep::VolumeInRange(volume))
    return -2;
  std::lock_guard<std::mutex> lock(streams_mutex_);
  VexoAudioAuxStream* stream = FindLocked(false, 0);
  if (stream == nullptr)
    return -4;
  stream->set_value(aep::kOptionPublishVolume, VaeValue(int32_t{volume}));
  return 0;
}

int AudioEffectPlayer::getAudioMixingDuration() {
  std::lock_guard<std::mutex> lock(streams_mutex_);
  return aep::ReadInt(FindLocked(false, 0), aep::kOptionDuration);
}

int AudioEffectPlayer::getAudioMixingCurrentPosition() {
  std::lock_guard<std::mutex> lock(streams_mutex_);
  return aep::ReadInt(FindLocked(false, 0), aep::kOptionPosition);
}

int AudioEffectPlayer::setAudioMixingPosition(int position_ms) {
  std::lock_guard<std::mutex> lock(streams_mutex_);
  VexoAudioAuxStream* stream = FindLocked(false, 0);
  if (stream == nullptr)
    return -6;
  stream->set_value(aep::kOptionPosition, VaeValue(int32_t{position_ms}));
  return 0;
}

int AudioEffectPlayer::getEffectVolume(int sound_id) {
  std::lock_guard<std::mutex> lock(streams_mutex_);
  VexoAudioAuxStream* stream = FindLocked(true, sound_id);
  return stream ? stream->get_gain() : -1;
}

int AudioEffectPlayer::setVolumeOfEffect(int sound_id, int volume) {
  if (!aep::VolumeInRange(volume))
    return -2;
  std::lock_guard<std::mutex> lock(streams_mutex_);
  VexoAudioAuxStream* stream = FindLocked(true, sound_id);
  if (stream == nullptr)
    return -6;
  stream->set_gain(volume);
  return 0;
}

int AudioEffectPlayer::playEffect(int sound_id,
                                  const std::string& file_path,
                                  bool loopback,
                                  int cycle,
                                  int volume) {
  std::lock_guard<std::mutex> lock(streams_mutex_);
  return PlayLocked(true, sound_id, file_path, loopback, cycle, volume);
}

int AudioEffectPlayer::preloadEffect(int sound_id,
                                     const std::string& file_path) {
  std::lock_guard<std::mutex> lock(streams_mutex_);
  if (FindLocked(true, sound_id) != nullptr)
    return -5;
  if (!aux_streams_)
    return -4;
  VexoAudioAuxStream* stream =
      aux_streams_->create_aux_stream(file_path.c_str());
  if (stream == nullptr)
    return -4;
  stream->set_value(aep::kOptionStreamType, VaeValue(aep::kStreamTypeFile));
  stream->set_value(aep::kOptionSoundId, VaeValue(int32_t{sound_id}));
  stream->set_value(aep::kOptionIsEffect, VaeValue(true));
  stream->set_aux_stream_source_path(file_path.c_str());
  stream->preload_stream();
  streams_.push_back(stream);
  return 0;
}

int AudioEffectPlayer::unloadEffect(int sound_id) {
  std::lock_guard<std::mutex> lock(streams_mutex_);
  VexoAudioAuxStream* stream = FindLocked(true, sound_id);
  if (stream == nullptr)
    return -6;
  stream->stop_stream();
  RemoveLocked(true, sound_id);
  return 0;
}

int AudioEffectPlayer::stopEffect(int sound_id) {
  std::lock_guard<std::mutex> lock(streams_mutex_);
  VexoAudioAuxStream* stream = FindLocked(true, sound_id);
  if (stream == nullptr)
    return -6;
  EndLocked(stream);
  return 0;
}

int AudioEffectPlayer::pauseEffect(int sound_id) {
  std::lock_guard<std::mutex> lock(streams_mutex_);
  VexoAudioAuxStream* stream = FindLocked(true, sound_id);
  if (stream == nullptr)
    return -6;
  stream->pause_stream();
  return 0;
}

int AudioEffectPlayer::resumeEffect(int sound_id) {
  std::lock_guard<std::mutex> lock(streams_mutex_);
  VexoAudioAuxStream* stream = FindLocked(true, sound_id);
  if (stream == nullptr)
    return -6;
  stream->resume_stream();
  return 0;
}

void AudioEffectPlayer::setEffectsVolume(int volume) {
  std::lock_guard<std::mutex> lock(streams_mutex_);
  for (VexoAudioAuxStream* stream : streams_) {
    if (aep::ReadIsEffect(stream))
      stream->set_gain(volume);
  }
}

void AudioEffectPlayer::stopAllEffects() {
  std::lock_guard<std::mutex> lock(streams_mutex_);
  for (auto it = streams_.begin(); it != streams_.end();) {
    bool effect = false;
    int32_t sound_id = 0;
    if (!aep::ReadTag(*it, &effect, &sound_id) || !effect) {
      ++it;
      continue;
    }
    PublishFinished(true, sound_id);
    VexoAudioAuxStream* stream = *it;
    it = streams_.erase(it);
    DestroyStream(stream);
  }
}

void AudioEffectPlayer::pauseAllEffects() {
  std::lock_guard<std::mutex> lock(streams_mutex_);
  for (VexoAudioAuxStream* stream : streams_) {
    if (aep::ReadIsEffect(stream))
      stream->pause_stream();
  }
}

void AudioEffectPlayer::resumeAllEffects() {
  std::lock_guard<std::mutex> lock(streams_mutex_);
  for (VexoAudioAuxStream* stream : streams_) {
    if (aep::ReadIsEffect(stream))
      stream->resume_stream();
  }
}

void AudioEffectPlayer::unloadAllEffects() {
  std::lock_guard<std::mutex> lock(streams_mutex_);
  for (auto it = streams_.begin(); it != streams_.end();) {
    if (!aep::ReadIsEffect(*it)) {
      ++it;
      continue;
    }
    VexoAudioAuxStream* stream = *it;
    it = streams_.erase(it);
    DestroyStream(stream);
  }
}

void AudioEffectPlayer::DisablePcmStream() {
  {
    std::lock_guard<std::mutex> lock(pcm_stream_mutex_);
    pulled_stream_.store(nullptr);
    if (pcm_stream_ != nullptr) {
      DestroyStream(pcm_stream_);
      pcm_stream_ = nullptr;
    }
  }
  std::lock_guard<std::mutex> lock(ring_mutex_);
  sample_ring::Free(ring_);
  ring_ = nullptr;
}

void AudioEffectPlayer::setAudioPlayoutMixStream(bool enable,
                                                 int sample_rate,
                                                 int channel_num) {
  if (!enable) {
    DisablePcmStream();
    return;
  }
  if (sample_rate <= 0 || (channel_num != 1 && channel_num != 2))
    return;
  std::lock_guard<std::mutex> lock(pcm_stream_mutex_);
  if (pcm_stream_ != nullptr || !aux_streams_)
    return;
  VexoAudioAuxStream* stream =
      aux_streams_->create_aux_stream(aep::kPcmStreamName);
  if (stream == nullptr)
    return;
  VaeAudioFormat format;
  format.sample_rate = sample_rate;
  format.channel_num = channel_num;
  format.alloc_bitrate_bps = 48000;
  format.bitrate_bps = 48000;
  format.frame_duration_ms = 20;
  format.aac_trans_type = 5;
  format.aac_aot = 0;
  format.codec_type = 10000;
  format.dtx = false;
  // A format the stream refuses would leave it pulling PCM of another
  // format than the pushes carry: the stream goes and mixing stays off.
  const int32_t format_result = stream->set_stream_format(format);
  if (format_result != 0) {
    VEXO_ENGINE_LOG(kEngineLogError, "Talv")
        << "setAudioPlayoutMixStream: the pcm stream refused " << sample_rate
        << " Hz, " << channel_num << " channels (" << format_result
        << "); mixing stays off";
    DestroyStream(stream);
    return;
  }
  stream->set_value(aep::kOptionStreamType,
                    VaeValue(aep::kStreamTypePcmPulled));
  stream->set_value(aep::kOptionPlayout, VaeValue(true));
  stream->set_aux_stream_sink(this);
  if (stream->start_stream() != 0) {
    DestroyStream(stream);
    return;
  }
  pcm_sample_rate_.store(sample_rate);
  pcm_channels_.store(channel_num);
  {
    std::lock_guard<std::mutex> ring_lock(ring_mutex_);
    if (ring_ == nullptr) {
      ring_ = sample_ring::Create(
          static_cast<size_t>(sample_rate) * channel_num * 20, 2);
    }
    sample_ring::Init(ring_);
  }
  pcm_stream_ = stream;
  pulled_stream_.store(stream);
}

int AudioEffectPlayer::getAudioMixingStreamCachedFrameNum() {
  std::lock_guard<std::mutex> lock(ring_mutex_);
  return static_cast<int>(sample_ring::AvailableRead(ring_));
}

bool AudioEffectPlayer::pushAudioMixingStreamData(const int16_t* data,
                                                  int frame_num) {
  std::lock_guard<std::mutex> lock(ring_mutex_);
  const int32_t rate = pcm_sample_rate_.load();
  const int32_t channels = pcm_channels_.load();
  if (rate <= 0 || (channels != 1 && channels != 2))
    return false;
  if (data == nullptr || frame_num < 0 || ring_ == nullptr)
    return false;
  const size_t n = static_cast<size_t>(frame_num) * channels;
  if (sample_ring::AvailableWrite(ring_) < n)
    return false;
  sample_ring::Write(ring_, data, n);
  return true;
}

int32_t AudioEffectPlayer::on_pull_audio_buffer(VexoAudioAuxStream* stream,
                                                VaeAudioBuffer* buffer) {
  if (stream == nullptr || stream != pulled_stream_.load() ||
      buffer == nullptr || buffer->payload == nullptr) {
    return -1;
  }
  std::lock_guard<std::mutex> lock(ring_mutex_);
  const int32_t rate = pcm_sample_rate_.load();
  const int32_t channels = pcm_channels_.load();
  const size_t n = static_cast<size_t>(rate) * channels / 100;
  // Never more than the pull offers room for.
  if (n == 0 || n * 2 > buffer->capacity ||
      sample_ring::AvailableRead(ring_) <= n) {
    return -1;
  }
  sample_ring::Read(ring_, nullptr, buffer->payload, n);
  buffer->length = n * 2;
  buffer->format.sample_rate = rate;
  buffer->format.channel_num = channels;
  return 0;
}

void AudioEffectPlayer::on_aux_mixing_begin(VexoAudioAuxStream*) {}

void AudioEffectPlayer::on_aux_mixing_end(VexoAudioAuxStream* stream) {
  bool effect = false;
  int32_t sound_id = 0;
  if (stream == nullptr || !aep::ReadTag(stream, &effect, &sound_id))
    return;
  PublishFinished(effect, sound_id);
  const uint64_t start = StartOf(stream);
  GuardedPostTask(context_.GetWorkerQueue(), *this, aep::kEffectPlayerHere,
                  [this, effect, sound_id, stream, start] {
                    std::lock_guard<std::mutex> lock(streams_mutex_);
                    // A stream started again since its end plays on.
                    if (FindLocked(effect, sound_id) == stream &&
                        StartOf(stream) == start) {
                      RemoveLocked(effect, sound_id);
                    }
                  });
}

void AudioEffectPlayer::on_aux_mixing_progress(VexoAudioAuxStream*, int64_t) {}

void AudioEffectPlayer::on_aux_file_opened(VexoAudioAuxStream*, bool) {}

}  // namespace vexo
