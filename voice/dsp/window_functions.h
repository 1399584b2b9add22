/*
 * Symmetric window generators. Each fills the caller's array w of n values;
 * symmetric means the denominator is n - 1, so w[0] and w[n - 1] are the
 * window's end points. A periodic window of length N is the first N values
 * of the symmetric one over N + 1 points (the phase vocoder's square-root
 * Hann window is made that way).
 *
 * The first half is computed in double precision and stored as float, then
 * mirrored. n = 1 gives the single value 1.0; n <= 0 or a null array writes
 * nothing.
 */
#ifndef VOICE_DSP_WINDOW_FUNCTIONS_H_
#define VOICE_DSP_WINDOW_FUNCTIONS_H_

#include <stdint.h>

namespace nbr {

// alpha - (1 - alpha) x cos(2 pi i / (n - 1)).
void GeneralizedHammingWindow(float* w, int32_t n, float alpha);
// 0.5 - 0.5 x cos(2 pi i / (n - 1)).
void HannWindow(float* w, int32_t n);
// 0.54 - 0.46 x cos(2 pi i / (n - 1)), the constants in single precision.
void HammingWindow(float* w, int32_t n);
// The square root of the Hann window.
void SqrtHannWindow(float* w, int32_t n);
// Cosine tapers over the fraction alpha of the window (half at each end)
// around a flat top of 1.0. alpha <= 0 (or not a number) gives all ones;
// alpha above 1 counts as 1 (the Hann window).
void TukeyWindow(float* w, int32_t n, float alpha);
// I0(beta x sqrt(1 - ((2 i - n + 1) / (n - 1))^2)) / I0(beta), with I0 of
// bessel_i0(); beta = 0 gives all ones.
void KaiserWindow(float* w, int32_t n, float beta);

}  // namespace nbr

#endif  // VOICE_DSP_WINDOW_FUNCTIONS_H_
