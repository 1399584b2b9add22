// CELT bit allocation (RFC 6716 4.3.3): splits a frame's bit budget between
// the bands' pulse vectors and fine energy, decoding the band skip flags and
// the stereo parameters on the way. Budgets are in 1/8 bit.
#ifndef CODECS_TARSI_CELT_RATE_H_
#define CODECS_TARSI_CELT_RATE_H_

#include <cstdint>

#include "codecs/tarsi/celt/entcode.h"
#include "codecs/tarsi/celt/modes.h"

// log2 of 1..24 in 1/8 bit, rounded up.
extern const uint8_t LOG2_FRAC_TABLE[24];

// Largest bit budget each band can use (see compute_band_caps).
void compute_band_caps(const OpusMdcCustomMode* mode,
                       int* caps,
                       int lm,
                       int channels);

// Splits `total` eighth bits between the bands; returns the number of coded
// bands. The encoder (encode = 1) writes the band skip, intensity and dual
// stereo choices (its skip decision uses prev, the last frame's coded bands,
// and signal_bandwidth, the last band with signal); the decoder reads them.
int compute_band_allocation(const OpusMdcCustomMode* mode,
                            int start,
                            int end,
                            const int* offsets,
                            const int* cap,
                            int alloc_trim,
                            int* intensity,
                            int* dual_stereo,
                            int32_t total,
                            int32_t* balance,
                            int* pulses,
                            int* ebits,
                            int* fine_priority,
                            int channels,
                            int lm,
                            RangeCoder* coder,
                            int encode,
                            int prev,
                            int signal_bandwidth);

// Pulse count whose cost is closest to `bits` for a band, and back.
int bits2pulses(const OpusMdcCustomMode* mode, int band, int lm, int bits);
int pulses2bits(const OpusMdcCustomMode* mode, int band, int lm, int pulses);

#endif  // CODECS_TARSI_CELT_RATE_H_
