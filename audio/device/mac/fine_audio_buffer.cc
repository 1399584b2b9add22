#include "audio/device/mac/fine_audio_buffer.h"

#include <string.h>

#include <algorithm>

#include "audio/device/audio_device_buffer.h"
#include "base/rtc/logging.h"

namespace vexo {

namespace fine_audio_buffer_internal {

uint64_t SamplesPer10Ms(int32_t rate_hz) {
  return rate_hz > 0 ? static_cast<uint64_t>(rate_hz) * 10 / 1000 : 0;
}

}  // namespace fine_audio_buffer_internal

void FineAudioBuffer::SampleCache::Reserve(size_t needed) {
  if (needed <= capacity)
    return;
  const size_t grown = std::max(needed, capacity + capacity / 2);
  std::unique_ptr<int16_t[]> bigger(new int16_t[grown]);
  if (size > 0)
    memcpy(bigger.get(), data.get(), size * sizeof(int16_t));
  data = std::move(bigger);
  capacity = grown;
}

void FineAudioBuffer::SampleCache::Append(const int16_t* samples,
                                          size_t count) {
  if (count == 0)
    return;
  Reserve(size + count);
  memcpy(data.get() + size, samples, count * sizeof(int16_t));
  size += count;
}

void FineAudioBuffer::SampleCache::RemoveFront(size_t count) {
  count = std::min(count, size);
  if (count < size)
    memmove(data.get(), data.get() + count, (size - count) * sizeof(int16_t));
  size -= count;
}

FineAudioBuffer::FineAudioBuffer(AudioDeviceBuffer* device_buffer)
    : device_buffer_(device_buffer),
      playout_samples_per_channel_10ms_(
          fine_audio_buffer_internal::SamplesPer10Ms(
              device_buffer->PlayoutSampleRate())),
      record_samples_per_channel_10ms_(
          fine_audio_buffer_internal::SamplesPer10Ms(
              device_buffer->RecordingSampleRate())),
      playout_channels_(device_buffer->PlayoutChannels()),
      record_channels_(device_buffer->RecordingChannels()) {
  RTC_LOG(LS_DEBUG) << "FineAudioBuffer";
  if (playout_samples_per_channel_10ms_ != 0 && playout_channels_ != 0) {
    RTC_LOG(LS_DEBUG) << "playout_samples_per_channel_10ms: "
                      << playout_samples_per_channel_10ms_;
    RTC_LOG(LS_DEBUG) << "playout_channels: " << playout_channels_;
  }
  if (record_samples_per_channel_10ms_ != 0 && record_channels_ != 0) {
    RTC_LOG(LS_DEBUG) << "record_samples_per_channel_10ms: "
                      << record_samples_per_channel_10ms_;
    RTC_LOG(LS_DEBUG) << "record_channels: " << record_channels_;
  }
}

FineAudioBuffer::~FineAudioBuffer() {
  RTC_LOG(LS_DEBUG) << "~FineAudioBuffer";
}

void FineAudioBuffer::ClearPlayoutCache() {
  playout_cache_.size = 0;
}

void FineAudioBuffer::ClearRecordCache() {
  record_cache_.size = 0;
}

void FineAudioBuffer::PullPlayoutSamples(int16_t* destination,
                                         size_t count,
                                         int32_t playout_delay_ms,
                                         int64_t* timing) {
  const size_t block = static_cast<size_t>(playout_samples_per_channel_10ms_ *
                                           playout_channels_);
  if (block == 0 && count > playout_cache_.size) {
    // An empty block could never fill the request.
    if (!playout_refusal_logged_) {
      playout_refusal_logged_ = true;
      RTC_LOG(LS_WARNING) << "FineAudioBuffer: no playout format, silence";
    }
    memset(destination, 0, count * sizeof(int16_t));
    return;
  }
  while (playout_cache_.size < count) {
    const int32_t got = device_buffer_->PullPlayoutData(
        static_cast<size_t>(playout_samples_per_channel_10ms_), timing);
    if (got < 0 ||
        static_cast<uint64_t>(got) != playout_samples_per_channel_10ms_) {
      memset(destination, 0, count * sizeof(int16_t));
      return;
    }
    playout_cache_.Reserve(playout_cache_.size + block);
    const int32_t copied = device_buffer_->CopyPlayoutData(
        playout_cache_.data.get() + playout_cache_.size);
    if (copied <= 0) {
      // Nothing arrived; answer silence rather than loop forever.
      memset(destination, 0, count * sizeof(int16_t));
      return;
    }
    playout_cache_.size += std::min(
        static_cast<size_t>(copied) * static_cast<size_t>(playout_channels_),
        block);
  }
  if (count > 0)
    memcpy(destination, playout_cache_.data.get(), count * sizeof(int16_t));
  playout_cache_.RemoveFront(count);
  playout_delay_ms_ = playout_delay_ms;
}

void FineAudioBuffer::PushRecordedSamples(const int16_t* source,
                                          size_t count,
                                          int32_t record_delay_ms) {
  const size_t block =
      static_cast<size_t>(record_samples_per_channel_10ms_ * record_channels_);
  if (block == 0) {
    if (!record_refusal_logged_) {
      record_refusal_logged_ = true;
      RTC_LOG(LS_WARNING) << "FineAudioBuffer: no record format, dropped";
    }
    return;
  }
  record_cache_.Append(source, count);
  size_t offset = 0;
  while (record_cache_.size - offset >= block) {
    device_buffer_->StoreRecordedSamples(
        record_cache_.data.get() + offset,
        static_cast<size_t>(record_samples_per_channel_10ms_));
    device_buffer_->SetDelays(playout_delay_ms_, record_delay_ms);
    device_buffer_->PushRecordedData(true);
    offset += block;
  }
  // One move down for all the delivered blocks.
  record_cache_.RemoveFront(offset);
}

}  // namespace vexo
