// Syntax of palette-coded coding units (8-bit, 4:2:0 or monochrome): the
// palette from the predictor and signalled entries, the index map from its
// index and copy-above runs in traverse scan, the escape samples, and the
// predictor update for the next palette coding unit of the slice.
#ifndef CODECS_VEXOVC1_PALETTE_SYNTAX_H_
#define CODECS_VEXOVC1_PALETTE_SYNTAX_H_

#include <cstdint>

#include "codecs/vexovc1/cabac_decoder.h"

namespace vexovc1 {

// One palette predictor buffer. `size` is kept in 8 bits; a stored value
// with bit 7 set counts as 128.
struct PalettePredictor {
  uint8_t size;
  uint8_t entries[3][128];
};

inline int palette_predictor_size(const PalettePredictor* predictor) {
  return (predictor->size & 0x80) ? 128 : predictor->size;
}

// Inputs and results of one palette coding unit.
struct PaletteCu {
  // Inputs.
  int32_t log2_size;  // 3, 4 or 5
  int32_t palette_max_size;
  int32_t max_predictor_size;
  int32_t components;          // 1 (monochrome) or 3
  int32_t qp_delta_to_decode;  // cu_qp_delta_enabled and not yet coded
  int32_t transquant_bypass;
  // Results.
  uint8_t palette[3 * 128];  // Y at 0, Cb at 128, Cr at 256
  int32_t current_size;
  int32_t max_index;
  int32_t num_indices;
  uint8_t escape_present;
  uint8_t transpose;
  uint8_t copy_above_final;
  uint8_t qp_delta_coded;
  int32_t qp_delta;
  uint8_t reuse[128];
  uint16_t index_idc[1024];
  uint8_t index_map[32 * 32];  // raster order of the (transposed) block
};

// The traverse scan of an n x n block (n = 8, 16, 32): position p of the
// scan as a raster position (row * n + column); rows alternate direction.
const uint16_t* palette_traverse_scan(int32_t n);

// Parses the palette and index map of `cu` (inputs filled). 0, or 1 after
// logging. Reads the predictor, does not change it.
int32_t decode_palette_cu_syntax(CabacDecoder* decoder,
                                 ContextStates* states,
                                 const PalettePredictor* predictor,
                                 PaletteCu* cu);

// Reads the escape values of `cu` after its reconstruction and writes them
// into the planes (Y, Cb, Cr at the coding unit's top-left, chroma at half
// resolution): luma over the whole block, then Cb and Cr at even rows and
// columns, in traverse order of the (transposed) block. qp: Qp'Y, Qp'Cb,
// Qp'Cr. 0, or 1 after logging.
int32_t decode_palette_escapes(CabacDecoder* decoder,
                               const PaletteCu* cu,
                               const int32_t qp[3],
                               uint8_t* const planes[3],
                               const int32_t strides[3]);

// The sample of a lossy escape value: Clip3(0, 255, ((value *
// levelScale[qP % 6]) << (qP / 6) + 32) >> 6), negative qP taken as 0.
uint8_t palette_escape_sample(uint32_t value, int32_t qp);

// Writes into `next` the current palette followed by the entries of `old`
// not reused, up to max_predictor_size entries.
void palette_update_predictor(const PaletteCu* cu,
                              const PalettePredictor* old,
                              PalettePredictor* next);

}  // namespace vexovc1

#endif  // CODECS_VEXOVC1_PALETTE_SYNTAX_H_
