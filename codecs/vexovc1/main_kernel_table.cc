#include "codecs/vexovc1/main_kernel_table.h"

#include <atomic>

#include "codecs/vexovc1/decoder_context.h"
#include "codecs/vexovc1/mc_kernels.h"

namespace vexovc1 {
namespace main_kernel_table_internal {

inline uint8_t ClipPixel(int32_t v) {
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

inline int32_t Clip16(int32_t v) {
  return v < -32768 ? -32768 : v > 32767 ? 32767 : v;
}

// The 32x32 DCT matrix; the matrix of size N takes rows 0, 32/N, 2*32/N...
// and their first N columns.
const int8_t kDct32[32][32] = {
    {64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64,
     64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64},
    {90,  90,  88,  85,  82,  78,  73,  67,  61,  54,  46,
     38,  31,  22,  13,  4,   -4,  -13, -22, -31, -38, -46,
     -54, -61, -67, -73, -78, -82, -85, -88, -90, -90},
    {90,  87,  80,  70,  57,  43,  25,  9,   -9,  -25, -43,
     -57, -70, -80, -87, -90, -90, -87, -80, -70, -57, -43,
     -25, -9,  9,   25,  43,  57,  70,  80,  87,  90},
    {90, 82, 67, 46, 22, -4, -31, -54, -73, -85, -90, -88, -78, -61, -38, -13,
     13, 38, 61, 78, 88, 90, 85,  73,  54,  31,  4,   -22, -46, -67, -82, -90},
    {89, 75, 50, 18, -18, -50, -75, -89, -89, -75, -50, -18, 18, 50, 75, 89,
     89, 75, 50, 18, -18, -50, -75, -89, -89, -75, -50, -18, 18, 50, 75, 89},
    {88, 67, 31, -13, -54, -82, -90, -78, -46, -4,  38,
     73, 90, 85, 61,  22,  -22, -61, -85, -90, -73, -38,
     4,  46, 78, 90,  82,  54,  13,  -31, -67, -88},
    {87, 57, 9,   -43, -80, -90, -70, -25, 25, 70, 90,
     80, 43, -9,  -57, -87, -87, -57, -9,  43, 80, 90,
     70, 25, -25, -70, -90, -80, -43, 9,   57, 87},
    {85, 46, -13, -67, -90, -73, -22, 38,  82,  88, 54, -4, -61, -90, -78, -31,
     31, 78, 90,  61,  4,   -54, -88, -82, -38, 22, 73, 90, 67,  13,  -46, -85},
    {83, 36, -36, -83, -83, -36, 36, 83, 83, 36, -36, -83, -83, -36, 36, 83,
     83, 36, -36, -83, -83, -36, 36, 83, 83, 36, -36, -83, -83, -36, 36, 83},
    {82,  22,  -54, -90, -61, 13,  78,  85,  31,  -46, -90,
     -67, 4,   73,  88,  38,  -38, -88, -73, -4,  67,  90,
     46,  -31, -85, -78, -13, 61,  90,  54,  -22, -82},
    {80,  9,   -70, -87, -25, 57,  90,  43,  -43, -90, -57,
     25,  87,  70,  -9,  -80, -80, -9,  70,  87,  25,  -57,
     -90, -43, 43,  90,  57,  -25, -87, -70, 9,   80},
    {78, -4, -82, -73, 13,  85,  67, -22, -88, -61, 31,
     90, 54, -38, -90, -46, 46,  90, 38,  -54, -90, -31,
     61, 88, 22,  -67, -85, -13, 73, 82,  4,   -78},
    {75, -18, -89, -50, 50, 89, 18, -75, -75, 18, 89, 50, -50, -89, -18, 75,
     75, -18, -89, -50, 50, 89, 18, -75, -75, 18, 89, 50, -50, -89, -18, 75},
    {73,  -31, -90, -22, 78,  67,  -38, -90, -13, 82, 61,
     -46, -88, -4,  85,  54,  -54, -85, 4,   88,  46, -61,
     -82, 13,  90,  38,  -67, -78, 22,  90,  31,  -73},
    {70,  -43, -87, 9,   90,  25,  -80, -57, 57,  80,  -25,
     -90, -9,  87,  43,  -70, -70, 43,  87,  -9,  -90, -25,
     80,  57,  -57, -80, 25,  90,  9,   -87, -43, 70},
    {67, -54, -78, 38,  85, -22, -90, 4,   90, 13, -88, -31, 82,  46, -73, -61,
     61, 73,  -46, -82, 31, 88,  -13, -90, -4, 90, 22,  -85, -38, 78, 54,  -67},
    {64, -64, -64, 64, 64, -64, -64, 64, 64, -64, -64, 64, 64, -64, -64, 64,
     64, -64, -64, 64, 64, -64, -64, 64, 64, -64, -64, 64, 64, -64, -64, 64},
    {61, -73, -46, 82, 31, -88, -13, 90, -4, -90, 22,
     85, -38, -78, 54, 67, -67, -54, 78, 38, -85, -22,
     90, 4,   -90, 13, 88, -31, -82, 46, 73, -61},
    {57,  -80, -25, 90, -9,  -87, 43, 70,  -70, -43, 87,
     9,   -90, 25,  80, -57, -57, 80, 25,  -90, 9,   87,
     -43, -70, 70,  43, -87, -9,  90, -25, -80, 57},
    {54, -85, -4,  88, -46, -61, 82,  13, -90, 38,  67, -78, -22, 90, -31, -73,
     73, 31,  -90, 22, 78,  -67, -38, 90, -13, -82, 61, 46,  -88, 4,  85,  -54},
    {50, -89, 18, 75, -75, -18, 89, -50, -50, 89, -18, -75, 75, 18, -89, 50,
     50, -89, 18, 75, -75, -18, 89, -50, -50, 89, -18, -75, 75, 18, -89, 50},
    {46,  -90, 38, 54,  -90, 31, 61,  -88, 22, 67,  -85, 13, 73,  -82, 4,  78,
     -78, -4,  82, -73, -13, 85, -67, -22, 88, -61, -31, 90, -54, -38, 90, -46},
    {43, -90, 57,  25, -87, 70,  9,  -80, 80,  -9, -70,
     87, -25, -57, 90, -43, -43, 90, -57, -25, 87, -70,
     -9, 80,  -80, 9,  70,  -87, 25, 57,  -90, 43},
    {38, -88, 73,  -4, -67, 90,  -46, -31, 85, -78, 13,  61, -90, 54,  22, -82,
     82, -22, -54, 90, -61, -13, 78,  -85, 31, 46,  -90, 67, 4,   -73, 88, -38},
    {36, -83, 83, -36, -36, 83, -83, 36, 36, -83, 83, -36, -36, 83, -83, 36,
     36, -83, 83, -36, -36, 83, -83, 36, 36, -83, 83, -36, -36, 83, -83, 36},
    {31,  -78, 90,  -61, 4,   54,  -88, 82,  -38, -22, 73,
     -90, 67,  -13, -46, 85,  -85, 46,  13,  -67, 90,  -73,
     22,  38,  -82, 88,  -54, -4,  61,  -90, 78,  -31},
    {25, -70, 90, -80, 43, 9,  -57, 87, -87, 57, -9, -43, 80, -90, 70, -25, -25,
     70, -90, 80, -43, -9, 57, -87, 87, -57, 9,  43, -80, 90, -70, 25},
    {22, -61, 85, -90, 73,  -38, -4,  46, -78, 90, -82, 54,  -13, -31, 67, -88,
     88, -67, 31, 13,  -54, 82,  -90, 78, -46, 4,  38,  -73, 90,  -85, 61, -22},
    {18, -50, 75, -89, 89, -75, 50, -18, -18, 50, -75, 89, -89, 75, -50, 18,
     18, -50, 75, -89, 89, -75, 50, -18, -18, 50, -75, 89, -89, 75, -50, 18},
    {13, -38, 61, -78, 88, -90, 85, -73, 54, -31, 4,
     22, -46, 67, -82, 90, -90, 82, -67, 46, -22, -4,
     31, -54, 73, -85, 90, -88, 78, -61, 38, -13},
    {9,  -25, 43, -57, 70, -80, 87, -90, 90, -87, 80, -70, 57, -43, 25, -9, -9,
     25, -43, 57, -70, 80, -87, 90, -90, 87, -80, 70, -57, 43, -25, 9},
    {4,  -13, 22, -31, 38, -46, 54, -61, 67, -73, 78, -82, 85, -88, 90, -90,
     90, -90, 88, -85, 82, -78, 73, -67, 61, -54, 46, -38, 31, -22, 13, -4},
};

const int8_t kDst4[4][4] = {{29, 55, 74, 84},
                            {74, 74, 0, -74},
                            {84, -29, -74, 55},
                            {55, -84, 74, -29}};

// One-dimensional inverse transform of size n over `in` (stride in_step),
// output to `out` (stride out_step), then rounding, shifting and clipping.
inline void Inverse1d(const int16_t* in,
                      int in_step,
                      int16_t* out,
                      int out_step,
                      int n,
                      int shift,
                      bool dst) {
  const int row_step = 32 / n;
  const int32_t round = 1 << (shift - 1);
  for (int y = 0; y < n; ++y) {
    int32_t sum = 0;
    for (int j = 0; j < n; ++j) {
      const int32_t c = in[j * in_step];
      if (!c)
        continue;
      const int32_t m = dst ? kDst4[j][y] : kDct32[j * row_step][y];
      sum += m * c;
    }
    out[y * out_step] = static_cast<int16_t>(Clip16((sum + round) >> shift));
  }
}

// Two-stage inverse transform of an n x n block, vertical then horizontal;
// the result replaces the coefficients.
inline void Inverse2d(int16_t* coeffs, int16_t* scratch, int n, bool dst) {
  for (int x = 0; x < n; ++x)
    Inverse1d(coeffs + x, n, scratch + x, n, n, 7, dst);
  for (int y = 0; y < n; ++y)
    Inverse1d(scratch + y * n, 1, coeffs + y * n, 1, n, 12, dst);
}

inline void AddResidual(uint8_t* dst,
                        int32_t stride,
                        const int16_t* residual,
                        int n) {
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x)
      dst[x] = ClipPixel(dst[x] + residual[x]);
    dst += stride;
    residual += n;
  }
}

inline void TransformSkip(uint8_t* dst,
                          int32_t stride,
                          const int16_t* coeffs,
                          int log2) {
  const int n = 1 << log2;
  const int shift = 7 - log2;
  const int32_t round = 1 << (shift - 1);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x)
      dst[x] = ClipPixel(dst[x] + ((coeffs[y * n + x] + round) >> shift));
    dst += stride;
  }
}

inline void DcAdd(uint8_t* dst, int32_t stride, const int16_t* coeffs, int n) {
  const int32_t dc = (((coeffs[0] + 1) >> 1) + 32) >> 6;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x)
      dst[x] = ClipPixel(dst[x] + dc);
    dst += stride;
  }
}

}  // namespace main_kernel_table_internal

namespace mkt = main_kernel_table_internal;

void transquant_bypass_add(uint8_t* dst,
                           int32_t stride,
                           int16_t* coeffs,
                           int32_t n) {
  mkt::AddResidual(dst, stride, coeffs, n);
}

void idst4x4_add(uint8_t* dst,
                 int32_t stride,
                 int16_t* coeffs,
                 int16_t* scratch) {
  mkt::Inverse2d(coeffs, scratch, 4, true);
  mkt::AddResidual(dst, stride, coeffs, 4);
}

void transform_skip_add_4x4(uint8_t* dst, int32_t stride, int16_t* coeffs) {
  mkt::TransformSkip(dst, stride, coeffs, 2);
}
void transform_skip_add_8x8(uint8_t* dst, int32_t stride, int16_t* coeffs) {
  mkt::TransformSkip(dst, stride, coeffs, 3);
}
void transform_skip_add_16x16(uint8_t* dst, int32_t stride, int16_t* coeffs) {
  mkt::TransformSkip(dst, stride, coeffs, 4);
}
void transform_skip_add_32x32(uint8_t* dst, int32_t stride, int16_t* coeffs) {
  mkt::TransformSkip(dst, stride, coeffs, 5);
}

// The portable forms ignore the extents and transform the whole block.
void idct_add_4x4(uint8_t* dst,
                  int32_t stride,
                  int16_t* coeffs,
                  int32_t /*width*/,
                  int32_t /*height*/,
                  int16_t* scratch) {
  mkt::Inverse2d(coeffs, scratch, 4, false);
  mkt::AddResidual(dst, stride, coeffs, 4);
}
void idct_add_8x8(uint8_t* dst,
                  int32_t stride,
                  int16_t* coeffs,
                  int32_t /*width*/,
                  int32_t /*height*/,
                  int16_t* scratch) {
  mkt::Inverse2d(coeffs, scratch, 8, false);
  mkt::AddResidual(dst, stride, coeffs, 8);
}
void idct_add_16x16(uint8_t* dst,
                    int32_t stride,
                    int16_t* coeffs,
                    int32_t /*width*/,
                    int32_t /*height*/,
                    int16_t* scratch) {
  mkt::Inverse2d(coeffs, scratch, 16, false);
  mkt::AddResidual(dst, stride, coeffs, 16);
}
void idct_add_32x32(uint8_t* dst,
                    int32_t stride,
                    int16_t* coeffs,
                    int32_t /*width*/,
                    int32_t /*height*/,
                    int16_t* scratch) {
  mkt::Inverse2d(coeffs, scratch, 32, false);
  mkt::AddResidual(dst, stride, coeffs, 32);
}

void idct_dc_add_4x4(uint8_t* dst, int32_t stride, int16_t* coeffs) {
  mkt::DcAdd(dst, stride, coeffs, 4);
}
void idct_dc_add_8x8(uint8_t* dst, int32_t stride, int16_t* coeffs) {
  mkt::DcAdd(dst, stride, coeffs, 8);
}
void idct_dc_add_16x16(uint8_t* dst, int32_t stride, int16_t* coeffs) {
  mkt::DcAdd(dst, stride, coeffs, 16);
}
void idct_dc_add_32x32(uint8_t* dst, int32_t stride, int16_t* coeffs) {
  mkt::DcAdd(dst, stride, coeffs, 32);
}

namespace main_kernel_table_internal {
std::atomic<bool> force_portable{false};
}  // namespace main_kernel_table_internal

void main_kernel_table_force_portable(bool force) {
  mkt::force_portable.store(force);
}

bool main_kernel_table_portable_forced() {
  return mkt::force_portable.load();
}

void main_kernel_table_init(MainKernelTable* table, int32_t bit_depth) {
  if (bit_depth != 8)
    return;
  table->transquant_bypass_add = &transquant_bypass_add;
  table->idst4x4_add = &idst4x4_add;
  table->transform_skip_add[0] = &transform_skip_add_4x4;
  table->transform_skip_add[1] = &transform_skip_add_8x8;
  table->transform_skip_add[2] = &transform_skip_add_16x16;
  table->transform_skip_add[3] = &transform_skip_add_32x32;
  table->idct_add[0] = &idct_add_4x4;
  table->idct_add[1] = &idct_add_8x8;
  table->idct_add[2] = &idct_add_16x16;
  table->idct_add[3] = &idct_add_32x32;
  table->idct_dc_add[0] = &idct_dc_add_4x4;
  table->idct_dc_add[1] = &idct_dc_add_8x8;
  table->idct_dc_add[2] = &idct_dc_add_16x16;
  table->idct_dc_add[3] = &idct_dc_add_32x32;
  mc_kernels_install(table);
  if (cpu_has_avx2 && !mkt::force_portable.load())
    mc_kernels_install_avx2(table);
}

}  // namespace vexovc1
