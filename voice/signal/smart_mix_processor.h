/*
 * SmartMixProcessor: the voice library's mixer of file, microphone and
 * far-end audio. This form sums the frames (each converted to the output's
 * channel count) with saturation; the loudness-normalisation switch is kept
 * and its bypass passes the audio through unchanged. Thread-safe.
 */
#ifndef VOICE_SIGNAL_SMART_MIX_PROCESSOR_H_
#define VOICE_SIGNAL_SMART_MIX_PROCESSOR_H_

#include <stdint.h>

#include <mutex>
#include <vector>

#include "voice/base/nbr_audio_frame.h"

namespace nbr {

class SmartMixProcessor {
 public:
  explicit SmartMixProcessor(int32_t sample_rate) : sample_rate_(sample_rate) {}

  void set_loudnorm(bool enable);
  bool loudnorm() const;
  // Mixes `frames` (kinds: 0 file and screen, 1 microphone, 2 far-end) into
  // `out`'s samples per channel and channel count.
  void mix(const std::vector<NBRAudioFrame*>& frames,
           const std::vector<int32_t>& kinds,
           NBRAudioFrame* out);
  int32_t sample_rate() const { return sample_rate_; }

 private:
  mutable std::mutex mutex_;
  const int32_t sample_rate_;
  bool loudnorm_ = false;
  std::vector<int32_t> sum_;
};

}  // namespace nbr

#endif  // VOICE_SIGNAL_SMART_MIX_PROCESSOR_H_
