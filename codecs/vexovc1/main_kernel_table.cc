#include "codecs/vexovc1/main_kernel_table.h"

#include <atomic>

#include "codecs/vexovc1/decoder_context.h"
#include "codecs/vexovc1/mc_kernels.h"
#include "codecs/vexovc1/transform_kernels.h"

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
// Used for the 4x4 DST, whose matrix has no even/odd symmetry.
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
      const int32_t m = dst ? kDst4[j][y] : kDct32[j * row_step][y];
      sum += m * in[j * in_step];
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

// Even/odd decomposition (partial butterfly) of the inverse DCT of size N:
// out[y] = sum over j of M[j][y] * in[j], where only in[0 .. limit-1] can be
// non-zero. Even rows of the matrix are symmetric and odd rows
// antisymmetric about the middle, so the even inputs form an inverse DCT of
// size N/2 and the odd inputs give O[y] with out[y] = E[y] + O[y] and
// out[N-1-y] = E[y] - O[y]. The sums are exact, as in the full product.
template <int N>
inline void PartialButterfly(const int32_t* in, int limit, int32_t* out) {
  constexpr int kHalf = N / 2;
  int32_t even_in[kHalf];
  int32_t even[kHalf];
  const int even_limit = (limit + 1) >> 1;
  for (int i = 0; i < kHalf; ++i)
    even_in[i] = i < even_limit ? in[2 * i] : 0;
  PartialButterfly<kHalf>(even_in, even_limit, even);
  int32_t odd[kHalf] = {};
  for (int j = 1; j < limit; j += 2) {
    const int32_t c = in[j];
    const int8_t* m = kDct32[j * (32 / N)];
    for (int y = 0; y < kHalf; ++y)
      odd[y] += m[y] * c;
  }
  for (int y = 0; y < kHalf; ++y) {
    out[y] = even[y] + odd[y];
    out[N - 1 - y] = even[y] - odd[y];
  }
}

template <>
inline void PartialButterfly<4>(const int32_t* in, int limit, int32_t* out) {
  const int32_t c0 = in[0];
  const int32_t c1 = limit > 1 ? in[1] : 0;
  const int32_t c2 = limit > 2 ? in[2] : 0;
  const int32_t c3 = limit > 3 ? in[3] : 0;
  const int32_t e0 = 64 * c0 + 64 * c2;
  const int32_t e1 = 64 * c0 - 64 * c2;
  const int32_t o0 = 83 * c1 + 36 * c3;
  const int32_t o1 = 36 * c1 - 83 * c3;
  out[0] = e0 + o0;
  out[1] = e1 + o1;
  out[2] = e1 - o1;
  out[3] = e0 - o0;
}

// Inverse DCT of an N x N block added to `dst`. The block is scanned for its
// last non-zero row and column first, so the first stage runs only over the
// columns that hold coefficients and sums only the rows that do, and the
// second stage sums only those columns of the intermediate; for any input
// this gives the values of the full two-stage transform.
template <int N>
inline void InverseDctAdd(uint8_t* dst,
                          int32_t stride,
                          const int16_t* coeffs,
                          int16_t* scratch) {
  int rows = 0, cols = 0;
  for (int y = 0; y < N; ++y) {
    const int16_t* row = coeffs + y * N;
    for (int x = N - 1; x >= 0; --x) {
      if (row[x]) {
        rows = y + 1;
        if (x >= cols)
          cols = x + 1;
        break;
      }
    }
  }
  if (!rows)
    return;  // an all-zero block leaves the prediction as it is
  int32_t in[N];
  int32_t out[N];
  for (int x = 0; x < cols; ++x) {
    for (int j = 0; j < rows; ++j)
      in[j] = coeffs[j * N + x];
    PartialButterfly<N>(in, rows, out);
    for (int y = 0; y < N; ++y)
      scratch[y * N + x] = static_cast<int16_t>(Clip16((out[y] + 64) >> 7));
  }
  for (int y = 0; y < N; ++y) {
    const int16_t* g = scratch + y * N;
    for (int j = 0; j < cols; ++j)
      in[j] = g[j];
    PartialButterfly<N>(in, cols, out);
    for (int x = 0; x < N; ++x)
      dst[x] = ClipPixel(dst[x] + Clip16((out[x] + 2048) >> 12));
    dst += stride;
  }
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

// The portable forms ignore the extents: they find the non-zero region of
// the block themselves.
void idct_add_4x4(uint8_t* dst,
                  int32_t stride,
                  int16_t* coeffs,
                  int32_t /*width*/,
                  int32_t /*height*/,
                  int16_t* scratch) {
  mkt::InverseDctAdd<4>(dst, stride, coeffs, scratch);
}
void idct_add_8x8(uint8_t* dst,
                  int32_t stride,
                  int16_t* coeffs,
                  int32_t /*width*/,
                  int32_t /*height*/,
                  int16_t* scratch) {
  mkt::InverseDctAdd<8>(dst, stride, coeffs, scratch);
}
void idct_add_16x16(uint8_t* dst,
                    int32_t stride,
                    int16_t* coeffs,
                    int32_t /*width*/,
                    int32_t /*height*/,
                    int16_t* scratch) {
  mkt::InverseDctAdd<16>(dst, stride, coeffs, scratch);
}
void idct_add_32x32(uint8_t* dst,
                    int32_t stride,
                    int16_t* coeffs,
                    int32_t /*width*/,
                    int32_t /*height*/,
                    int16_t* scratch) {
  mkt::InverseDctAdd<32>(dst, stride, coeffs, scratch);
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
std::atomic<int32_t> kernel_set_ceiling{static_cast<int32_t>(KernelSet::kAvx2)};

TransformTables BuildTransformTables() {
  TransformTables t = {};
  auto pair = [](int32_t low, int32_t high) {
    return static_cast<int32_t>((static_cast<uint32_t>(low) & 0xFFFFu) |
                                (static_cast<uint32_t>(high) << 16));
  };
  for (int k = 0; k < 4; ++k) {
    const int n = 4 << k;
    const int step = 32 / n;
    auto m = [&](int j, int y) { return kDct32[j * step][y]; };
    for (int y = 0; y < n / 2; ++y) {
      for (int s = 0; s < n / 4; ++s) {
        t.column_even_odd[k][y][s][0] = pair(m(4 * s, y), m(4 * s + 2, y));
        t.column_even_odd[k][y][s][1] = pair(m(4 * s + 1, y), m(4 * s + 3, y));
      }
    }
    for (int p = 0; p < n / 2; ++p) {
      for (int x = 0; x < n; ++x)
        t.row_pairs[k][p][x] = pair(m(2 * p, x), m(2 * p + 1, x));
    }
  }
  for (int y = 0; y < 4; ++y) {
    t.dct4_column_pairs[y][0] = pair(kDct32[0][y], kDct32[8][y]);
    t.dct4_column_pairs[y][1] = pair(kDct32[16][y], kDct32[24][y]);
    t.dst4_column_pairs[y][0] = pair(kDst4[0][y], kDst4[1][y]);
    t.dst4_column_pairs[y][1] = pair(kDst4[2][y], kDst4[3][y]);
  }
  for (int p = 0; p < 2; ++p) {
    for (int x = 0; x < 4; ++x)
      t.dst4_row_pairs[p][x] = pair(kDst4[2 * p][x], kDst4[2 * p + 1][x]);
  }
  return t;
}
}  // namespace main_kernel_table_internal

const TransformTables& transform_tables() {
  static const TransformTables tables = mkt::BuildTransformTables();
  return tables;
}

void main_kernel_table_limit_kernel_set(KernelSet ceiling) {
  mkt::kernel_set_ceiling.store(static_cast<int32_t>(ceiling));
}

KernelSet main_kernel_table_kernel_set() {
  const int32_t ceiling = mkt::kernel_set_ceiling.load();
  if (ceiling >= static_cast<int32_t>(KernelSet::kAvx2) && cpu_has_avx2)
    return KernelSet::kAvx2;
  if (ceiling >= static_cast<int32_t>(KernelSet::kSse41) && cpu_has_sse42)
    return KernelSet::kSse41;
  return KernelSet::kPortable;
}

void main_kernel_table_force_portable(bool force) {
  main_kernel_table_limit_kernel_set(force ? KernelSet::kPortable
                                           : KernelSet::kAvx2);
}

bool main_kernel_table_portable_forced() {
  return mkt::kernel_set_ceiling.load() ==
         static_cast<int32_t>(KernelSet::kPortable);
}

void main_kernel_table_init(MainKernelTable* table, int32_t bit_depth) {
  if (bit_depth != 8)
    return;
  // Built here, on the thread that sets up the context, rather than inside
  // the first kernel call.
  transform_tables();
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
  const KernelSet set = main_kernel_table_kernel_set();
  if (set == KernelSet::kSse41) {
    transform_kernels_install_sse41(table);
    mc_kernels_install_sse41(table);
  } else if (set == KernelSet::kAvx2) {
    transform_kernels_install_avx2(table);
    mc_kernels_install_sse41(table);
    mc_kernels_install_avx2(table);
  }
}

}  // namespace vexovc1
