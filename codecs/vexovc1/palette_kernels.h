// Sample reconstruction of palette-coded coding units (8-bit 4:2:0): the
// index map of an N x N coding unit is mapped through the palette into the
// luma plane and, from the top-left index of each 2x2 group, into both
// chroma planes. Escape-coded samples come out with the palette entry of
// the escape index; the coding-unit decoder writes their values afterwards.
#ifndef CODECS_VEXOVC1_PALETTE_KERNELS_H_
#define CODECS_VEXOVC1_PALETTE_KERNELS_H_

#include <cstdint>

namespace vexovc1 {

struct LocalContext;

constexpr int kPaletteEntriesPerComponent = 128;

// The palette of the coding unit being decoded, as the fill kernels read it.
struct PaletteState {
  uint8_t transpose_flag;  // non-zero: the index map is in column order
  uint8_t escape_flag;     // non-zero: the coding unit has escape samples
  // Y entries at offset 0, Cb at 128, Cr at 256; one index selects the same
  // position in all three.
  const uint8_t* entries;
  // Index of position k (fastest) in line m (slowest) at k + N * m.
  uint8_t index_map[32 * 32];
};

// Writes an N x N coding unit (N = 8, 16, 32). planes/strides: Y, Cb, Cr;
// the Cb stride serves both chroma planes (strides[2] is not read).
// Not transposed, map[k + N*m] is row m, column k; transposed, row k,
// column m. Every index must be below 128.
void palette_fill_8(uint8_t* const planes[3],
                    const int32_t strides[3],
                    const uint8_t* map,
                    const uint8_t* const entries[3],
                    int32_t transpose);
void palette_fill_16(uint8_t* const planes[3],
                     const int32_t strides[3],
                     const uint8_t* map,
                     const uint8_t* const entries[3],
                     int32_t transpose);
void palette_fill_32(uint8_t* const planes[3],
                     const int32_t strides[3],
                     const uint8_t* map,
                     const uint8_t* const entries[3],
                     int32_t transpose);

// Reconstructs the coding unit at luma position (x, y) of the context's
// current picture from the context's palette state.
void palette_block_8(LocalContext* context, int32_t x, int32_t y);
void palette_block_16(LocalContext* context, int32_t x, int32_t y);
void palette_block_32(LocalContext* context, int32_t x, int32_t y);

}  // namespace vexovc1

#endif  // CODECS_VEXOVC1_PALETTE_KERNELS_H_
