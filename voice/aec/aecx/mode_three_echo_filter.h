/*
 * ModeThreeEchoFilter: the linear echo stage of the echo remover's mode 3,
 * in place of the subtractor, the coherence detector and the cascade stage.
 *
 * It keeps a small three-partition filter per candidate lag. For every lag
 * the main delay estimator flags, it measures the four-block render-capture
 * coherence at that lag, adapts the lag's filter only in the bins where the
 * coherence is high (and only when the lag's overall coherence is), and
 * forms that lag's error spectrum Y - S. The error of the candidate with the
 * smallest residual (a later lag wins unless its error exceeds 1.1 times the
 * best so far) becomes the block's E; with no candidate E is zero, so the
 * whole block counts as echo. Bins 0, 1, 255 and 256 of E are always zero,
 * and a bin whose error power exceeds 1.15 times the capture power is
 * replaced by the capture.
 *
 * Only the main render reference is used. Filters of lags that are not
 * candidates keep their coefficients. The lag count is clamped to
 * 1..EchoDelayEstimator::kMaxLags (logged), the lags the estimator can flag;
 * at most `candidates` flagged lags are processed in a block. Missing or
 * empty rings give E = 0 (logged once per object). Capture thread only;
 * nothing is allocated after construction.
 */
#ifndef VOICE_AEC_AECX_MODE_THREE_ECHO_FILTER_H_
#define VOICE_AEC_AECX_MODE_THREE_ECHO_FILTER_H_

#include <stdint.h>

#include <vector>

#include "voice/aec/aecx/aecx_rings.h"
#include "voice/aec/aecx/subtractor_summary.h"
#include "voice/common/windowed_fft.h"

namespace nbr {

class ModeThreeEchoFilter {
 public:
  static constexpr int32_t kPartitions = 3;
  // Blocks summed for the coherence.
  static constexpr int32_t kHistory = 4;
  // Bins [kBandLow, kBandHigh) of the overall coherence.
  static constexpr int32_t kBandLow = 12;
  static constexpr int32_t kBandHigh = 72;

  explicit ModeThreeEchoFilter(int32_t delay_lag_count);

  // One block. `flags` holds 1 for each candidate lag (as the main delay
  // estimator marked them), `candidates` their number. The capture rings are
  // the remover's (newest block at the write position), `main_view` the main
  // render delay buffer's. Writes `error` (E), `error_power` (257 floats,
  // E2) and the summary's error and capture levels.
  void Process(const std::vector<int32_t>& flags,
               int32_t candidates,
               const FftRing& capture_spectra,
               const PowerRing& capture_powers,
               const RenderView* main_view,
               SplitSpectrum* error,
               float* error_power,
               SubtractorSummary* summary);

  int32_t lag_count() const { return lag_count_; }
  // Filter, smoothed cross-spectrum and smoothed render power of one lag
  // and partition.
  const SplitSpectrum& coeffs(int32_t lag, int32_t partition) const {
    return coeffs_[kPartitions * lag + partition];
  }
  const SplitSpectrum& cross(int32_t lag, int32_t partition) const {
    return cross_[kPartitions * lag + partition];
  }
  const float* power(int32_t lag, int32_t partition) const {
    return power_[kPartitions * lag + partition].data();
  }
  // Overall coherence and per-bin coherence (bin 0 holds the overall
  // value) of the last lag processed.
  float last_coherence() const { return overall_; }
  const float* bin_coherence() const { return bin_coherence_; }

 private:
  static constexpr int32_t kBins = SplitSpectrum::kStride;

  // Fills overall_ and bin_coherence_ for `lag`.
  void Coherence(int32_t lag,
                 const FftRing& capture_spectra,
                 const PowerRing& capture_powers,
                 const RenderView& view);
  // Adapts and applies the filter of `lag`; writes the candidate spectrum
  // and returns its error energy.
  float Filter(int32_t lag,
               const SplitSpectrum& capture,
               const RenderView& view,
               SplitSpectrum* output);
  bool RingsUsable(const FftRing& capture_spectra,
                   const PowerRing& capture_powers,
                   const RenderView* view);

  int32_t lag_count_;
  float step_ = 0.3f;
  float lag_threshold_ = 0.7f;
  float bin_threshold_ = 0.65f;
  std::vector<SplitSpectrum> coeffs_;
  std::vector<SplitSpectrum> cross_;
  std::vector<std::vector<float>> power_;
  float overall_ = 0.0f;
  float bin_coherence_[kBins];
  // Four-block sums of the coherence.
  double sxy_re_[kBins];
  double sxy_im_[kBins];
  double sxx_[kBins];
  double syy_[kBins];
  // The summed filter response S and the candidate in work.
  SplitSpectrum response_;
  SplitSpectrum candidate_;
  bool bad_rings_logged_ = false;
};

}  // namespace nbr

#endif  // VOICE_AEC_AECX_MODE_THREE_ECHO_FILTER_H_
