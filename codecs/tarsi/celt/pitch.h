// Pitch analysis of the CELT layer (fixed point): decimation with
// whitening, cross-correlation and the coarse-to-fine lag search.
#ifndef CODECS_TARSI_CELT_PITCH_H_
#define CODECS_TARSI_CELT_PITCH_H_

#include <cstdint>

// Halves the rate of the C channels x[c][0..len) into x_lp[0..len/2),
// whitened by a 4th-order predictor and a 5-tap FIR.
void pitch_decimate(int32_t* const x[],
                    int16_t* x_lp,
                    int len,
                    int C,
                    int arch);
// xcorr[k] = sum_j x[j] y[j + k], k < max_pitch; returns max(1, max xcorr).
int32_t pitch_cross_correlation(const int16_t* x,
                                const int16_t* y,
                                int32_t* xcorr,
                                int len,
                                int max_pitch,
                                int arch);
// The lag of y (len + max_pitch samples) that best matches x_lp.
void pitch_coarse_search(const int16_t* x_lp,
                         const int16_t* y,
                         int len,
                         int max_pitch,
                         int* pitch,
                         int arch);
void pitch_find_best(const int32_t* xcorr,
                     const int16_t* y,
                     int len,
                     int max_pitch,
                     int* best_pitch,
                     int yshift,
                     int32_t maxcorr);

// xy / sqrt(xx yy) in Q15 (0 when any input is 0).
int16_t pitch_gain(int32_t xy, int32_t xx, int32_t yy);
// Checks the sub-multiples 1/2 .. 1/15 of the lag *t0 (in samples of the
// undecimated signal; x is decimated by 2 and holds maxperiod / 2 samples of
// history) against thresholds biased toward the previous period; updates
// *t0 and returns the pitch gain in Q15.
int16_t pitch_octave_check(int16_t* x,
                           int maxperiod,
                           int minperiod,
                           int n,
                           int* t0,
                           int prev_period,
                           int16_t prev_gain,
                           int arch);

#endif  // CODECS_TARSI_CELT_PITCH_H_
