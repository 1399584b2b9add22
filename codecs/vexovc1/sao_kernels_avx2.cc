// AVX2 sample adaptive offset kernels for whole 64x64 and 32x32 blocks,
// 32 samples per step. The offsets of 8-bit streams lie in -7..7, so they
// are looked up as bytes and added with signed saturation around 128,
// which is the clip to 0..255; a table with an entry outside the byte range
// is filtered by the portable kernel instead.
#include <immintrin.h>

#include <cstring>

#include "codecs/vexovc1/sao_kernel_table.h"

namespace vexovc1 {
namespace sao_kernels_avx2_internal {

#define VC1_SAO_AVX2 __attribute__((target("avx2")))

bool FitsBytes(const int16_t* table, int n) {
  for (int i = 0; i < n; ++i)
    if (table[i] < -128 || table[i] > 127)
      return false;
  return true;
}

VC1_SAO_AVX2 inline __m256i AddClip(__m256i v, __m256i off) {
  const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
  return _mm256_xor_si256(_mm256_adds_epi8(_mm256_xor_si256(v, bias), off),
                          bias);
}

// sign(v - a) as bytes -1, 0, 1.
VC1_SAO_AVX2 inline __m256i Sign(__m256i v, __m256i a) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i not_above = _mm256_cmpeq_epi8(_mm256_subs_epu8(v, a), zero);
  const __m256i not_below = _mm256_cmpeq_epi8(_mm256_subs_epu8(a, v), zero);
  return _mm256_sub_epi8(not_above, not_below);
}

VC1_SAO_AVX2 inline __m256i Load(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

template <int N>
VC1_SAO_AVX2 void Band(uint8_t* samples, int32_t stride, const int16_t* table) {
  alignas(16) int8_t lo[16], hi[16];
  for (int i = 0; i < 16; ++i) {
    lo[i] = static_cast<int8_t>(table[i]);
    hi[i] = static_cast<int8_t>(table[16 + i]);
  }
  const __m256i tlo = _mm256_broadcastsi128_si256(
      _mm_load_si128(reinterpret_cast<const __m128i*>(lo)));
  const __m256i thi = _mm256_broadcastsi128_si256(
      _mm_load_si128(reinterpret_cast<const __m128i*>(hi)));
  const __m256i mask31 = _mm256_set1_epi8(31);
  const __m256i bit16 = _mm256_set1_epi8(16);
  for (int y = 0; y < N; ++y) {
    uint8_t* row = samples + y * stride;
    for (int x = 0; x < N; x += 32) {
      const __m256i v = Load(row + x);
      const __m256i band = _mm256_and_si256(_mm256_srli_epi16(v, 3), mask31);
      const __m256i high =
          _mm256_cmpeq_epi8(_mm256_and_si256(band, bit16), bit16);
      const __m256i off = _mm256_blendv_epi8(
          _mm256_shuffle_epi8(tlo, band), _mm256_shuffle_epi8(thi, band), high);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x), AddClip(v, off));
    }
  }
}

// Edge offset of class CLS over a whole block whose neighbours across every
// edge the class uses are present: rows of deblocked values (the row
// above, the row itself, the row below) with the left neighbour at -1 and
// the right one at N, as in the portable kernel.
template <int N, int CLS>
VC1_SAO_AVX2 void Edge(uint8_t* samples,
                       int32_t stride,
                       const uint8_t* left,
                       const uint8_t* above,
                       const int16_t* table) {
  static const int kA[4][2] = {{-1, 0}, {0, -1}, {-1, -1}, {1, -1}};
  constexpr bool kVertical = CLS != 0;
  constexpr bool kSides = CLS != 1;
  const int ax = kA[CLS][0], ay = kA[CLS][1];
  const int bx = -ax, by = -ay;
  alignas(16) int8_t t[16] = {};
  for (int i = 0; i < 5; ++i)
    t[i] = static_cast<int8_t>(table[i]);
  const __m256i tbl = _mm256_broadcastsi128_si256(
      _mm_load_si128(reinterpret_cast<const __m128i*>(t)));
  const __m256i two = _mm256_set1_epi8(2);
  uint8_t buf[3][N + 2];
  uint8_t* prev = buf[0] + 1;
  uint8_t* cur = buf[1] + 1;
  uint8_t* next = buf[2] + 1;
  if (kVertical)
    memcpy(prev - 1, above - 1, N + 2);
  memcpy(cur, samples, N);
  if (kSides) {
    cur[-1] = left[0];
    cur[N] = samples[N];
  }
  for (int y = 0; y < N; ++y) {
    uint8_t* row = samples + y * stride;
    if (kVertical) {
      const uint8_t* below = row + stride;
      memcpy(next, below, N);
      if (kSides) {
        next[-1] = y + 1 == N ? below[-1] : left[y + 1];
        next[N] = below[N];
      }
    }
    const uint8_t* a = (ay < 0 ? prev : cur) + ax;
    const uint8_t* b = (by > 0 ? next : cur) + bx;
    for (int x = 0; x < N; x += 32) {
      const __m256i v = Load(cur + x);
      const __m256i idx = _mm256_add_epi8(
          _mm256_add_epi8(Sign(v, Load(a + x)), Sign(v, Load(b + x))), two);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x),
                          AddClip(v, _mm256_shuffle_epi8(tbl, idx)));
    }
    if (kVertical) {
      uint8_t* tmp = prev;
      prev = cur;
      cur = next;
      next = tmp;
    } else if (y + 1 < N) {
      const uint8_t* below = row + stride;
      memcpy(cur, below, N);
      cur[-1] = left[y + 1];
      cur[N] = below[N];
    }
  }
}

#undef VC1_SAO_AVX2

}  // namespace sao_kernels_avx2_internal

namespace sav = sao_kernels_avx2_internal;

void sao_band_64_avx2(uint8_t* samples,
                      int32_t stride,
                      int32_t /*band_position*/,
                      const int16_t* table) {
  sav::Band<64>(samples, stride, table);
}
void sao_band_32_avx2(uint8_t* samples,
                      int32_t stride,
                      int32_t /*band_position*/,
                      const int16_t* table) {
  sav::Band<32>(samples, stride, table);
}
void sao_edge0_64_avx2(uint8_t* s,
                       int32_t st,
                       const uint8_t* l,
                       const uint8_t* a,
                       const int16_t* t) {
  sav::Edge<64, 0>(s, st, l, a, t);
}
void sao_edge0_32_avx2(uint8_t* s,
                       int32_t st,
                       const uint8_t* l,
                       const uint8_t* a,
                       const int16_t* t) {
  sav::Edge<32, 0>(s, st, l, a, t);
}
void sao_edge1_64_avx2(uint8_t* s,
                       int32_t st,
                       const uint8_t* l,
                       const uint8_t* a,
                       const int16_t* t) {
  sav::Edge<64, 1>(s, st, l, a, t);
}
void sao_edge1_32_avx2(uint8_t* s,
                       int32_t st,
                       const uint8_t* l,
                       const uint8_t* a,
                       const int16_t* t) {
  sav::Edge<32, 1>(s, st, l, a, t);
}
void sao_edge2_64_avx2(uint8_t* s,
                       int32_t st,
                       const uint8_t* l,
                       const uint8_t* a,
                       const int16_t* t) {
  sav::Edge<64, 2>(s, st, l, a, t);
}
void sao_edge2_32_avx2(uint8_t* s,
                       int32_t st,
                       const uint8_t* l,
                       const uint8_t* a,
                       const int16_t* t) {
  sav::Edge<32, 2>(s, st, l, a, t);
}
void sao_edge3_64_avx2(uint8_t* s,
                       int32_t st,
                       const uint8_t* l,
                       const uint8_t* a,
                       const int16_t* t) {
  sav::Edge<64, 3>(s, st, l, a, t);
}
void sao_edge3_32_avx2(uint8_t* s,
                       int32_t st,
                       const uint8_t* l,
                       const uint8_t* a,
                       const int16_t* t) {
  sav::Edge<32, 3>(s, st, l, a, t);
}

void sao_filter_block_vector(uint8_t* samples,
                             int32_t stride,
                             const uint8_t* left,
                             const uint8_t* above,
                             const int16_t* table,
                             int32_t code,
                             int32_t width,
                             int32_t height,
                             uint32_t flags) {
  const int size = width == height && (width == 64 || width == 32) ? width : 0;
  const bool small = size == 32;
  if (size && code == kSaoBandCode && sav::FitsBytes(table, 32)) {
    (small ? sao_band_32_avx2 : sao_band_64_avx2)(samples, stride, 0, table);
    return;
  }
  const int cls = code - kSaoEdgeCode;
  const uint32_t sides = kSaoLeft | kSaoRight, rows = kSaoAbove | kSaoBelow;
  const uint32_t need = cls == 0 ? sides : cls == 1 ? rows : sides | rows;
  if (size && cls >= 0 && cls <= 3 && (flags & need) == need &&
      sav::FitsBytes(table, 5)) {
    using EdgeFn = void (*)(uint8_t*, int32_t, const uint8_t*, const uint8_t*,
                            const int16_t*);
    static const EdgeFn kEdge[2][4] = {{sao_edge0_64_avx2, sao_edge1_64_avx2,
                                        sao_edge2_64_avx2, sao_edge3_64_avx2},
                                       {sao_edge0_32_avx2, sao_edge1_32_avx2,
                                        sao_edge2_32_avx2, sao_edge3_32_avx2}};
    kEdge[small][cls](samples, stride, left, above, table);
    return;
  }
  sao_filter_block_avx2(samples, stride, left, above, table, code, width,
                        height, flags);
}

}  // namespace vexovc1
