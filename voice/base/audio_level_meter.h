/*
 * AudioLevelMeter: the level meter behind the audio level reports of a
 * stream. The largest absolute sample (the peak) is published on every 11th
 * update, after which the running peak decays to a quarter; every update
 * adds (published peak / 32767)^2 x duration to the total energy and its
 * duration to the total duration. An RMS level in dB below full scale (0 is
 * full scale, 127 silence) is published on every 100th RMS update.
 *
 * Written from the audio thread of its owner, read from the statistics
 * code: the peak updates, Clear, the accessors, the RMS updates and
 * ResetRmsLevel all take the meter's mutex, so readers on other threads see
 * whole publications. AudioPowerMeter is the same kind of record without a
 * lock.
 */
#ifndef VOICE_BASE_AUDIO_LEVEL_METER_H_
#define VOICE_BASE_AUDIO_LEVEL_METER_H_

#include <stddef.h>
#include <stdint.h>

#include <mutex>

#include "voice/base/nbr_audio_frame.h"

namespace nbr {

class VoiceAudioBuffer;

class AudioLevelMeter {
 public:
  static constexpr int kPeakUpdates = 11;
  static constexpr int kRmsUpdates = 100;

  AudioLevelMeter();
  ~AudioLevelMeter();

  // The peak of the frame's int16 samples (0 when muted); a frame without
  // int16 samples is ignored. Only the samples the frame holds are read.
  void ComputeLevel(const NBRAudioFrame& frame, double duration);
  // The same from raw samples; null samples or no samples are ignored.
  void ComputeLevelFromSamples(const int16_t* samples,
                               size_t count,
                               bool muted,
                               double duration);
  // The peak of channel 0's float samples: the full band, or band 0 (the
  // full band when the buffer is not split).
  void ComputeLevelFullBand(const VoiceAudioBuffer& buffer, double duration);
  void ComputeLevelLowBand(const VoiceAudioBuffer& buffer, double duration);
  // Adds the mean square of `count` samples to the RMS period. Returns 0.
  int UpdateRmsLevel(const int16_t* samples, size_t count);
  // Adds the energy of a packed real spectrum of `b` values (DC, Nyquist,
  // then b / 2 - 1 complex pairs), scaled by `a` x `b` at publication; the
  // published level is 4 below the unshifted one. Returns 0.
  int UpdateSpectrumRmsLevel(const float* spectrum, int a, int b);

  int16_t LevelFullRange() const;
  double RmsLevelDb() const;
  // The second RMS level (the spectrum form's unshifted value).
  double SecondRmsLevelDb() const;
  void SetRmsLevelDb(double level);
  double TotalEnergy() const;
  double TotalDuration() const;
  // Peak and RMS state back to the start; total energy and duration stay.
  void Clear();
  void ResetRmsLevel();

 private:
  void UpdatePeak(int16_t peak, double duration);
  // Adds `amount` to the RMS period and publishes on every 100th call: the
  // sample form when `a` is 0, else the spectrum form scaled by a x b. The
  // caller holds the mutex.
  void AddRmsLocked(double amount, int a, int b);

  mutable std::mutex mutex_;
  int16_t running_peak_ = 0;
  int16_t peak_counter_ = 0;
  int16_t published_peak_ = 0;
  double total_energy_ = 0.0;
  double total_duration_ = 0.0;
  double rms_accumulator_ = 0.0;
  double rms_level_ = 127.0;
  double second_rms_level_ = 127.0;
  int32_t rms_counter_ = 0;
};

// A lock-free level record: the RMS levels published every 100th update as
// AudioLevelMeter's, and a smoothed mean square. Used by one thread.
class AudioPowerMeter {
 public:
  // Sample forms (float samples in the int16 scale); no samples do nothing.
  int UpdateFromInt16(const int16_t* samples, size_t count);
  int UpdateFromFloat(const float* samples, size_t count);
  // A packed real spectrum of `b` values (DC, Nyquist, then pairs).
  int UpdateFromPackedSpectrum(const float* spectrum, int a, int b);
  // An interleaved spectrum of b / 2 + 1 complex pairs, DC first.
  int UpdateFromInterleavedSpectrum(const float* spectrum, int a, int b);

  double Level() const { return level_; }
  double SecondLevel() const { return second_level_; }
  double SmoothedMeanSquare() const { return smoothed_mean_square_; }

 private:
  void AddSampleEnergy(double energy, size_t count);
  void AddSpectrumEnergy(double energy, int a, int b);

  double level_ = 127.0;
  double second_level_ = 127.0;
  double accumulator_ = 0.0;
  double smoothed_mean_square_ = 0.0;
  int32_t counter_ = 0;
};

}  // namespace nbr

#endif  // VOICE_BASE_AUDIO_LEVEL_METER_H_
