/*
 * AudioLevelMeter: the peak and RMS level of a stream of 16-bit audio, its
 * total duration and an energy estimate. The peak is published every 11th
 * update (the running peak then decays to a quarter), the RMS level (0..127
 * below full scale) every 100th RMS update. Thread-safe: the producer
 * updates while other threads read.
 */
#ifndef VOICE_BASE_AUDIO_LEVEL_METER_H_
#define VOICE_BASE_AUDIO_LEVEL_METER_H_

#include <stddef.h>
#include <stdint.h>

#include <mutex>

#include "voice/base/nbr_audio_frame.h"

namespace nbr {

class AudioLevelMeter {
 public:
  static constexpr int kPeakUpdates = 11;
  static constexpr int kRmsUpdates = 100;

  // Ignores empty input; a muted block counts with peak 0.
  void Update(const int16_t* samples,
              size_t count,
              bool muted,
              double duration_s);
  // The same from a frame's 16-bit samples.
  void ComputeLevel(const NBRAudioFrame& frame, double duration_s);
  void UpdateRmsLevel(const int16_t* samples, size_t count);

  int16_t LevelFullRange() const;
  double RmsLevelDb() const;
  double TotalEnergy() const;
  double TotalDuration() const;
  void Clear();
  void ResetRms();

 private:
  mutable std::mutex mutex_;
  int32_t running_peak_ = 0;
  int16_t published_peak_ = 0;
  int peak_count_ = 0;
  double total_energy_ = 0.0;
  double total_duration_ = 0.0;
  double rms_sum_ = 0.0;
  size_t rms_samples_ = 0;
  int rms_count_ = 0;
  double rms_level_db_ = 127.0;
};

}  // namespace nbr

#endif  // VOICE_BASE_AUDIO_LEVEL_METER_H_
