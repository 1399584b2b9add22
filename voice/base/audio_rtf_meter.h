/*
 * AudioRtfMeter: the real-time factor of an audio processing stage, the
 * processing time divided by the duration of the audio it handled. The sums
 * are published as one ratio on every 201st sample and then start again;
 * until the first publication the factor reads 0. Reset clears the counter
 * and the published factor but keeps the sums, which flow into the next
 * publication. A negative processing time or a duration that is not a
 * positive number is refused. Thread-safe: every operation takes the
 * meter's mutex.
 */
#ifndef VOICE_BASE_AUDIO_RTF_METER_H_
#define VOICE_BASE_AUDIO_RTF_METER_H_

#include <stdint.h>

#include <mutex>

namespace nbr {

class AudioRtfMeter {
 public:
  static constexpr int16_t kSamplesPerPublication = 201;

  void AddSample(int64_t processing_ns, double duration_ns) {
    if (processing_ns < 0 || !(duration_ns > 0.0) ||
        duration_ns > 1e300) {  // also refuses NaN and infinity
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    processing_sum_ += static_cast<double>(processing_ns);
    duration_sum_ += duration_ns;
    const int16_t c = counter_;
    counter_ = static_cast<int16_t>(c + 1);
    if (c == kSamplesPerPublication - 1) {
      rtf_ = processing_sum_ / duration_sum_;
      counter_ = 0;
      processing_sum_ = 0.0;
      duration_sum_ = 0.0;
    }
  }
  double GetRtf() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return rtf_;
  }
  void Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    counter_ = 0;
    rtf_ = 0.0;
  }

 private:
  mutable std::mutex mutex_;
  int16_t counter_ = 0;
  double rtf_ = 0.0;
  double processing_sum_ = 0.0;
  double duration_sum_ = 0.0;
};

}  // namespace nbr

#endif  // VOICE_BASE_AUDIO_RTF_METER_H_
