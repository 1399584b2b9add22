// The intra and palette kernel record of a decoding context: 64 entries in
// a fixed order that the callers index arithmetically (entry = base + log2
// size, entry = 23 + intra mode). Entries 0-3 are the intra prediction
// driver per block size, 4-57 the prediction kernels (planar, DC, the
// vertical and horizontal fills, boundary filters, reference smoothing and
// the angular modes; 33 and 49 are null because modes 10 and 26 use the
// fills), 58-63 the palette reconstruction. Planar, DC and the angular
// modes other than 2, 18 and 34 have SSE4.1 and AVX2 forms
// (intra_kernels.h), installed with those kernel sets; the rest has one form.
#ifndef CODECS_VEXOVC1_INTRA_KERNEL_TABLE_H_
#define CODECS_VEXOVC1_INTRA_KERNEL_TABLE_H_

#include <cstdint>

namespace vexovc1 {

struct LocalContext;

// Reference arrays: `top` and `left` point at index 0 and are valid from
// index -1 (the corner, the same in both) to 2N - 1.
using IntraPredictFn = void (*)(LocalContext* context,
                                int32_t x,
                                int32_t y,
                                int32_t c_idx);
using IntraBlockFn = void (*)(uint8_t* dst,
                              int32_t stride,
                              const uint8_t* top,
                              const uint8_t* left);
using IntraFillFn = void (*)(uint8_t* dst, int32_t stride, const uint8_t* ref);
using IntraEdgeFilterFn = void (*)(uint8_t* dst,
                                   int32_t stride,
                                   int32_t log2,
                                   const uint8_t* top,
                                   const uint8_t* left);
using IntraSmoothFn = void (*)(const uint8_t* top,
                               const uint8_t* left,
                               uint8_t* out_top,
                               uint8_t* out_left,
                               int32_t log2);
using IntraStrongSmoothFn = void (*)(const uint8_t* top,
                                     const uint8_t* left,
                                     uint8_t* out_top,
                                     uint8_t* out_left);
using IntraAngularFn = void (*)(uint8_t* dst,
                                int32_t stride,
                                int32_t n,
                                const uint8_t* left,
                                const uint8_t* top,
                                int32_t mode);
using PaletteBlockFn = void (*)(LocalContext* context, int32_t x, int32_t y);
using PaletteFillFn = void (*)(uint8_t* const planes[3],
                               const int32_t strides[3],
                               const uint8_t* map,
                               const uint8_t* const entries[3],
                               int32_t transpose);

struct IntraKernelTable {
  IntraPredictFn intra_predict[4];              // 0-3: log2 size 2..5
  IntraBlockFn planar[4];                       // 4-7
  IntraBlockFn dc[4];                           // 8-11
  IntraFillFn vertical[4];                      // 12-15 (from top)
  IntraFillFn horizontal[4];                    // 16-19 (from left)
  IntraEdgeFilterFn horizontal_edge_filter;     // 20
  IntraEdgeFilterFn vertical_edge_filter;       // 21
  IntraEdgeFilterFn dc_edge_filter;             // 22
  IntraSmoothFn smooth_reference;               // 23
  IntraStrongSmoothFn strong_smooth_reference;  // 24
  IntraAngularFn angular[33];                   // 25-57: mode 2..34
  PaletteBlockFn palette_block[3];              // 58-60: 8, 16, 32
  PaletteFillFn palette_fill[3];                // 61-63
};
static_assert(sizeof(IntraKernelTable) == 64 * sizeof(void*),
              "the intra kernel record has 64 entries");

// Fills `table` for bit depth 8 with the forms of
// `main_kernel_table_kernel_set()`; any other depth leaves it unchanged.
void intra_kernel_table_init(IntraKernelTable* table, int32_t bit_depth);

// The intra prediction driver: predicts the (1 << log2)-sized block of
// component c_idx whose top-left is at luma position (x, y) into the
// context's current picture. Reads the context's neighbour mask and modes
// (set by the transform-unit decoder) and, with constrained intra
// prediction, its block grid.
void vexovc1_intra_predict(LocalContext* context,
                           int32_t x,
                           int32_t y,
                           int32_t log2,
                           int32_t c_idx);

// Neighbour mask bits of the driver.
enum IntraNeighbour : uint32_t {
  kIntraBelowLeft = 1,
  kIntraLeft = 2,
  kIntraAboveLeft = 4,
  kIntraAbove = 8,
  kIntraAboveRight = 16,
};

// The prediction kernels, also called by the tests.
void intra_predict_4(LocalContext* context, int32_t x, int32_t y, int32_t c);
void intra_predict_8(LocalContext* context, int32_t x, int32_t y, int32_t c);
void intra_predict_16(LocalContext* context, int32_t x, int32_t y, int32_t c);
void intra_predict_32(LocalContext* context, int32_t x, int32_t y, int32_t c);
void planar_4(uint8_t* dst, int32_t stride, const uint8_t* t, const uint8_t* l);
void planar_8(uint8_t* dst, int32_t stride, const uint8_t* t, const uint8_t* l);
void planar_16(uint8_t* dst,
               int32_t stride,
               const uint8_t* t,
               const uint8_t* l);
void planar_32(uint8_t* dst,
               int32_t stride,
               const uint8_t* t,
               const uint8_t* l);
void dc_4(uint8_t* dst, int32_t stride, const uint8_t* t, const uint8_t* l);
void dc_8(uint8_t* dst, int32_t stride, const uint8_t* t, const uint8_t* l);
void dc_16(uint8_t* dst, int32_t stride, const uint8_t* t, const uint8_t* l);
void dc_32(uint8_t* dst, int32_t stride, const uint8_t* t, const uint8_t* l);
void vertical_4(uint8_t* dst, int32_t stride, const uint8_t* top);
void vertical_8(uint8_t* dst, int32_t stride, const uint8_t* top);
void vertical_16(uint8_t* dst, int32_t stride, const uint8_t* top);
void vertical_32(uint8_t* dst, int32_t stride, const uint8_t* top);
void horizontal_4(uint8_t* dst, int32_t stride, const uint8_t* left);
void horizontal_8(uint8_t* dst, int32_t stride, const uint8_t* left);
void horizontal_16(uint8_t* dst, int32_t stride, const uint8_t* left);
void horizontal_32(uint8_t* dst, int32_t stride, const uint8_t* left);
void horizontal_edge_filter(uint8_t* dst,
                            int32_t stride,
                            int32_t log2,
                            const uint8_t* top,
                            const uint8_t* left);
void vertical_edge_filter(uint8_t* dst,
                          int32_t stride,
                          int32_t log2,
                          const uint8_t* top,
                          const uint8_t* left);
void dc_edge_filter(uint8_t* dst,
                    int32_t stride,
                    int32_t log2,
                    const uint8_t* top,
                    const uint8_t* left);
void smooth_reference(const uint8_t* top,
                      const uint8_t* left,
                      uint8_t* out_top,
                      uint8_t* out_left,
                      int32_t log2);
void strong_smooth_reference(const uint8_t* top,
                             const uint8_t* left,
                             uint8_t* out_top,
                             uint8_t* out_left);
void angular_diagonal_2(uint8_t* dst,
                        int32_t stride,
                        int32_t n,
                        const uint8_t* left,
                        const uint8_t* top,
                        int32_t mode);
void angular_horizontal_positive(uint8_t* dst,
                                 int32_t stride,
                                 int32_t n,
                                 const uint8_t* left,
                                 const uint8_t* top,
                                 int32_t mode);
void angular_horizontal_negative(uint8_t* dst,
                                 int32_t stride,
                                 int32_t n,
                                 const uint8_t* left,
                                 const uint8_t* top,
                                 int32_t mode);
void angular_diagonal_18(uint8_t* dst,
                         int32_t stride,
                         int32_t n,
                         const uint8_t* left,
                         const uint8_t* top,
                         int32_t mode);
void angular_vertical_negative(uint8_t* dst,
                               int32_t stride,
                               int32_t n,
                               const uint8_t* left,
                               const uint8_t* top,
                               int32_t mode);
void angular_vertical_positive(uint8_t* dst,
                               int32_t stride,
                               int32_t n,
                               const uint8_t* left,
                               const uint8_t* top,
                               int32_t mode);
void angular_diagonal_34(uint8_t* dst,
                         int32_t stride,
                         int32_t n,
                         const uint8_t* left,
                         const uint8_t* top,
                         int32_t mode);

}  // namespace vexovc1

#endif  // CODECS_VEXOVC1_INTRA_KERNEL_TABLE_H_
