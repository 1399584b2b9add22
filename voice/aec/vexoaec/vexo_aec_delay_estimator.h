/*
 * The VexoAEC canceller's delay estimator: how many blocks the echo lags
 * behind the render signal.
 *
 * Per block it compares, bin by bin over [first_bin, end_bin), the
 * phase-normalised capture spectrum with the normalised render spectra of
 * the last L = max_lag_blocks / decimation blocks, smooths the cross-spectra
 * over time (0.8), takes the lag of highest coherence and lets strong peaks
 * (coherence above 0.3) vote in a decaying histogram. The lag one below the
 * peak (lag_offset) collects the votes; a winner needs more than
 * vote_threshold votes, and the reported delay moves only when the winner
 * differs from it by more than the hysteresis. The owner adds the offset
 * back when it reports the echo delay.
 *
 * Render bins of magnitude 2.0 or less take no part; a block whose render
 * spectrum is silent in every analysed bin changes nothing.
 *
 * Plain record with free functions; Create allocates every array, Estimate
 * allocates nothing. Not thread-safe (the canceller's capture thread).
 */
#ifndef VOICE_AEC_VEXOAEC_VEXO_AEC_DELAY_ESTIMATOR_H_
#define VOICE_AEC_VEXOAEC_VEXO_AEC_DELAY_ESTIMATOR_H_

#include <stdint.h>

#include <complex>
#include <memory>

#include "voice/aec/vexoaec/vexo_aec_config.h"
#include "voice/aec/vexoaec/vexo_aec_shared_state.h"

namespace nbr {

struct VexoAecDelayEstimator {
  int32_t block_counter = 0;  // blocks seen, modulo decimation
  int32_t decimation = 1;
  int32_t analysis_size = 0;  // K = analysis_size / 2 + 1 bins per array
  int32_t first_bin = 0;
  int32_t end_bin = 0;
  int32_t delay = 0;      // reported delay in blocks
  int32_t best_lag = 0;   // current vote winner
  int32_t lag_count = 0;  // L
  int32_t vote_threshold = 0;
  int32_t lag_offset = 0;
  int32_t hysteresis = 0;
  std::unique_ptr<float[]> near_magnitude;                        // K
  std::unique_ptr<std::complex<float>[]> near_normalised;         // K
  std::unique_ptr<float[]> far_magnitude_history;                 // K x 2L
  std::unique_ptr<std::complex<float>[]> far_normalised_history;  // K x 2L
  int32_t history_fill = 0;  // oldest of the last L history entries
  std::unique_ptr<std::complex<float>[]> cross_spectrum;  // K x L
  std::unique_ptr<int32_t[]> votes;                       // L
  std::unique_ptr<float[]> coherence;                     // L
};

// Fills the record from `params` and allocates every array zeroed. Returns 0,
// or -1 (logged, record left empty) for parameters it cannot work with (no
// lag, decimation below 1, an analysed band outside the analysis size) or
// when memory runs out.
int32_t vexo_aec_delay_estimator_create(const VexoAecDelayParams& params,
                                        VexoAecDelayEstimator* estimator);

// One block. `capture` is the capture spectrum of one channel (at least
// end_bin bins). `render_history` is the canceller's window of past render
// spectra, bin-major: bin k's 2 x `history_length` entries start at
// k x 2 x `history_length`, and the last `history_length` lie at
// `history_index` ... `history_index` + `history_length` - 1, newest last.
// `block_length` is not read. Writes the shared record's previous and
// current delay when the block took part; returns the delay in blocks (the
// unchanged delay for a record that was not created).
int32_t vexo_aec_delay_estimator_estimate(
    const std::complex<float>* capture,
    const std::complex<float>* render_history,
    int32_t block_length,
    int32_t history_length,
    VexoAecDelayEstimator* estimator,
    VexoAecSharedState* shared,
    int32_t history_index);

// The vote of one block whose coherence peak is `peak` at `lag` (steps run
// by Estimate after the peak search): a peak above 0.3 votes with weight 1
// to 4 for max(lag - lag_offset, 0), decaying every other lag; the winner
// with more than vote_threshold votes becomes best_lag; the delay follows
// best_lag beyond the hysteresis. Returns the delay.
int32_t vexo_aec_delay_estimator_vote(float peak,
                                      int32_t lag,
                                      VexoAecDelayEstimator* estimator);

// Counters, delay, best lag and every array back to zero.
int32_t vexo_aec_delay_estimator_reset(VexoAecDelayEstimator* estimator);
int32_t vexo_aec_delay_estimator_free(VexoAecDelayEstimator* estimator);

}  // namespace nbr

#endif  // VOICE_AEC_VEXOAEC_VEXO_AEC_DELAY_ESTIMATOR_H_
