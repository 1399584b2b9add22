/*
 * EchoDelayEstimator: finds the delay, in 10 ms blocks, between one render
 * reference and the echo it leaves in the capture signal.
 *
 * The echo remover owns one per render reference and calls Estimate() once
 * per block. The search has two stages: every candidate lag is compared
 * cheaply through 32-bit "bit spectra" (one bit per sampled bin: is the bin
 * above its local mean), and the few most promising lags are then checked
 * exactly with a three-block coherence between the complex capture and
 * render spectra. The coherence of the best candidate feeds long-term lag
 * scores; the lag with the highest score wins, with hysteresis: a step of
 * +1 block (or +1/+2 in two-level mode) to a lag of 3 or more is held back
 * and reported through GetHeldStep(), and in two-level mode (background
 * level below 2) a new lag must win 11 blocks in a row before it is
 * returned.
 *
 * The rings are only read: the capture rings from their write position
 * (the newest block), the render view's rings from their read position
 * (the block the render delay buffer aligned); both are written backwards,
 * so position + 1 is the previous block.
 *
 * The tables hold at most kMaxLags lags; SetLagCount() clamps its argument
 * to 1..kMaxLags (logged). Bad rings (null, empty or with power spectra
 * shorter than 257 bins) leave the estimate unchanged and are logged once
 * per object. Capture thread only; nothing is allocated after construction.
 */
#ifndef VOICE_AEC_AECX_ECHO_DELAY_ESTIMATOR_H_
#define VOICE_AEC_AECX_ECHO_DELAY_ESTIMATOR_H_

#include <stdint.h>

#include <vector>

#include "voice/aec/aecx/aecx_rings.h"

namespace nbr {

// One entry of the capture or render history.
struct BitSpectrumEntry {
  bool valid = false;
  uint32_t bits = 0;
};

// The bit spectrum of `power` (at least 257 bins): bit k tells whether bin
// first_bin + k * bin_stride is above its 21-tap local mean. Render
// spectra are biased up by 1e-7 and capture spectra down, so silence gives
// all bits for render and none for capture (both invalid). With
// `energy_test`, a quiet spectrum (sum of the sampled bins times 2^-15
// below 100 for capture, 10 for render, 15 for render in two-level mode)
// is invalid; otherwise an entry is valid when 0.1 < density < 0.9.
BitSpectrumEntry ComputeBitSpectrum(const float* power,
                                    int32_t first_bin,
                                    int32_t bin_stride,
                                    bool render,
                                    bool energy_test,
                                    bool two_level_mode);

class EchoDelayEstimator {
 public:
  static constexpr int32_t kMaxLags = 80;
  static constexpr int32_t kCaptureHistory = 5;
  static constexpr int32_t kMaxRenderHistory = kMaxLags + 4;
  // The mode in which Estimate() returns the number of candidate lags.
  static constexpr int32_t kCandidateMode = 3;
  // Most candidates any frame can hold: 15 from the groups and the
  // smoothed maximum's lag on top.
  static constexpr int32_t kMaxCandidates = 16;

  // Per-lag similarities with their maximum and its lag.
  struct SimilarityTable {
    float values[kMaxLags];
    float maximum;
    int32_t index;
  };

  // `first_bin` and `bin_stride` choose the 32 sampled bins; values whose
  // 21-tap means would leave bins 0..256 are replaced by 32 and 4 (logged).
  EchoDelayEstimator(int32_t first_bin, int32_t bin_stride);

  // N = `count` clamped to 1..kMaxLags; clears the capture history, the
  // similarity tables, the hit counters and the update count; scores 0.5,
  // current lag 0.
  void SetLagCount(int32_t count);
  // Keeps N; clears both histories and positions, the similarity tables,
  // the update count, the current lag and the held step and score; scores
  // back to 0.5, hit counters 0, activity true.
  void Reset();
  // Two-level mode when `level` is below 2.
  void SetBackgroundLevel(int32_t level);

  // One block. Returns the lag (blocks) or, in kCandidateMode, the number
  // of candidate lags, each of which is marked with 1 in `candidates` (its
  // first N flags are cleared first; a null table or one shorter than N
  // holds no candidates). `view` is the render delay buffer's view.
  int32_t Estimate(const FftRing& capture_spectra,
                   const PowerRing& capture_powers,
                   const RenderView* view,
                   int32_t mode,
                   std::vector<int32_t>* candidates,
                   bool allow_step_down);

  int32_t GetHeldStep() const { return held_step_; }
  bool GetLagDecreased() const { return lag_decreased_; }
  bool GetLagAlert() const { return lag_alert_; }

  int32_t lag_count() const { return lag_count_; }
  int32_t first_bin() const { return first_bin_; }
  int32_t bin_stride() const { return bin_stride_; }
  int32_t current_lag() const { return current_lag_; }
  int32_t update_count() const { return update_count_; }
  bool two_level_mode() const { return two_level_mode_ != 0; }
  bool enough_activity() const { return enough_activity_; }
  float held_score() const { return held_score_; }
  float lag_score(int32_t lag) const { return lag_scores_[lag]; }
  int32_t lag_hits(int32_t lag) const { return lag_hits_[lag]; }
  const SimilarityTable& similarity() const { return similarity_; }
  const SimilarityTable& smoothed_similarity() const {
    return smoothed_similarity_;
  }
  // The newest capture and render history entries.
  const BitSpectrumEntry& newest_capture() const {
    return capture_history_[capture_position_];
  }
  const BitSpectrumEntry& newest_render() const {
    return render_history_[render_position_];
  }

 private:
  // Steps 3 and 4: per-lag similarity, activity and smoothing.
  void UpdateSimilarity(int32_t mode);
  // Step 5: fills candidates_ and candidate_mark_.
  void SelectCandidates(int32_t mode);
  void AddCandidate(int32_t lag);
  // Step 7: the three-block coherence of every candidate into
  // coherence_; returns the largest.
  float ComputeCoherence(const FftRing& capture_spectra,
                         const PowerRing& capture_powers,
                         const RenderView& view);
  // Steps 8 to 10.
  void UpdateScores(float best_coherence);
  int32_t Decide(bool allow_step_down);
  bool RingsUsable(const FftRing& capture_spectra,
                   const PowerRing& capture_powers,
                   const RenderView* view);
  void ClearSimilarity();

  int32_t lag_count_ = kMaxLags;
  int32_t render_history_size_ = kMaxLags + 4;
  float lag_scores_[kMaxLags];
  int32_t update_count_ = 0;
  int32_t first_bin_;
  int32_t bin_stride_;
  int32_t capture_position_ = 0;
  int32_t lag_hits_[kMaxLags];
  BitSpectrumEntry capture_history_[kCaptureHistory];
  int32_t render_position_ = 0;
  BitSpectrumEntry render_history_[kMaxRenderHistory];
  SimilarityTable similarity_;
  SimilarityTable smoothed_similarity_;
  bool enough_activity_ = true;
  float zero_fraction_limit_ = 0.95f;
  int32_t current_lag_ = 0;
  float held_score_ = 0.0f;
  int32_t held_step_ = 0;
  int32_t two_level_mode_ = 0;
  bool lag_decreased_ = false;
  bool lag_alert_ = false;
  // This block's candidates, in the order they were chosen.
  int32_t candidates_[kMaxCandidates];
  int32_t candidate_count_ = 0;
  bool candidate_mark_[kMaxLags];
  // The coherence of candidates_[i].
  float coherence_[kMaxCandidates];
  bool bad_rings_logged_ = false;
};

}  // namespace nbr

#endif  // VOICE_AEC_AECX_ECHO_DELAY_ESTIMATOR_H_
