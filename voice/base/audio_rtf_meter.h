/*
 * AudioRtfMeter: the real-time factor of an audio processing step, the
 * processing time divided by the duration of the audio it produced, over
 * every sample added. Thread-safe.
 */
#ifndef VOICE_BASE_AUDIO_RTF_METER_H_
#define VOICE_BASE_AUDIO_RTF_METER_H_

#include <stdint.h>

#include <mutex>

namespace nbr {

class AudioRtfMeter {
 public:
  void AddSample(int64_t processing_ns, int64_t audio_ns) {
    if (processing_ns < 0 || audio_ns <= 0) {
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    processing_ns_ += processing_ns;
    audio_ns_ += audio_ns;
  }
  // Clears the sums.
  void Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    processing_ns_ = 0;
    audio_ns_ = 0;
  }
  double GetRtf() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return audio_ns_ > 0 ? static_cast<double>(processing_ns_) / audio_ns_
                         : 0.0;
  }

 private:
  mutable std::mutex mutex_;
  int64_t processing_ns_ = 0;
  int64_t audio_ns_ = 0;
};

}  // namespace nbr

#endif  // VOICE_BASE_AUDIO_RTF_METER_H_
