#include "codecs/vexovc1/palette_kernels.h"

#include "codecs/vexovc1/decoder_context.h"

namespace vexovc1 {
namespace palette_kernels {

// One pass over the map: every index is read once and gives the luma sample
// and, at even k and m, the two chroma samples of its 2x2 group. The size is
// a template argument so each kernel has constant trip counts.
template <int N>
inline void Fill(uint8_t* const planes[3],
                 const int32_t strides[3],
                 const uint8_t* map,
                 const uint8_t* const entries[3],
                 int32_t transpose) {
  const int32_t s0 = strides[0];
  const int32_t s1 = strides[1];
  const uint8_t* pal_y = entries[0];
  const uint8_t* pal_cb = entries[1];
  const uint8_t* pal_cr = entries[2];
  uint8_t* y_plane = planes[0];
  uint8_t* cb_plane = planes[1];
  uint8_t* cr_plane = planes[2];
  if (!transpose) {
    for (int m = 0; m < N; ++m) {
      const uint8_t* line = map + N * m;
      uint8_t* y_row = y_plane + m * s0;
      for (int k = 0; k < N; ++k)
        y_row[k] = pal_y[line[k]];
      if (m & 1)
        continue;
      uint8_t* cb_row = cb_plane + (m >> 1) * s1;
      uint8_t* cr_row = cr_plane + (m >> 1) * s1;
      for (int k = 0; k < N; k += 2) {
        const uint8_t idx = line[k];
        cb_row[k >> 1] = pal_cb[idx];
        cr_row[k >> 1] = pal_cr[idx];
      }
    }
    return;
  }
  for (int m = 0; m < N; ++m) {
    const uint8_t* line = map + N * m;
    for (int k = 0; k < N; ++k)
      y_plane[k * s0 + m] = pal_y[line[k]];
    if (m & 1)
      continue;
    for (int k = 0; k < N; k += 2) {
      const uint8_t idx = line[k];
      cb_plane[(k >> 1) * s1 + (m >> 1)] = pal_cb[idx];
      cr_plane[(k >> 1) * s1 + (m >> 1)] = pal_cr[idx];
    }
  }
}

template <int N>
inline void Block(LocalContext* context,
                  int32_t x,
                  int32_t y,
                  void (*fill)(uint8_t* const*,
                               const int32_t*,
                               const uint8_t*,
                               const uint8_t* const*,
                               int32_t)) {
  const INTERFACE_INNER_FRAME& frame = context->current->frame;
  uint8_t* const planes[3] = {
      vexovc1_inner_frame_plane(&frame, 0, 0) + frame.strides[0] * y + x,
      vexovc1_inner_frame_plane(&frame, 1, 0) + frame.strides[1] * (y >> 1) +
          (x >> 1),
      vexovc1_inner_frame_plane(&frame, 2, 0) + frame.strides[2] * (y >> 1) +
          (x >> 1)};
  const int32_t strides[3] = {frame.strides[0], frame.strides[1],
                              frame.strides[2]};
  const PaletteState& state = context->palette_state;
  const uint8_t* const entries[3] = {
      state.entries, state.entries + kPaletteEntriesPerComponent,
      state.entries + 2 * kPaletteEntriesPerComponent};
  fill(planes, strides, state.index_map, entries, state.transpose_flag);
}

}  // namespace palette_kernels

void palette_fill_8(uint8_t* const planes[3],
                    const int32_t strides[3],
                    const uint8_t* map,
                    const uint8_t* const entries[3],
                    int32_t transpose) {
  palette_kernels::Fill<8>(planes, strides, map, entries, transpose);
}

void palette_fill_16(uint8_t* const planes[3],
                     const int32_t strides[3],
                     const uint8_t* map,
                     const uint8_t* const entries[3],
                     int32_t transpose) {
  palette_kernels::Fill<16>(planes, strides, map, entries, transpose);
}

void palette_fill_32(uint8_t* const planes[3],
                     const int32_t strides[3],
                     const uint8_t* map,
                     const uint8_t* const entries[3],
                     int32_t transpose) {
  palette_kernels::Fill<32>(planes, strides, map, entries, transpose);
}

void palette_block_8(LocalContext* context, int32_t x, int32_t y) {
  palette_kernels::Block<8>(context, x, y, palette_fill_8);
}

void palette_block_16(LocalContext* context, int32_t x, int32_t y) {
  palette_kernels::Block<16>(context, x, y, palette_fill_16);
}

void palette_block_32(LocalContext* context, int32_t x, int32_t y) {
  palette_kernels::Block<32>(context, x, y, palette_fill_32);
}

}  // namespace vexovc1
