/*
 * The VexoAEC canceller's residual echo suppressor, one per capture
 * channel.
 *
 * Every block it estimates, per bin, the echo the linear filter left
 * behind: from the filter's echo estimate (scaled by a tracked
 * error-to-echo ratio) and from the render magnitude at the filter's
 * strongest lag (scaled by a smoothed path gain); the bin gain is the
 * Wiener-like share of the smoothed error power above that residual. During
 * the first `mute_countdown` active render blocks of each bin (again after a
 * delay jump of more than 4 blocks) a bin is muted and held muted for up to
 * `mute_hold` - 1 inactive blocks. Bin gains are combined with band gains
 * over cumulative bands, smoothed over time and blended across band edges;
 * bins above `active_bins` get a gate gain against the loudest residual of
 * the working band. The canceller multiplies the error spectrum by the
 * result.
 *
 * Plain record with free functions; create allocates every array, process
 * allocates nothing. Not thread-safe (the canceller's capture thread).
 */
#ifndef VOICE_AEC_VEXOAEC_VEXO_AEC_SUPPRESSOR_H_
#define VOICE_AEC_VEXOAEC_VEXO_AEC_SUPPRESSOR_H_

#include <stdint.h>

#include <complex>
#include <memory>

#include "voice/aec/vexoaec/vexo_aec_config.h"
#include "voice/aec/vexoaec/vexo_aec_shared_state.h"

namespace nbr {

// vexo_aec_suppressor_process's code for a bin count other than
// fft_size / 2 + 1 (or a suppressor that was not created).
constexpr int32_t kVexoAecSuppressorBadBins = 1;

struct VexoAecSuppressor {
  static constexpr int kMaxBands = VexoAecSuppressorParams::kMaxBands;
  template <typename T>
  using Array = std::unique_ptr<T[]>;

  VexoAecSuppressorParams params;  // copied at creation
  int32_t bins = 0;                // fft_size / 2 + 1

  Array<float> capture_mag;
  Array<float> echo_mag;
  Array<float> error_mag;
  Array<float>
      render_mag_history;  // per bin render_history_blocks, newest last
  Array<float> path_gain;
  Array<float> echo_ratio;
  Array<float> residual_a;
  Array<float> residual_b;
  Array<float> error_power;
  Array<float> bin_gain;
  Array<int32_t> countdown;
  Array<int32_t> hold;
  Array<float> gain;  // output gain, smoothed across blocks
  float band_error[kMaxBands] = {};
  float band_gained_error[kMaxBands] = {};
  float band_render[kMaxBands] = {};
  float band_gain[kMaxBands] = {};
  int32_t band_state[kMaxBands] = {};  // 0 quiet render, 1 echo, 2 other
};

// Copies `params`, allocates and initialises every array (countdown at
// mute_countdown, path gain and echo ratio at their start values, band
// states 2, output gain 0). Returns 0, or -1 (logged, nothing allocated) for
// parameters it cannot run (FFT size other than 320 and 960, a render
// history outside 1..64, active bins or band edges beyond the spectrum,
// more bands than 16, edges out of order) or when memory runs out.
int32_t vexo_aec_suppressor_create(const VexoAecSuppressorParams& params,
                                   VexoAecSuppressor* suppressor);

// Zeroes every array, then restores the start values as create does.
int32_t vexo_aec_suppressor_reset(VexoAecSuppressor* suppressor);

int32_t vexo_aec_suppressor_free(VexoAecSuppressor* suppressor);

// One block from the capture C, aligned render X, echo estimate Y and error
// E (`bins` bins each). Reads the shared record's bin_values (per-bin lag of
// the linear filter's strongest tap; 0 without them) and its two delays.
// Writes the gains to `gain_out`, or with a null `gain_out` multiplies
// `error` by them in place. Returns 0, or kVexoAecSuppressorBadBins with
// nothing changed.
int32_t vexo_aec_suppressor_process(const std::complex<float>* capture,
                                    const std::complex<float>* render,
                                    const std::complex<float>* echo,
                                    std::complex<float>* error,
                                    float* gain_out,
                                    int32_t bins,
                                    VexoAecSuppressor* suppressor,
                                    const VexoAecSharedState* shared);

}  // namespace nbr

#endif  // VOICE_AEC_VEXOAEC_VEXO_AEC_SUPPRESSOR_H_
