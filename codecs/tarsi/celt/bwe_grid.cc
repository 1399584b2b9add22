#include "codecs/tarsi/celt/bwe_grid.h"

#include <cstring>

#include "codecs/tarsi/celt/bwe_ops.h"

namespace bwe_grid {

struct RateRow {
  int16_t rate_index;
  int32_t sample_rate;
  int16_t frame_length;
  int16_t min_source_frequency;
  int16_t offsets[5];
  int16_t offset_count;
  int16_t thresholds[2][6];
};

const RateRow kRows[2] = {
    {BWE_RATE_INDEX_12K,
     24000,
     480,
     400,
     {320, 384, 480, 0, 0},
     3,
     {{2540, 0, 0, 0, 0, 0}, {11715, 0, 0, 0, 0, 0}}},
    {BWE_RATE_INDEX_20K,
     48000,
     960,
     400,
     {320, 384, 480, 624, 800},
     5,
     {{2540, 2212, 2785, 0, 0, 0}, {11715, 10813, 5325, 0, 0, 0}}},
};

const RateRow* FindRow(int16_t rate_index) {
  for (const RateRow& row : kRows) {
    if (row.rate_index == rate_index)
      return &row;
  }
  return nullptr;
}

// o scaled by the Q14 factor and moved up to an even line.
int16_t ScaleEven(int16_t o, int16_t factor) {
  if (factor == 16384)
    return o;
  const int32_t o2 = static_cast<int16_t>(o * 2);
  int32_t v = (o2 * factor * 2 + 32768) >> 16;
  v += v & 1;
  return bwe_sat16(v);
}

// k * 16 lines at the Q14 factor, made even.
int16_t SourceStep(int16_t factor, int k) {
  int32_t v = (factor * 64 * k + 32768) >> 16;
  v += v & 1;
  return static_cast<int16_t>(v);
}

}  // namespace bwe_grid

void bwe_grid_setup(BweGrid* grid,
                    int16_t rate_index,
                    int32_t sample_rate,
                    int16_t frame_length,
                    int16_t factor,
                    int16_t min_source_frequency,
                    int16_t /*fixed*/) {
  const bwe_grid::RateRow* row = bwe_grid::FindRow(rate_index);
  memset(grid, 0, sizeof(*grid));
  if (row == nullptr || sample_rate <= 0)
    return;
  const int count = row->offset_count;
  for (int i = 0; i < count; i++)
    grid->band_offsets[i] = bwe_grid::ScaleEven(row->offsets[i], factor);
  grid->band_offset_count = static_cast<int16_t>(count);
  grid->granule_length = bwe_grid::ScaleEven(frame_length, factor);
  grid->refined = 0;
  grid->transform_factor = factor;
  // Line spacing in Hz (25 or 50).
  const int32_t spacing = (sample_rate / 4) * 2 / grid->granule_length;
  grid->start_line = grid->band_offsets[0];
  grid->stop_line = grid->band_offsets[count - 1];
  grid->start_band = 0;
  grid->stop_band = static_cast<int16_t>(count - 1);
  grid->start_frequency = bwe_sat16(spacing * grid->start_line);
  grid->stop_frequency = bwe_sat16(spacing * grid->stop_line);
  int32_t m = min_source_frequency * 2 * grid->granule_length / sample_rate;
  m += m & 1;
  grid->min_source_line = bwe_sat16(m);
  grid->min_source_frequency = bwe_sat16(spacing * grid->min_source_line);
  const int16_t ms = grid->min_source_line;
  if (rate_index == BWE_RATE_INDEX_12K) {
    grid->tile_count = 1;
    grid->tile_band_wrap[0] = 0;
    grid->tile_band_wrap[1] = grid->stop_band;
    grid->tile_source_start[0] =
        bwe_sat16(ms + bwe_grid::SourceStep(factor, 9));
    grid->tile_edges[0] = grid->band_offsets[0];
    grid->tile_edges[1] = grid->stop_line;
  } else {
    grid->tile_count = 3;
    grid->tile_band_wrap[0] = 0;
    grid->tile_band_wrap[1] = 2;
    grid->tile_band_wrap[2] = 3;
    grid->tile_band_wrap[3] = grid->stop_band;
    grid->tile_source_start[0] =
        bwe_sat16(ms + bwe_grid::SourceStep(factor, 9));
    grid->tile_source_start[1] =
        bwe_sat16(ms + bwe_grid::SourceStep(factor, 10));
    grid->tile_source_start[2] =
        bwe_sat16(ms + bwe_grid::SourceStep(factor, 8));
    grid->tile_edges[0] = grid->band_offsets[0];
    grid->tile_edges[1] = grid->band_offsets[2];
    grid->tile_edges[2] = grid->band_offsets[3];
    grid->tile_edges[3] = grid->band_offsets[4];
  }
  memcpy(grid->whitening_threshold, row->thresholds,
         sizeof(grid->whitening_threshold));
  grid->gain_factor = 15811;
  grid->first_band_pull = 3277;
  grid->last_band_factor = 13926;
}

void bwe_grid_refine(BweGrid* grid) {
  grid->refined = 1;
  const int count = grid->band_offset_count;
  int16_t refined[23];
  int n = 0;
  // Each band of width d splits at about 0.45 d, rounded down to even.
  for (int s = 0; s + 1 < count && n + 2 < 23; s++) {
    const int16_t o = grid->band_offsets[s];
    const int16_t d = bwe_sat16(grid->band_offsets[s + 1] - o);
    const int32_t t = static_cast<int16_t>(d * 32);
    int16_t split = bwe_sat16(o + ((t * 58982 + 1691648) >> 22));
    if (split & 1)
      split--;
    refined[n++] = o;
    refined[n++] = split;
  }
  if (count > 0)
    refined[n++] = grid->band_offsets[count - 1];
  memcpy(grid->band_offsets, refined, n * sizeof(int16_t));
  grid->stop_band = static_cast<int16_t>(2 * grid->stop_band);
  for (int p = 0; p <= grid->tile_count && p < 6; p++)
    grid->tile_band_wrap[p] = static_cast<int16_t>(2 * grid->tile_band_wrap[p]);
}

int16_t bwe_configure(int32_t rate_value,
                      int16_t mode,
                      BweConfig* config,
                      int16_t /*rf*/,
                      int16_t fixed) {
  int16_t rate_index;
  if (rate_value == 32000 && mode == 2)
    rate_index = BWE_RATE_INDEX_12K;
  else if (rate_value == 24400 && mode == 3)
    rate_index = BWE_RATE_INDEX_20K;
  else
    return -1;
  const bwe_grid::RateRow* row = bwe_grid::FindRow(rate_index);
  config->sample_rate = row->sample_rate;
  config->frame_length = row->frame_length;
  config->group_limit = 2;
  config->rate_index = rate_index;
  bwe_grid_setup(&config->grids[0], rate_index, row->sample_rate,
                 row->frame_length, 16384, row->min_source_frequency, fixed);
  bwe_grid_setup(&config->grids[1], rate_index, row->sample_rate,
                 row->frame_length, 8192, row->min_source_frequency, fixed);
  return rate_index;
}
