// Short-term prediction routines of the CELT layer: autocorrelation,
// Levinson-Durbin recursion, FIR and all-pole filtering (fixed point).
#ifndef CODECS_TARSI_CELT_CELT_LPC_H_
#define CODECS_TARSI_CELT_CELT_LPC_H_

#include <cstdint>

#define CELT_LPC_ORDER 24

// Q12 coefficients of order p from the autocorrelation ac[0..p].
void lpc_from_autocorr(int16_t* lpc, const int32_t* ac, int p);
// y[i] = x[i] + sum_j num[j] x[i-1-j] (x holds ord samples of history).
void fir_filter(const int16_t* x,
                const int16_t* num,
                int16_t* y,
                int n,
                int ord,
                int arch);
// All-pole filter 1 / (1 + sum_j den[j] z^-(j+1)); mem holds the last ord
// outputs (newest first) and is updated. x and y may be the same.
void iir_filter(const int32_t* x,
                const int16_t* den,
                int32_t* y,
                int n,
                int ord,
                int16_t* mem,
                int arch);
// Windowed autocorrelation at lags 0..lag; returns the scaling shift used.
int autocorrelation(const int16_t* x,
                    int32_t* ac,
                    const int16_t* window,
                    int overlap,
                    int lag,
                    int n,
                    int arch);

#endif  // CODECS_TARSI_CELT_CELT_LPC_H_
