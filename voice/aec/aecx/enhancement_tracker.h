/*
 * EnhancementTracker: follows the echo return loss enhancement (capture
 * power over error power) per bin of the 257-bin spectrum
 * (SubbandEnhancement) and over the whole band in log2 units
 * (FullBandEnhancement), from sums over six strongly converged blocks.
 * Learns only after `startup` blocks; a full reset restarts that period, a
 * plain one keeps it. Owned by the canceller state; one thread.
 */
#ifndef VOICE_AEC_AECX_ENHANCEMENT_TRACKER_H_
#define VOICE_AEC_AECX_ENHANCEMENT_TRACKER_H_

#include <stdint.h>

#include "voice/aec/aecx/aecx_config.h"

namespace nbr {

struct FullBandEnhancement {
  int32_t hold;
  float erle_log2;
  float min_log2;
  float max_log2;
  bool valid;
  float inst_log2;
  float quality;
  float inst_max;
  float inst_min;
  float e2_sum;
  float y2_sum;
  int32_t points;

  void Reset();
  void Update(const float* x2,
              const float* y2,
              const float* e2,
              bool converged);
};

struct SubbandEnhancement {
  static constexpr int kBins = 257;

  float min;
  float max[kBins];
  bool onsets_frozen;
  float erle[kBins];
  float onset[kBins];
  bool coming_onset[kBins];
  int32_t hold[kBins - 2];
  float y2[kBins];
  float e2[kBins];
  bool low_render[kBins];
  int32_t points;

  void Reset();
  void Update(const float* x2,
              const float* y2_in,
              const float* e2_in,
              bool converged,
              bool onset_detection);
};

class EnhancementTracker {
 public:
  static constexpr int kBins = SubbandEnhancement::kBins;

  // Bounds from the configuration's echo path: `erle_min`, `erle_max_low`
  // (bins 0..127 and the full-band maximum) and `erle_max_high` (bins
  // 128..256).
  EnhancementTracker(int64_t startup, const AecxConfig& config);

  // Resets both estimates; `full` also restarts the start-up period.
  void Reset(bool full);
  // `x2` render, `y2` capture and `e2` error power (257 floats each).
  void Update(const float* x2,
              const float* y2,
              const float* e2,
              bool converged,
              bool onset_detection);
  // Sub-band maxima (bins 0..127 `max_low`, 128..256 `max_high`) and the
  // full-band maximum.
  void SetLimits(float max_low, float max_high, float max_full);

  const float* erle() const { return subband_.erle; }
  float erle_log2() const { return full_band_.erle_log2; }
  const FullBandEnhancement& full_band() const { return full_band_; }
  const SubbandEnhancement& subband() const { return subband_; }
  int64_t blocks() const { return blocks_; }

 private:
  int64_t startup_;
  FullBandEnhancement full_band_;
  SubbandEnhancement subband_;
  int64_t blocks_ = 0;
};

}  // namespace nbr

#endif  // VOICE_AEC_AECX_ENHANCEMENT_TRACKER_H_
