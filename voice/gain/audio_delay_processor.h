/*
 * AudioDelayProcessor: delays interleaved 16-bit audio in place by a fixed
 * time. The storage grows with the block and restarts (silence) when the
 * channel count or rate changes. Thread-safe.
 */
#ifndef VOICE_GAIN_AUDIO_DELAY_PROCESSOR_H_
#define VOICE_GAIN_AUDIO_DELAY_PROCESSOR_H_

#include <stddef.h>
#include <stdint.h>

#include <mutex>
#include <vector>

namespace nbr {

class AudioDelayProcessor {
 public:
  AudioDelayProcessor(size_t channels = 1, int32_t sample_rate = 48000)
      : channels_(channels), sample_rate_(sample_rate) {}

  void SetDelay(int32_t ms);
  int32_t Delay() const;
  // Delays `samples` by sample rate x delay / 1000 samples per channel.
  void Process(int16_t* samples,
               size_t channels,
               int32_t sample_rate,
               size_t samples_per_channel);

 private:
  mutable std::mutex mutex_;
  size_t channels_;
  int32_t sample_rate_;
  int32_t delay_ms_ = 0;
  // The last `delay` samples per channel, interleaved, oldest first.
  std::vector<int16_t> history_;
  std::vector<int16_t> scratch_;
};

}  // namespace nbr

#endif  // VOICE_GAIN_AUDIO_DELAY_PROCESSOR_H_
