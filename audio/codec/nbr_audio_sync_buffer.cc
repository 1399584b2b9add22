#include "audio/codec/nbr_audio_sync_buffer.h"

#include <string.h>

#include <algorithm>
#include <new>

#include "base/rtc/logging.h"

namespace nbr {

const int16_t* AudioZeroBlock() {
  static const int16_t* const kBlock = new int16_t[kAudioZeroBlockSamples]();
  return kBlock;
}

void NBRAudioSyncBuffer::Init(int32_t sample_rate,
                              int32_t channels,
                              uint32_t capacity,
                              int32_t frame_ms) {
  sample_rate_ = sample_rate;
  channels_ = channels;
  frame_ms_ = frame_ms;
  capacity_ = std::min(capacity, kMaxCapacity);
  data_.reset(new (std::nothrow) int16_t[capacity_ > 0 ? capacity_ : 1]());
  if (!data_) {
    capacity_ = 0;
  }
  count_ = 0;
  muted_ = false;
  play_timestamp_ = 0;
}

uint32_t NBRAudioSyncBuffer::FrameSamples() const {
  if (channels_ <= 0 || frame_ms_ <= 0 || sample_rate_ <= 0) {
    return 0;
  }
  return static_cast<uint32_t>(static_cast<int64_t>(channels_) * frame_ms_ *
                               sample_rate_ / 1000);
}

void NBRAudioSyncBuffer::Append(const int16_t* samples, int32_t count) {
  if (samples == nullptr || count <= 0) {
    return;
  }
  const uint32_t n = static_cast<uint32_t>(count);
  if (capacity_ - count_ < n) {
    const uint64_t grown = static_cast<uint64_t>(capacity_) + 2ull * n;
    RTC_LOG_M(LM_AUDIO, LS_WARNING)
        << "[audioSyncBuffer] resize from " << capacity_ << " to " << grown;
    if (grown > kMaxCapacity || grown == capacity_) {
      RTC_LOG_M(LM_AUDIO, LS_ERROR) << "[audioSyncBuffer] resize failed";
      return;
    }
    std::unique_ptr<int16_t[]> storage(
        new (std::nothrow) int16_t[static_cast<size_t>(grown)]());
    if (!storage) {
      RTC_LOG_M(LM_AUDIO, LS_ERROR) << "[audioSyncBuffer] resize failed";
      return;
    }
    if (count_ > 0) {
      memcpy(storage.get(), data_.get(), sizeof(int16_t) * count_);
    }
    data_ = std::move(storage);
    capacity_ = static_cast<uint32_t>(grown);
  }
  memcpy(data_.get() + count_, samples, sizeof(int16_t) * n);
  count_ = std::min(capacity_, count_ + n);
}

uint32_t NBRAudioSyncBuffer::PopFrame(int16_t* destination) {
  const uint32_t frame = FrameSamples();
  if (frame == 0 || count_ < frame) {
    return 0;
  }
  count_ -= frame;
  if (destination) {
    memcpy(destination, muted_ ? AudioZeroBlock() : data_.get(),
           sizeof(int16_t) * std::min(frame, kAudioZeroBlockSamples));
  }
  memmove(data_.get(), data_.get() + frame, sizeof(int16_t) * count_);
  return frame;
}

}  // namespace nbr
