/*
 * AgcManagerDirect: the analog gain manager. From one loudness measurement
 * it steers the microphone level (through MicVolumeAccess) and the digital
 * compression gain (through GainControl): it lowers the level quickly when
 * the raw capture clips, raises an implausibly low level at start-up, and
 * every analysis window turns the loudness error into a new compression
 * target, approached by 0.05 dB per frame; in analog mode 1 it also moves
 * the microphone level by the part of the error compression cannot cover.
 *
 * Called from the capture path and the configuration setters under the
 * pre-processor's locks; the volume store itself is atomic.
 */
#ifndef VOICE_AGC_AGC_MANAGER_DIRECT_H_
#define VOICE_AGC_AGC_MANAGER_DIRECT_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>

#include "voice/agc/agc_loudness_analyzer.h"
#include "voice/agc/gain_control.h"
#include "voice/base/debug_dumper.h"

namespace nimbra {

// Gain in dB of microphone level 0..255, non-decreasing.
int AgcLevelGainDb(int level);

class AgcManagerDirect {
 public:
  AgcManagerDirect(std::unique_ptr<AgcLoudnessAnalyzer> analyzer,
                   GainControl* gain_control,
                   MicVolumeAccess* mic_volume,
                   int32_t startup_min_level,
                   int32_t clipped_level_min,
                   bool replace_analyzer,
                   bool digital_adaptive_off);
  virtual ~AgcManagerDirect();

  int32_t Initialize(int32_t max_gain_base);
  // All channels one after the other: channels x samples_per_channel.
  void AnalyzeClipping(const int16_t* samples,
                       size_t channels,
                       size_t samples_per_channel);
  void Process(const int16_t* samples, size_t length, int32_t sample_rate);
  int32_t CheckVolumeAndReset();
  void SetMuted(bool muted);
  void SetAnalogMode(int32_t mode);
  void SetMaxGainBase(int32_t base);

  // Replaces the analyser (tests script it); mode as SetAnalogMode's.
  void SetAnalyzerForTesting(std::unique_ptr<AgcLoudnessAnalyzer> analyzer);

  int32_t level() const { return level_; }
  int32_t max_level() const { return max_level_; }
  int32_t max_compression_gain() const { return max_compression_gain_; }
  int32_t target_compression() const { return target_compression_; }
  int32_t compression() const { return compression_; }
  int32_t frames_since_clipped() const { return frames_since_clipped_; }
  bool startup() const { return startup_; }
  AgcLoudnessAnalyzer* analyzer() { return analyzer_.get(); }

  static int LevelForGainChange(int gain, int from);

 private:
  void LimitMaxLevel(int32_t new_max);
  void MoveLevel(int32_t new_level);
  void ApplyLevelError();
  void StepCompression();

  DebugDumper dumper_;
  std::unique_ptr<AgcLoudnessAnalyzer> analyzer_;
  GainControl* gain_control_;
  MicVolumeAccess* mic_volume_;
  int32_t frames_since_clipped_ = 300;
  int32_t level_ = 0;
  int32_t max_level_ = 255;
  int32_t max_compression_gain_ = 12;
  int32_t max_gain_base_ = 12;
  int32_t target_compression_ = 7;
  int32_t compression_ = 7;
  float compression_accumulator_ = 7.0f;
  bool muted_ = false;
  bool check_volume_next_ = true;
  bool startup_ = true;
  bool digital_adaptive_off_;
  int32_t startup_min_level_;
  int32_t clipped_level_min_;
  int32_t last_target_ = 0;
  int32_t analog_mode_ = 0;
};

}  // namespace nimbra

#endif  // VOICE_AGC_AGC_MANAGER_DIRECT_H_
