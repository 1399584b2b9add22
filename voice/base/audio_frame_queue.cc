#include "voice/base/audio_frame_queue.h"

#include <algorithm>

#include "voice/base/voice_log.h"
#include "voice/base/voice_mutex.h"

namespace nimbra {

AudioFrameQueue::AudioFrameQueue(size_t capacity)
    : capacity_(std::max<size_t>(capacity, 1)), silence_(160 * 1, 0) {
  InitRecursiveMutex(&mutex_);
}

AudioFrameQueue::~AudioFrameQueue() {
  {
    ScopedMutexLock lock(&mutex_);
    slots_.clear();
    count_ = 0;
  }
  DestroyMutex(&mutex_);
}

int AudioFrameQueue::Push(const nbr::NBRAudioFrame* frame) {
  if (frame == nullptr)
    return -1;
  ScopedMutexLock lock(&mutex_);
  if (count_ >= capacity_) {
    head_ = 0;
    count_ = 0;
  }
  if (count_ == slots_.size()) {
    // Every slot holds a frame: grow the ring by one slot after the newest.
    std::rotate(slots_.begin(), slots_.begin() + static_cast<ptrdiff_t>(head_),
                slots_.end());
    head_ = 0;
    slots_.push_back(std::make_unique<nbr::NBRAudioFrame>());
  }
  slots_[(head_ + count_) % slots_.size()]->CopyFrom(*frame);
  ++count_;
  return 0;
}

int AudioFrameQueue::Pop(nbr::NBRAudioFrame* frame) {
  if (frame == nullptr)
    return -1;
  ScopedMutexLock lock(&mutex_);
  if (count_ == 0) {
    frame->UpdateData(silence_.data(), silence_.size() * sizeof(int16_t),
                      nbr::NBRAudioFrame::kInt16, silence_sample_rate_hz_,
                      silence_channels_);
    underrun_.store(true, std::memory_order_release);
    return 0;
  }
  frame->CopyFrom(*slots_[head_]);
  head_ = (head_ + 1) % slots_.size();
  --count_;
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
  head_ = 0;
  count_ = 0;
  return 0;
}

size_t AudioFrameQueue::size() const {
  ScopedMutexLock lock(&mutex_);
  return count_;
}

}  // namespace nimbra
