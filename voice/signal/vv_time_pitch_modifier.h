/*
 * VVTimePitchModifier: changes the speed of 10 ms blocks of 16-bit audio.
 * Each output block of rate / 100 samples per channel is made from speed x
 * that many input samples per channel (RequiredInput), resampled linearly
 * onto the output block. The pitch shift is kept in the configuration and
 * checked, but this form does not shift the pitch.
 */
#ifndef VOICE_SIGNAL_VV_TIME_PITCH_MODIFIER_H_
#define VOICE_SIGNAL_VV_TIME_PITCH_MODIFIER_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "voice/base/nbr_audio_frame.h"

namespace nbr {

struct VVTimePitchConfig {
  int32_t sample_rate = 48000;
  int32_t channels = 1;
  int32_t pitch_semitones = 0;  // -12..12
  int32_t speed_percent = 100;  // 50..200
};

class VVTimePitchModifier {
 public:
  // 0, or -1 for a configuration outside the ranges (left unchanged).
  int32_t Reconfigure(const VVTimePitchConfig& config);
  const VVTimePitchConfig& config() const { return config_; }
  // Input samples per channel needed for `output_samples` per channel.
  size_t RequiredInput(size_t output_samples) const;
  // Replaces the frame's samples (RequiredInput of one block per channel)
  // by one 10 ms output block.
  void Process(NBRAudioFrame* frame);

 private:
  VVTimePitchConfig config_;
  std::vector<int16_t> scratch_;
};

// A modifier for `config`, or null (logged "init tpm failed") when the
// configuration is outside the ranges.
std::unique_ptr<VVTimePitchModifier> create_vv_time_pitch_modifier(
    const VVTimePitchConfig& config);

}  // namespace nbr

#endif  // VOICE_SIGNAL_VV_TIME_PITCH_MODIFIER_H_
