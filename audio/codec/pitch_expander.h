/*
 * PitchExpander: the concealment signal of one channel while packets are
 * lost. At the first call of a loss it analyses the last 32 ms of its
 * channel of the shared ConcealSyncBuffer (pitch by correlation on a ~4 kHz
 * decimated signal, refined by a distortion search and an exact
 * correlation; periodicity; a 6th-order LPC model); each call then appends
 * one pitch period to its pending output: a voiced part (the repeated
 * period) and an unvoiced part (random excitation through the LPC filter),
 * mixed so the signal turns from voiced to noise, muted step by step, plus a
 * faint low-pass comfort noise whose level follows the recent signal.
 * Fixed point except the rate-dependent lengths. Used from one thread.
 */
#ifndef AUDIO_CODEC_PITCH_EXPANDER_H_
#define AUDIO_CODEC_PITCH_EXPANDER_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "audio/codec/conceal_sample_buffers.h"

namespace nbr {

// The fixed pseudo-random table of the unvoiced excitation (256 values,
// unit variance in Q13).
const int16_t* ConcealRandomTable();

class RandomSequence {
 public:
  void Generate(size_t count, int16_t* out);
  void AddToIncrement(int16_t k) {
    increment_ = static_cast<int16_t>((increment_ + k) & 255);
  }
  void set_increment(int16_t increment) { increment_ = increment; }
  int16_t increment() const { return increment_; }

 private:
  int32_t seed_ = 777;
  int16_t increment_ = 1;
};

struct ExpandChannelState {
  ExpandChannelState() : expand_vector0(0), expand_vector1(0) {}
  int16_t mute_factor = 16384;
  int16_t ar_filter[7] = {0};
  int16_t ar_filter_state[6] = {0};
  int16_t ar_gain = 0;
  int16_t ar_gain_scale = 0;
  int16_t voice_mix_factor = 0;
  int16_t current_voice_mix_factor = 0;
  SampleRing expand_vector0;
  SampleRing expand_vector1;
  bool onset = false;
  int32_t mute_slope = 0;
};

class PitchExpander {
 public:
  PitchExpander(int sample_rate, size_t channel, ConcealSyncBuffer* sync);
  virtual ~PitchExpander();

  virtual void Reset();
  virtual int ExpandOnePeriod();
  virtual void PrepareForNormalAfterLoss();
  virtual void PrepareForMergeAfterLoss();
  virtual size_t OverlapLength() const { return overlap_length_; }

  bool IsMuted() const;
  bool ExpansionLimitReached() const { return consecutive_expansions_ >= 200; }
  void TrackNoiseLevel(size_t count);
  void SetSyncBuffer(ConcealSyncBuffer* sync) { sync_ = sync; }

  std::vector<int16_t>& pending() { return pending_; }
  const std::vector<int16_t>& pending() const { return pending_; }
  int16_t noise_level() const { return noise_level_; }
  void set_noise_level(int16_t level) { noise_level_ = level; }
  const ExpandChannelState& state() const { return *state_; }
  size_t max_lag() const { return max_lag_; }
  const size_t* expansion_lags() const { return expand_lags_; }
  int current_lag_index() const { return current_lag_index_; }
  int consecutive_expansions() const { return consecutive_expansions_; }
  // N(k) of this rate: k times the rate / 8000, truncated.
  size_t RateLength(int k) const;

 private:
  void Analyse(int16_t* random_vector);
  void DecimatedCorrelation(const int16_t* h, int16_t* c) const;
  void ComfortNoise(int16_t* out, size_t length);

  std::unique_ptr<RandomSequence> random_;
  ConcealSyncBuffer* sync_;
  bool first_expansion_ = true;
  int sample_rate_;
  size_t channel_;
  int consecutive_expansions_ = 0;
  size_t overlap_length_;
  size_t max_lag_ = 0;
  size_t expand_lags_[3] = {0, 0, 0};
  int lag_index_direction_ = 0;
  int current_lag_index_ = 0;
  bool stop_muting_ = false;
  std::unique_ptr<ExpandChannelState> state_;
  std::vector<int16_t> pending_;
  int16_t noise_level_ = 20;
  int16_t noise_prev_in_ = 0;
  int16_t noise_prev_out_ = 0;
  float rate_factor_;
  std::vector<int16_t> random_vector_;
};

}  // namespace nbr

#endif  // AUDIO_CODEC_PITCH_EXPANDER_H_
