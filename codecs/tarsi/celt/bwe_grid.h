// Band and tile layout of the bandwidth extension for one configuration and
// frame length. Both sides rebuild their grids every frame with
// bwe_configure; the decoder then splits every band in two (bwe_grid_refine)
// so that each refined pair covers one CELT band.
#ifndef CODECS_TARSI_CELT_BWE_GRID_H_
#define CODECS_TARSI_CELT_BWE_GRID_H_

#include <cstdint>

struct BweGrid {
  int16_t band_offsets[23];
  int16_t band_offset_count;
  int16_t start_frequency;
  int16_t stop_frequency;
  int16_t start_line;
  int16_t stop_line;
  int16_t start_band;
  int16_t stop_band;
  int16_t tile_band_wrap[6];
  int16_t tile_source_start[5];
  int16_t tile_count;
  int16_t min_source_line;
  int16_t min_source_frequency;
  int16_t tile_edges[6];
  int16_t refined;
  int16_t granule_length;
  int16_t transform_factor;           // Q14
  int16_t whitening_threshold[2][6];  // Q13; row 0 mid, row 1 strong
  int16_t gain_factor;                // Q15
  int16_t first_band_pull;            // Q15
  int16_t last_band_factor;           // Q15
};

// Per-side configuration, rebuilt every frame; only `noise_seed` carries
// over between frames.
struct BweConfig {
  int32_t noise_seed;
  int32_t sample_rate;
  int16_t frame_length;
  int16_t group_limit;
  BweGrid grids[2];  // factor 1.0 (20 ms frames), factor 0.5 (10 ms frames)
  int16_t rate_index;
};

// Rate indices of the two configurations.
#define BWE_RATE_INDEX_12K 6
#define BWE_RATE_INDEX_20K 10

// Maps (rate value, mode) to a rate index (32000/2 -> 6, 24400/3 -> 10) and
// builds both grids; any other pair gives -1 and leaves the config alone.
int16_t bwe_configure(int32_t rate_value,
                      int16_t mode,
                      BweConfig* config,
                      int16_t rf,
                      int16_t fixed);
void bwe_grid_setup(BweGrid* grid,
                    int16_t rate_index,
                    int32_t sample_rate,
                    int16_t frame_length,
                    int16_t factor,
                    int16_t min_source_frequency,
                    int16_t fixed);
void bwe_grid_refine(BweGrid* grid);

#endif  // CODECS_TARSI_CELT_BWE_GRID_H_
