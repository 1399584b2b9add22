/*
 * Open-loop pitch analysis of the neural denoiser: plain three-tap
 * decimation, a coarse and a fine correlation search, and the check that
 * brings a multiple of the period back to the period itself.
 *
 * The denoiser runs them on its 576-sample history of high-passed 16 kHz
 * input: d = PitchDownsample(history, 576, 1); j = PitchSearch(d + 128, d,
 * 320, 196); T = 256 - j; gain = RemoveDoubling(d, 256, 20, 320, &T,
 * previous period, previous gain). The caller provides every buffer at the
 * lengths stated; nothing is allocated.
 */
#ifndef VOICE_NS_DENOISER_PITCH_H_
#define VOICE_NS_DENOISER_PITCH_H_

namespace nbr {

// d[i] = 0.5 * (0.5 * (x[2i-1] + x[2i+1]) + x[2i]) for i = 1..len/2-1,
// d[0] = 0.5 * (0.5 * x[1] + x[0]); `x` holds `channels` (1 or 2) arrays
// of `len` samples, whose results are added.
void PitchDownsample(const float* const* x, int len, int channels, float* d);
// xcorr[i] = sum_{j<len} x[j] * y[i + j] for i < max_pitch; `y` holds
// len + max_pitch - 1 samples.
void PitchXcorr(const float* x,
                const float* y,
                int len,
                int max_pitch,
                float* xcorr);
// The two best lags of `xcorr` against the energy of `y`.
void FindBestPitch(const float* xcorr,
                   const float* y,
                   int len,
                   int max_pitch,
                   int* best_pitch);
// The lag (0..max_pitch-1) of `y` that best matches `x_lp`; `x_lp` holds
// len/2 samples, `y` len/2 + max_pitch/2 samples. At most 1024 lags.
int PitchSearch(const float* x_lp, const float* y, int len, int max_pitch);
// Checks the submultiples of `*period` (at 2:1 decimation) against `x`,
// which holds max_period/2 + n/2 samples; writes the final period (at the
// full rate, at least `min_period`) and returns the pitch gain.
float RemoveDoubling(const float* x,
                     int max_period,
                     int min_period,
                     int n,
                     int* period,
                     int prev_period,
                     float prev_gain);

}  // namespace nbr

#endif  // VOICE_NS_DENOISER_PITCH_H_
