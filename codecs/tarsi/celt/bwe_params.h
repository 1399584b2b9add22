// Parameters of the bandwidth extension carried in the one-octet side
// channel `celt_bwe_data` of a hybrid multiple-description frame: one
// whitening level per tile and the flattening flag.
#ifndef CODECS_TARSI_CELT_BWE_PARAMS_H_
#define CODECS_TARSI_CELT_BWE_PARAMS_H_

#include <cstdint>

#include "codecs/tarsi/celt/bwe_grid.h"
#include "codecs/tarsi/celt/entcode.h"

// Whitening levels of a tile.
#define BWE_WHITENING_OFF 0
#define BWE_WHITENING_MID 1
#define BWE_WHITENING_STRONG 2

// Lines kept for the flattening analysis: 160 up to the stop line.
#define BWE_ANALYSIS_FIRST_LINE 160
#define BWE_ANALYSIS_LINES 640

// The decoder's extension state, at the head of the CELT decoder. Only
// `config.noise_seed` carries over from frame to frame.
struct BweDecoderState {
  int16_t start_line;
  int16_t stop_line;
  int16_t flatten_flag;
  BweConfig config;
  int16_t whitening_level[6];
};

// The encoder's extension state, at the head of the CELT encoder: all zero
// after set-up and untouched by a reset. The flatness memories carry over
// between frames in which the extension runs; the rest is per frame.
struct BweEncoderState {
  BweConfig config;
  int16_t whitening_level[6];
  int32_t sfm_previous[6];  // unsmoothed flatness ratio, Q16
  int16_t sfm_smoothed[6];  // Q13
  int16_t flatten_flag;
  int32_t analysis_lines[BWE_ANALYSIS_LINES];  // spectrum from line 160
  int16_t spectrum_exponent;
};

// Reads the frame's parameters from the side decoder (initialised on the one
// octet) and builds the refined grids. frame_kind is 0 for 20 ms frames and
// 2 otherwise; end_band 19 selects the 12 kHz configuration. Returns the
// rate index. Reads past the octet yield zeros, so any octet decodes.
int16_t bwe_decode_parameters(BweDecoderState* state,
                              RangeDecoder* dec,
                              int16_t frame_kind,
                              int16_t fixed,
                              int16_t end_band);

#endif  // CODECS_TARSI_CELT_BWE_PARAMS_H_
