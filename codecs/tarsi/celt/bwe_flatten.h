// Spectral flattening of the bandwidth extension: a short linear predictor
// run across frequency. flatten_detect estimates it and its prediction gain
// from a spectrum, schur_parcor is the reflection-coefficient recursion it
// uses, flatten_apply filters lines with it.
#ifndef CODECS_TARSI_CELT_BWE_FLATTEN_H_
#define CODECS_TARSI_CELT_BWE_FLATTEN_H_

#include <cstdint>

// Lines of the array given to flatten_detect (line 160 first).
#define BWE_FLATTEN_FIRST_LINE 160
#define BWE_FLATTEN_LINES 640

// Returns 0 when max_order < 1, else 1. A (max_order entries), q_a, gain
// (Q7) and order are written only when the detection completes; a silent
// third of the range makes it give up and leaves them as they were.
int16_t flatten_detect(const int32_t* lines,
                       int16_t start,
                       int16_t stop,
                       int16_t max_order,
                       int16_t* A,
                       int16_t* q_a,
                       int16_t* gain,
                       int16_t* order,
                       int16_t exponent);
// Reflection coefficients k[0..order) and residual energies e[0..order] of
// the lag sums r[0..order] (modified); returns the residual energy.
int32_t schur_parcor(int32_t* r, int16_t* k, int32_t* e, int16_t order);
// Filters X[first .. end) in place with the prediction-error filter
// y[k] = x[k] + sum A[i] x[k - i] / 2^q_a (i = 1 .. order - 1); lines before
// `first` count as 0.
void flatten_apply(int32_t* X,
                   int16_t first,
                   int16_t end,
                   const int16_t* A,
                   int16_t q_a,
                   int16_t order);

#endif  // CODECS_TARSI_CELT_BWE_FLATTEN_H_
