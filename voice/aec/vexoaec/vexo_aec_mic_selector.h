/*
 * The VexoAEC canceller's two-microphone selector: in the canceller's
 * two-microphone mode only one of two capture channels is processed and
 * sent, and this record decides which.
 *
 * Two vote counters feed the choice:
 * - the level vote, every frame, on the high-passed capture blocks: one
 *   microphone nearly silent (smoothed RMS below 100) while the other is
 *   loud (above 500, more than 20 dB apart) gives the loud one a vote and
 *   takes one from the other; both loud and similar takes one from each;
 *   a 200-vote lead decides (and clears both counters);
 * - the echo vote, from the canceller's initialisation until its first
 *   decision, on the linear filter's echo estimates: while both carry
 *   strong echo the one with less echo gains; a 500-vote lead decides.
 * A level decision always takes precedence; before any decision the choice
 * is microphone 0.
 *
 * Plain record with free functions; no allocation, not thread-safe (the
 * canceller's capture thread only).
 */
#ifndef VOICE_AEC_VEXOAEC_VEXO_AEC_MIC_SELECTOR_H_
#define VOICE_AEC_VEXOAEC_VEXO_AEC_MIC_SELECTOR_H_

#include <stdint.h>

#include <complex>

namespace nbr {

struct VexoAecMicSelector {
  float smoothing = 0.0f;  // weight of the new value in both smoothers
  float echo_level[2] = {0.0f, 0.0f};
  float mic_level[2] = {0.0f, 0.0f};  // kept by init
  float echo_threshold = 0.0f;
  int32_t echo_phase = 0;  // 1 running, 2 just decided, 0 finished
  int32_t bins = 0;
  int32_t echo_votes[2] = {0, 0};
  int32_t level_votes[2] = {0, 0};  // kept by init
  int32_t echo_vote_cap = 0;
  int32_t level_vote_cap = 0;
  int32_t echo_margin = 0;
  int32_t level_margin = 0;
  int32_t echo_one_shot = 0;
  int32_t echo_choice = -1;
  int32_t level_choice = -1;
  int32_t current = 0;
};

// Sets every field but mic_level and level_votes (which a value-initialised
// record starts at zero): smoothing 0.9, threshold 1000, caps 1000, margins
// 500 (echo) and 200 (level), echo phase 1, one-shot, no choice, current 0.
void vexo_aec_mic_selector_init(int32_t bins, VexoAecMicSelector* selector);

// Level vote from `mics` blocks of `n` samples (capture_blocks[m]); -1 unless
// `mics` is 1 or 2 and the blocks are given (n > 0), else 0.
int32_t vexo_aec_mic_selector_update_levels(const float* const* capture_blocks,
                                            int32_t mics,
                                            int32_t n,
                                            VexoAecMicSelector* selector);

// Echo vote from the two echo estimates of `bins` bins each; `error_spectra`
// is not read. -1 unless `mics` is 2, else 0.
int32_t vexo_aec_mic_selector_update_echo(
    int32_t mics,
    const std::complex<float>* const* echo_spectra,
    const std::complex<float>* const* error_spectra,
    VexoAecMicSelector* selector);

// The level choice if any, else the echo choice if any (either is stored in
// `current`), else `current`.
int32_t vexo_aec_mic_selector_choice(VexoAecMicSelector* selector);

int32_t vexo_aec_mic_selector_phase(const VexoAecMicSelector* selector);

}  // namespace nbr

#endif  // VOICE_AEC_VEXOAEC_VEXO_AEC_MIC_SELECTOR_H_
