/*
 * The VexoAEC canceller's linear adaptive filter, one per capture channel.
 *
 * Every block it takes the channel's capture spectrum C and the
 * delay-aligned render spectrum X and returns per bin an echo estimate Y
 * and the error E = C - Y. Each bin runs three complex FIR filters across
 * blocks (tap i multiplies the same bin of an earlier render block):
 * - the main filter (L taps), changed only by copies of the background
 *   filter when that one is clearly better (promotion);
 * - the background filter (L taps), adapted every block with a variable
 *   step; recovered from the main filter when it falls 3 dB behind and
 *   zeroed when its smoothed error exceeds the smoothed capture power by
 *   9 dB (divergence);
 * - the short filter (N taps, the newest N blocks), adapted with a fixed
 *   normalised step, reloaded from the main filter's newest taps when it
 *   falls 6 dB behind and zeroed on the same 9 dB divergence.
 * Per bin the output comes from the filter with the lowest smoothed error
 * (1.5 dB margins), and the lag of that filter's strongest newest tap goes
 * to the shared record's bin_values for the residual echo suppressor.
 *
 * The spectrum is cut into groups of 80 bins (4 kHz), each with its own
 * filter length L; the last group also takes the Nyquist bin. A group with
 * L = 0 passes the capture through (E = C, Y not written).
 *
 * Plain record with free functions; create allocates every array, process
 * allocates nothing. Not thread-safe (the canceller's capture thread).
 */
#ifndef VOICE_AEC_VEXOAEC_VEXO_AEC_FILTER_H_
#define VOICE_AEC_VEXOAEC_VEXO_AEC_FILTER_H_

#include <stdint.h>

#include <complex>
#include <memory>

#include "voice/aec/vexoaec/vexo_aec_config.h"
#include "voice/aec/vexoaec/vexo_aec_shared_state.h"

namespace nbr {

// vexo_aec_filter_create's code for an FFT size other than 320 and 960.
constexpr int32_t kVexoAecFilterBadSize = 4401;
// vexo_aec_filter_process's code for a bin count other than fft_size/2 + 1.
constexpr int32_t kVexoAecFilterBadBins = 4385;
// Longest filter: the updates work on a conjugated copy of the history
// window of 1024 octets.
constexpr int32_t kVexoAecFilterMaxTaps = 128;

struct VexoAecFilter {
  static constexpr int kMaxGroups = VexoAecFilterParams::kGroups;
  using Complex = std::complex<float>;
  template <typename T>
  using Array = std::unique_ptr<T[]>;

  int32_t fft_size = 0;
  int32_t hop_length = 0;
  int32_t group_count = 0;  // fft_size / 160
  int32_t max_taps = 0;     // A, the largest L of all groups
  int32_t taps[kMaxGroups] = {};
  int32_t short_taps[kMaxGroups] = {};
  int32_t peak_span[kMaxGroups] = {};
  int32_t first_bin[kMaxGroups] = {};
  int32_t end_bin[kMaxGroups] = {};
  int32_t bins = 0;  // fft_size / 2 + 1

  // Per bin, 2A past render spectra; the newest A at history_index ...
  // history_index + A - 1, newest last.
  Array<Complex> history;
  int32_t history_index = 0;
  // Per bin A taps (main, background) or N taps (short), bin-major.
  Array<Complex> main_coeffs;
  Array<Complex> background_coeffs;
  Array<Complex> short_coeffs;
  int32_t short_stride = 0;           // N entries per bin in short_coeffs
  Array<float> render_power_history;  // per bin A values, newest last
  Array<float> render_span_energy;
  Array<float> short_span_energy;
  Array<float> capture_power;           // Sc
  Array<float> render_power;            // Sx
  Array<float> main_error_power;        // SE1
  Array<float> background_error_power;  // SE2
  Array<float> short_error_power;       // SE3
  Array<float> chosen_error_power;      // S12
  Array<float> background_ratio;
  Array<float> short_ratio;
  Array<int32_t> choice;  // 0 main, 1 background, 2 short
  Array<Complex> main_echo;
  Array<Complex> background_echo;
  Array<Complex> short_echo;
  Array<Complex> main_error;
  Array<Complex> background_error;
  Array<Complex> short_error;
  Array<Complex> background_cross;  // smoothed C conj(E2)
  Array<Complex> short_cross;       // smoothed E3 conj(C)
  Array<float> short_echo_power;
  Array<float> render_threshold;
  Array<float> capture_threshold;
  Array<float> background_step;
  Array<float> short_step;
};

// Copies the layout, allocates every array zeroed, thresholds 0.49, step
// scales 1.0. Returns 0; kVexoAecFilterBadSize for another FFT size
// (nothing allocated); -1 (logged, nothing allocated) for a layout it cannot
// run (taps outside 0..128, a short filter longer than a group's filter) or
// when memory runs out.
int32_t vexo_aec_filter_create(const VexoAecFilterParams& params,
                               VexoAecFilter* filter);

// Zeroes every power, spectrum, cross-spectrum, history and coefficient and
// the history index; thresholds 4.1666665 (render) and 4.0 (capture), step
// scales 0.5. Returns 0.
int32_t vexo_aec_filter_reset(VexoAecFilter* filter);

int32_t vexo_aec_filter_free(VexoAecFilter* filter);

// One block: C = `capture`, X = `render` (`bins` bins each); writes Y to
// `echo_out` and E to `error_out`, and the per-bin peak lag to
// shared->bin_values (when `shared` holds them). Returns 0, or
// kVexoAecFilterBadBins (nothing changed) when `bins` is not
// fft_size / 2 + 1 or the filter was not created.
int32_t vexo_aec_filter_process(const std::complex<float>* capture,
                                const std::complex<float>* render,
                                std::complex<float>* echo_out,
                                std::complex<float>* error_out,
                                int32_t bins,
                                VexoAecFilter* filter,
                                VexoAecSharedState* shared);

}  // namespace nbr

#endif  // VOICE_AEC_VEXOAEC_VEXO_AEC_FILTER_H_
