#include "codecs/tarsi/celt/bwe_params.h"

#include "codecs/tarsi/celt/entdec.h"

namespace bwe_params {

// Level coding: 0 -> mid; 1 0 -> off; 1 1 -> strong.
int16_t ReadLevel(RangeDecoder* dec) {
  if (range_dec_bits(dec, 1) == 0)
    return BWE_WHITENING_MID;
  return range_dec_bits(dec, 1) ? BWE_WHITENING_STRONG : BWE_WHITENING_OFF;
}

}  // namespace bwe_params

int16_t bwe_decode_parameters(BweDecoderState* state,
                              RangeDecoder* dec,
                              int16_t frame_kind,
                              int16_t fixed,
                              int16_t end_band) {
  const int16_t rate_index =
      end_band == 19 ? bwe_configure(32000, 2, &state->config, 0, fixed)
                     : bwe_configure(24400, 3, &state->config, 0, fixed);
  const BweGrid& grid = state->config.grids[frame_kind == 0 ? 0 : 1];
  state->start_line = grid.start_line;
  state->stop_line = grid.stop_line;
  bwe_grid_refine(&state->config.grids[0]);
  bwe_grid_refine(&state->config.grids[1]);
  for (int16_t& level : state->whitening_level)
    level = 0;
  const int tiles = grid.tile_count;
  state->whitening_level[0] = bwe_params::ReadLevel(dec);
  if (range_dec_bits(dec, 1)) {
    for (int p = 1; p < tiles; p++)
      state->whitening_level[p] = bwe_params::ReadLevel(dec);
  } else {
    for (int p = 1; p < tiles; p++)
      state->whitening_level[p] = state->whitening_level[0];
  }
  state->flatten_flag = static_cast<int16_t>(range_dec_bits(dec, 1));
  return rate_index;
}
