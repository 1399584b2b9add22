/*
 * VexoAecNs: the noise estimator and suppression gain of VexoAEC. Per bin
 * it tracks a noise floor N under the temporally smoothed magnitude P (both
 * in 16-bit sample units) and derives a gain from r = P / N: min_gain below
 * floor_snr, 1 above unity_snr, linear in between. A dynamic-range check
 * over a long history of short-history sums (bins check_first_bin ..
 * check_end_bin - 1) marks speech-like variation, which stops the floor
 * from rising. The first warmup_blocks - 1 blocks treat everything as noise.
 * It also reports a speech flag (gain-weighted energy share above 0.2) and
 * a signal-to-noise figure.
 *
 * The canceller runs one per capture channel on the error spectrum; the
 * comfort noise stage owns one with its own parameters. Every array is
 * allocated at creation; a block allocates nothing. Not thread-safe: the
 * owner calls it from its capture thread.
 */
#ifndef VOICE_AEC_VEXOAEC_VEXO_AEC_NS_H_
#define VOICE_AEC_VEXOAEC_VEXO_AEC_NS_H_

#include <stdint.h>

#include <complex>
#include <memory>

#include "voice/aec/vexoaec/vexo_aec_config.h"

namespace nbr {

struct VexoAecNs {
  int32_t bins = 0;  // fft_size / 2 + 1
  VexoAecNsParams params;
  int32_t block_count = 0;  // saturates at warmup_blocks + 1
  int32_t check_phase = 0;  // blocks modulo short_history
  float range_flag = 1.0f;
  float speech_flag = 1.0f;
  float gain_slope = 0.0f;
  float gain_offset = 0.0f;
  std::unique_ptr<float[]> magnitude;   // bins
  std::unique_ptr<float[]> short_hist;  // bins x short_history, newest last
  std::unique_ptr<float[]> long_hist;   // bins x long_history, newest last
  std::unique_ptr<float[]> smoothed;    // P
  std::unique_ptr<float[]> noise;       // N
  std::unique_ptr<float[]> gain_sq;     // squared gain of the last block
};

// Copies the parameters, derives the gain line and allocates the zeroed
// arrays. Returns 0; -1 when the parameters cannot describe a stage (an FFT
// size below 2, a history length below 1, a check range outside the bins,
// unity_snr not above floor_snr) or memory runs out, the reason logged and
// `ns` left empty.
int32_t vexo_aec_ns_create(const VexoAecNsParams& params, VexoAecNs* ns);

// block_count 0, range_flag 1, every array zeroed; check_phase and
// speech_flag keep their values. Returns 0 (-1 for a null or empty stage).
int32_t vexo_aec_ns_reset(VexoAecNs* ns);

// Releases the arrays. Returns 0.
int32_t vexo_aec_ns_free(VexoAecNs* ns);

// One block. Returns 5 when `bins` differs from the stage's bin count
// (nothing changes), -1 for a null or empty stage or a null spectrum,
// else 0. With `gain_out` the squared gains are written there; without it
// `out_spectrum` (may be `spectrum`) receives spectrum x squared gain.
int32_t vexo_aec_ns_process(const std::complex<float>* spectrum,
                            std::complex<float>* out_spectrum,
                            float* gain_out,
                            int32_t bins,
                            VexoAecNs* ns);

// The speech flag (1.0 or 0.0); 1.0 for a null stage.
float vexo_aec_ns_speech_flag(const VexoAecNs* ns);

// 10 log10((sum P - m) / (m + 1e-5) + 1e-5), m the smaller of sum P and
// sum N over all bins; 0 for a null or empty stage.
float vexo_aec_ns_snr_db(const VexoAecNs* ns);

// 1.0 when sum |X|^2 g^2 / (sum |X|^2 + 0.0001) > 0.2 over [first, end),
// else 0.0 (0.0 for an empty range or null input).
float vexo_aec_ns_band_speech(const std::complex<float>* spectrum,
                              const float* gains,
                              int32_t first,
                              int32_t end);

}  // namespace nbr

#endif  // VOICE_AEC_VEXOAEC_VEXO_AEC_NS_H_
