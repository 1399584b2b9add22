/*
 * SubtractorX: the linear echo subtractor of the AEC3 canceller. One 10 ms
 * block at a time it estimates the echo in the 257-bin capture spectrum and
 * subtracts it, in two stages in series:
 *
 *  - the NLMS stage: a PartitionedFilter over `filter_length_a` render
 *    partitions, adapted where the narrow coherence mask permits, with a
 *    per-bin step that follows the coherence and grows where the second
 *    stage holds more of the echo;
 *  - the stage-wise stage: `filter_length_b` partitions adapted on the NLMS
 *    output one after the other, each a per-bin Wiener solution from
 *    recursively averaged cross- and auto-spectra, gated by the wide mask
 *    and a render power above 20000.
 *
 * A subtractor that reads a second render channel (the cascade subtractor)
 * runs without the NLMS stage. Each stage's output is limited so that it
 * never adds power: the NLMS error to 1.2 x the capture power, the final
 * error (bins 0..255) to 1.1 x the NLMS error. A stage that diverges (only
 * judged above a capture level of 100000, and only where both stages run)
 * is reset and logged.
 *
 * SelectRender() picks the render spectra of the block: the active view's
 * ring at the estimated delay, or a combined ring (front + main) when both
 * references are active. With neither reference active, a missing ring or
 * no combined ring it returns an empty selection, and Process() then passes
 * the capture through unchanged without adapting (logged once).
 *
 * Nothing is allocated after construction. Capture thread of the echo
 * remover only.
 */
#ifndef VOICE_AEC_AECX_SUBTRACTOR_X_H_
#define VOICE_AEC_AECX_SUBTRACTOR_X_H_

#include <stdint.h>

#include <vector>

#include "voice/aec/aecx/aecx_rings.h"
#include "voice/aec/aecx/echo_path_change.h"
#include "voice/aec/aecx/partitioned_filter.h"
#include "voice/aec/aecx/subtractor_summary.h"
#include "voice/common/windowed_fft.h"

namespace nbr {

// The render spectra of one block, as SubtractorX::SelectRender() chose
// them: a ring's spectra and their count. Empty when nothing was chosen.
struct RenderSelection {
  const SplitSpectrum* spectra = nullptr;
  int32_t count = 0;

  bool empty() const { return spectra == nullptr || count <= 0; }
};

class SubtractorX {
 public:
  static constexpr int kBins = kAecxPowerBins;
  // Render power at or below which the stage-wise filter does not adapt.
  static constexpr float kStageMinRenderPower = 20000.0f;
  // Capture level at or below which no divergence is judged.
  static constexpr float kDivergenceMinCapture = 100000.0f;

  // `second_front` / `second_main`: read the second render channel's ring
  // of that view; either one turns the NLMS stage off. Negative lengths
  // count as 0.
  SubtractorX(bool second_front,
              bool second_main,
              int64_t filter_length_a,
              int64_t filter_length_b,
              int simd);
  SubtractorX(const SubtractorX&) = delete;
  SubtractorX& operator=(const SubtractorX&) = delete;
  ~SubtractorX();

  // Coherence thresholds of the two steps: (0.6, 0.5) for a saturated
  // capture, else (0.7, 0.6). Called before every Process().
  void SetSaturation(bool saturated);

  // A new delay (`delay_change` non-zero) clears both filters; the NLMS step
  // is kept. Anything else changes nothing.
  void HandleEchoPathChange(const EchoPathChange& change);

  // Chooses the render spectra of this block and sets render_index():
  //  - only the front (main) reference active: that view's ring (its second
  //    ring with `second_front` / `second_main`) at the delay, one block less
  //    when the delay exceeds 1 and the estimator allows the step;
  //  - both active: `combined` filled with the sum of the two rings from
  //    their delayed positions (one block less when both steps are allowed),
  //    render_index() 0;
  //  - neither, a missing view or ring, or no combined ring: empty.
  RenderSelection SelectRender(bool front_active,
                               bool main_active,
                               int32_t front_delay,
                               bool front_step,
                               int32_t main_delay,
                               bool main_step,
                               const RenderView* front,
                               const RenderView* main,
                               FftRing* combined);

  // One block. `coherence` holds the coherence detector's 257 per-bin
  // values, `y2` the capture power; writes E and E2 (257 floats) and the
  // summary fields this subtractor owns: the NLMS level, the filter powers
  // (both stages on), the error level and, with `cascade_index` 0, the
  // capture level. `simd` selects the partition power kernels.
  void Process(int simd,
               const RenderSelection& render,
               const SplitSpectrum& y,
               const float* coherence,
               const float* y2,
               SplitSpectrum* e,
               float* e2,
               SubtractorSummary* summary,
               int cascade_index);

  // Written by the coherence detector before Process(): the narrow mask
  // (higher threshold) gates the NLMS adaptation, the wide one the
  // stage-wise adaptation. 257 values of 0 or 1.
  uint64_t* narrow_mask() { return narrow_mask_; }
  uint64_t* wide_mask() { return wide_mask_; }

  const float* step() const { return step_; }
  const PartitionedFilter& nlms() const { return nlms_; }
  const std::vector<SplitSpectrum>& stage_filter() const {
    return stage_filter_;
  }
  const std::vector<SplitSpectrum>& cross() const { return cross_; }
  const std::vector<AecxPowerSpectrum>& power() const { return power_; }
  bool second_front() const { return second_front_; }
  bool second_main() const { return second_main_; }
  bool nlms_on() const { return nlms_on_; }
  bool stage_on() const { return stage_on_; }
  int64_t length_a() const { return length_a_; }
  int64_t length_b() const { return length_b_; }
  int32_t render_index() const { return render_index_; }
  float nlms_threshold() const { return nlms_threshold_; }
  float stage_threshold() const { return stage_threshold_; }

 private:
  void ClearStageFilter();

  uint64_t narrow_mask_[kBins];
  uint64_t wide_mask_[kBins];
  float step_[kBins];
  PartitionedFilter nlms_;
  std::vector<SplitSpectrum> stage_filter_;
  std::vector<SplitSpectrum> cross_;
  std::vector<AecxPowerSpectrum> power_;
  bool second_front_;
  bool second_main_;
  bool nlms_on_;
  bool stage_on_ = true;
  int64_t length_a_;
  int64_t length_b_;
  float stage_step_ = 0.3f;
  int32_t render_index_ = 0;
  float nlms_threshold_ = 0.8f;
  float stage_threshold_ = 0.7f;

  // Per-block work areas.
  float x2_[kBins];
  float mu_[kBins];
  float e2_nlms_[kBins];
  SplitSpectrum e_nlms_;
  SplitSpectrum echo_;
  std::vector<AecxPowerSpectrum> stage_power_;
  AecxPowerSpectrum stage_sum_;
  bool empty_render_logged_ = false;
};

}  // namespace nbr

#endif  // VOICE_AEC_AECX_SUBTRACTOR_X_H_
