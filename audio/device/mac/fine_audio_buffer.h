// Adapts device callbacks of any size to the 10 ms blocks the audio device
// buffer exchanges with the audio transports.
//
// Playout: a callback asks for N samples; whole 10 ms blocks are pulled from
// the device buffer until N samples are cached, N are handed out and the
// surplus stays for the next callback. Record: samples are collected and
// every complete 10 ms block is handed to the device buffer; the remainder
// waits for the next callback. Samples are signed 16-bit, channels
// interleaved; counts count the samples of all channels together.
//
// Not synchronized: each instance serves one direction of one device and is
// used from one thread at a time. Rates and channel counts are read once at
// construction. A direction whose block would be empty (rate below 100 Hz
// or no channels) is refused: its pulls answer silence and its pushes are
// dropped, each logged once.
#ifndef AUDIO_DEVICE_MAC_FINE_AUDIO_BUFFER_H_
#define AUDIO_DEVICE_MAC_FINE_AUDIO_BUFFER_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>

namespace vexo {

class AudioDeviceBuffer;

class FineAudioBuffer {
 public:
  // `device_buffer` is not owned and must outlive this instance.
  explicit FineAudioBuffer(AudioDeviceBuffer* device_buffer);
  ~FineAudioBuffer();

  FineAudioBuffer(const FineAudioBuffer&) = delete;
  FineAudioBuffer& operator=(const FineAudioBuffer&) = delete;

  void ClearPlayoutCache();
  void ClearRecordCache();

  // Writes exactly `count` samples to `destination`; silence when the device
  // buffer cannot deliver a whole block (what was cached stays cached).
  // `timing` is handed unchanged to the device buffer's playout request.
  void PullPlayoutSamples(int16_t* destination,
                          size_t count,
                          int32_t playout_delay_ms,
                          int64_t* timing);
  void PushRecordedSamples(const int16_t* source,
                           size_t count,
                           int32_t record_delay_ms);

  uint64_t playout_samples_per_channel_10ms() const {
    return playout_samples_per_channel_10ms_;
  }
  uint64_t record_samples_per_channel_10ms() const {
    return record_samples_per_channel_10ms_;
  }
  size_t playout_cache_size() const { return playout_cache_.size; }
  size_t record_cache_size() const { return record_cache_.size; }
  size_t playout_cache_capacity() const { return playout_cache_.capacity; }
  size_t record_cache_capacity() const { return record_cache_.capacity; }

 private:
  // A growable sample array that never gives storage back. Growth goes to
  // the larger of the needed size and one and a half times the capacity.
  struct SampleCache {
    std::unique_ptr<int16_t[]> data;
    size_t size = 0;
    size_t capacity = 0;

    void Reserve(size_t needed);
    void Append(const int16_t* samples, size_t count);
    void RemoveFront(size_t count);
  };

  AudioDeviceBuffer* const device_buffer_;
  const uint64_t playout_samples_per_channel_10ms_;
  const uint64_t record_samples_per_channel_10ms_;
  const uint64_t playout_channels_;
  const uint64_t record_channels_;
  SampleCache playout_cache_;
  SampleCache record_cache_;
  int32_t playout_delay_ms_ = 0;
  bool playout_refusal_logged_ = false;
  bool record_refusal_logged_ = false;
};

}  // namespace vexo

#endif  // AUDIO_DEVICE_MAC_FINE_AUDIO_BUFFER_H_
