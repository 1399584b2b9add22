// Pulse vector quantisation of band shapes (RFC 6716 4.3.4): the pulse
// search and coding of a band, decoding of a pulse vector into a unit-norm
// band, the spreading rotation, and renormalisation of a band vector.
#ifndef CODECS_TARSI_CELT_VQ_H_
#define CODECS_TARSI_CELT_VQ_H_

#include <cstdint>

#include "codecs/tarsi/celt/entcode.h"

#define CELT_SPREAD_NONE 0
#define CELT_SPREAD_LIGHT 1
#define CELT_SPREAD_NORMAL 2
#define CELT_SPREAD_AGGRESSIVE 3

// Rotates a band to spread (dir > 0) or unspread (dir < 0) its energy.
void pvq_spread_rotation(int16_t* X,
                         int len,
                         int dir,
                         int stride,
                         int K,
                         int spread);
// Finds the vector of K pulses in N dimensions closest in direction to X
// (made non-negative in place) and writes it, signs restored, to iy;
// returns its squared norm.
int16_t pvq_search(int16_t* X, int* iy, int K, int N);
// Spreads X, codes its closest K-pulse vector with `enc` and, with resynth,
// puts the quantised shape scaled to `gain` back into X; returns the mask of
// blocks that received pulses.
unsigned VexoO_alg_quant(int16_t* X,
                         int N,
                         int K,
                         int spread,
                         int B,
                         RangeEncoder* enc,
                         int16_t gain,
                         int resynth,
                         int arch);
// Decodes K pulses in N dimensions into X scaled to `gain`; returns the mask
// of blocks that received pulses.
unsigned VexoO_alg_unquant(int16_t* X,
                           int N,
                           int K,
                           int spread,
                           int B,
                           RangeDecoder* dec,
                           int16_t gain);
// Angle between X and Y in Q14 of a quarter turn (0: all in X, 16384: all
// in Y); with `stereo` the angle between the mid and side of the channels.
int stereo_angle(const int16_t* X,
                 const int16_t* Y,
                 int stereo,
                 int N,
                 int arch);
// Scales X to the norm `gain` (Q15).
void renormalise_band_vector(int16_t* X, int N, int16_t gain, int arch);

#endif  // CODECS_TARSI_CELT_VQ_H_
