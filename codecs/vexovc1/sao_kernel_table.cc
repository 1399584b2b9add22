#include "codecs/vexovc1/sao_kernel_table.h"

#include <cstring>

#include "codecs/vexovc1/decoder_context.h"
#include "codecs/vexovc1/main_kernel_table.h"
#include "codecs/vexovc1/sao_edge_rows.h"

namespace vexovc1 {
namespace sao_kernel_table_internal {

inline uint8_t SaoClip(int v) {
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}
inline int SaoSign(int v) {
  return (v > 0) - (v < 0);
}

// One row of the edge offset, sample by sample.
struct SaoEdgeRow {
  const int16_t* table;
  void operator()(uint8_t* row,
                  const uint8_t* cur,
                  const uint8_t* a,
                  const uint8_t* b,
                  int x_begin,
                  int x_end) const {
    for (int x = x_begin; x < x_end; ++x) {
      const int v = cur[x];
      row[x] = SaoClip(v + table[SaoSign(v - a[x]) + SaoSign(v - b[x]) + 2]);
    }
  }
};

}  // namespace sao_kernel_table_internal

namespace ski = sao_kernel_table_internal;

void sao_filter_block(uint8_t* samples,
                      int32_t stride,
                      const uint8_t* left,
                      const uint8_t* above,
                      const int16_t* table,
                      int32_t code,
                      int32_t width,
                      int32_t height,
                      uint32_t flags) {
  if (width <= 0 || height <= 0)
    return;
  if (code == kSaoBandCode) {
    for (int y = 0; y < height; ++y) {
      uint8_t* row = samples + y * stride;
      for (int x = 0; x < width; ++x)
        row[x] = ski::SaoClip(row[x] + table[row[x] >> 3]);
    }
    return;
  }
  const int cls = code - kSaoEdgeCode;
  if (cls < 0 || cls > 3)
    return;
  sao_edge_rows_internal::SaoFilterEdgeRows(samples, stride, left, above, cls,
                                            width, height, flags,
                                            ski::SaoEdgeRow{table});
}

void sao_kernel_table_init(SaoKernelTable* table, int32_t bit_depth) {
  if (bit_depth != 8)
    return;
  // The main table's kernel set decides for both entries.
  const KernelSet set = main_kernel_table_kernel_set();
  table->filter_ctu_row =
      set == KernelSet::kAvx2 ? sao_filter_ctu_row_avx2 : sao_filter_ctu_row;
  table->filter_block = set == KernelSet::kAvx2    ? sao_filter_block_avx2
                        : set == KernelSet::kSse41 ? sao_filter_block_sse41
                                                   : sao_filter_block;
}

}  // namespace vexovc1
