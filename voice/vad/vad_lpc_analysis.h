// Autocorrelation and Levinson-Durbin recursion in double, shared by the
// feature extractor of the voice activity detector and its pitch analysis.
#ifndef VOICE_VAD_VAD_LPC_ANALYSIS_H_
#define VOICE_VAD_VAD_LPC_ANALYSIS_H_

#include <stddef.h>

namespace nbr {

// r[k] = sum_{n=0}^{N-1-k} x[n] x[n+k] for k = 0..order (order < N).
void AutoCorrelation(double* r, const double* x, size_t N, size_t order);

// The prediction polynomial a[0..order] (a[0] = 1) and the reflection
// coefficients k[0..order-1] of the autocorrelation r[0..order]; returns the
// final prediction error. An r[0] below 1e-10 gives a = (1, 0, ..., 0), zero
// reflection coefficients and 0.
double LevinsonDurbin(double* a, double* k, const double* r, size_t order);

}  // namespace nbr

#endif  // VOICE_VAD_VAD_LPC_ANALYSIS_H_
