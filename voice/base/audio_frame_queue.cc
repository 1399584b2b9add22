#include "voice/base/audio_frame_queue.h"

#include "voice/base/voice_log.h"
#include "voice/base/voice_mutex.h"

namespace nimbra {

AudioFrameQueue::AudioFrameQueue(size_t capacity)
    : capacity_(capacity), silence_(160 * 1, 0) {
  InitRecursiveMutex(&mutex_);
}

AudioFrameQueue::~AudioFrameQueue() {
  {
    ScopedMutexLock lock(&mutex_);
    frames_.clear();
  }
  DestroyMutex(&mutex_);
}

int AudioFrameQueue::Push(const nbr::NBRAudioFrame* frame) {
  if (frame == nullptr)
    return -1;
  ScopedMutexLock lock(&mutex_);
  if (frames_.size() >= capacity_)
    frames_.clear();
  frames_.emplace_back(*frame);
  return 0;
}

int AudioFrameQueue::Pop(nbr::NBRAudioFrame* frame) {
  if (frame == nullptr)
    return -1;
  ScopedMutexLock lock(&mutex_);
  if (frames_.empty()) {
    frame->UpdateData(silence_.data(), silence_.size() * sizeof(int16_t),
                      nbr::NBRAudioFrame::kInt16, silence_sample_rate_hz_,
                      silence_channels_);
    underrun_.store(true, std::memory_order_release);
    return 0;
  }
  frame->CopyFrom(frames_.front());
  frames_.pop_front();
  underrun_.store(false, std::memory_order_release);
  return 0;
}

int AudioFrameQueue::Configure(size_t samples_per_channel,
                               int32_t sample_rate_hz,
                               size_t channels) {
  if (!nbr::NBRAudioFrame::IsStandardRate(sample_rate_hz) || channels < 1 ||
      channels > 4 || samples_per_channel == 0 ||
      samples_per_channel > kMaxSilenceSamples / channels) {
    VoiceLogPrintf(GetVoiceLogHandler(), 0, kVoiceLogError,
                   "[%s][%s][::%s] refused format: %zu samples, %d Hz, %zu "
                   "channels",
                   kVoiceLogModule, "AudioFrameQueue", "Configure",
                   samples_per_channel, sample_rate_hz, channels);
    return -1;
  }
  ScopedMutexLock lock(&mutex_);
  silence_samples_per_channel_ = samples_per_channel;
  silence_sample_rate_hz_ = sample_rate_hz;
  silence_channels_ = channels;
  silence_.assign(samples_per_channel * channels, 0);
  frames_.clear();
  return 0;
}

size_t AudioFrameQueue::size() const {
  ScopedMutexLock lock(&mutex_);
  return frames_.size();
}

}  // namespace nimbra
