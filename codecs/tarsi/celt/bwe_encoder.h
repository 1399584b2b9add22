// The bandwidth-extension encoder: from the MDCT spectrum of a hybrid frame
// it decides how noise-like each tile of the extension range is (whitening
// level) and whether the flattening filter helps, and writes both into the
// one-octet side coder.
#ifndef CODECS_TARSI_CELT_BWE_ENCODER_H_
#define CODECS_TARSI_CELT_BWE_ENCODER_H_

#include <cstdint>

#include "codecs/tarsi/celt/bwe_params.h"
#include "codecs/tarsi/celt/entcode.h"

// x: the first channel's spectrum, lines 0 .. n - 1, real value
// x / 2^(31 - spectrum_exponent). frame_kind 0 for 20 ms frames, else 2;
// end_band 19 selects the 12 kHz configuration. transient is always 0 here
// and reserved is not read; channels x n sizes the power array. With a
// null side coder nothing is written but the state is updated. Returns the
// rate index.
int16_t bwe_encode_frame(BweEncoderState* state,
                         RangeEncoder* side,
                         const int32_t* x,
                         int16_t spectrum_exponent,
                         int16_t transient,
                         int16_t frame_kind,
                         int16_t end_band,
                         int16_t reserved,
                         int16_t channels,
                         int16_t n,
                         int16_t fixed);

#endif  // CODECS_TARSI_CELT_BWE_ENCODER_H_
