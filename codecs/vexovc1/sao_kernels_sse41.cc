// SSE4.1 form of the SAO block kernel: the rectangle filter of
// `sao_filter_block` with 16 samples per step. Offsets are applied as
// saturating byte additions and subtractions (the clipping to 0..255), the
// edge classes come from byte comparisons and the offsets from a byte
// shuffle of the table. Tables with an offset outside -127..127 (which
// 8-bit streams cannot signal) and the columns past the last whole step go
// through the per-sample arithmetic of the portable form.
#include <immintrin.h>

#include <cstring>

#include "codecs/vexovc1/sao_edge_rows.h"
#include "codecs/vexovc1/sao_kernel_table.h"

namespace vexovc1 {
namespace sao_kernels_sse41_internal {

#define VC1_SAO_SSE41 __attribute__((target("sse4.1")))

constexpr int kSaoSse41Step = 16;

inline uint8_t SaoSse41Clip(int v) {
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}
inline int SaoSse41Sign(int v) {
  return (v > 0) - (v < 0);
}

bool SaoSse41OffsetsFit(const int16_t* table, int n) {
  for (int i = 0; i < n; ++i)
    if (table[i] < -127 || table[i] > 127)
      return false;
  return true;
}

VC1_SAO_SSE41 inline __m128i SaoSse41Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

VC1_SAO_SSE41 inline void SaoSse41Store(uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// The table's first 16 offsets as bytes.
VC1_SAO_SSE41 inline __m128i SaoSse41Table(const int16_t* table, int n) {
  alignas(16) int8_t bytes[16] = {};
  for (int i = 0; i < n && i < 16; ++i)
    bytes[i] = static_cast<int8_t>(table[i]);
  return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
}

// v + offset clipped to 0..255, offsets signed bytes in -127..127.
VC1_SAO_SSE41 inline __m128i SaoSse41Add(__m128i v, __m128i offset) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i up = _mm_max_epi8(offset, zero);
  const __m128i down = _mm_max_epi8(_mm_sub_epi8(zero, offset), zero);
  return _mm_subs_epu8(_mm_adds_epu8(v, up), down);
}

// sign(v - n) per byte: (v <= n) - (v >= n) with comparison masks of -1.
VC1_SAO_SSE41 inline __m128i SaoSse41Sign(__m128i v, __m128i n) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i le = _mm_cmpeq_epi8(_mm_subs_epu8(v, n), zero);
  const __m128i ge = _mm_cmpeq_epi8(_mm_subs_epu8(n, v), zero);
  return _mm_sub_epi8(le, ge);
}

// One row of the edge offset, 16 samples per step (the last one
// overlapping) and rows shorter than a step sample by sample. The offsets are
// kept as bytes and loaded per row.
struct SaoSse41EdgeRow {
  explicit SaoSse41EdgeRow(const int16_t* t) : table(t) {
    for (int i = 0; i < 5; ++i)
      bytes[i] = static_cast<int8_t>(t[i]);
  }
  VC1_SAO_SSE41 void operator()(uint8_t* row,
                                const uint8_t* cur,
                                const uint8_t* a,
                                const uint8_t* b,
                                int x_begin,
                                int x_end) const {
    const __m128i edge_table =
        _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i two = _mm_set1_epi8(2);
    // A step's samples depend only on the deblocked rows `cur`, `a` and
    // `b`, never on `row`: a last step that overlaps the one before it
    // (a row one short of whole steps, beside a clear left or right flag)
    // writes the same values again instead of going sample by sample.
    auto step = [&](int at) VC1_SAO_SSE41 {
      const __m128i v = SaoSse41Load(cur + at);
      const __m128i index = _mm_add_epi8(
          two, _mm_add_epi8(SaoSse41Sign(v, SaoSse41Load(a + at)),
                            SaoSse41Sign(v, SaoSse41Load(b + at))));
      SaoSse41Store(row + at,
                    SaoSse41Add(v, _mm_shuffle_epi8(edge_table, index)));
    };
    int x = x_begin;
    for (; x + kSaoSse41Step <= x_end; x += kSaoSse41Step)
      step(x);
    if (x < x_end && x_end - x_begin >= kSaoSse41Step) {
      step(x_end - kSaoSse41Step);
      return;
    }
    for (; x < x_end; ++x) {
      const int v = cur[x];
      row[x] = SaoSse41Clip(
          v + table[SaoSse41Sign(v - a[x]) + SaoSse41Sign(v - b[x]) + 2]);
    }
  }
  const int16_t* table;
  alignas(16) int8_t bytes[16] = {};
};

}  // namespace sao_kernels_sse41_internal

namespace sks = sao_kernels_sse41_internal;

VC1_SAO_SSE41 void sao_filter_block_sse41(uint8_t* samples,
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
  constexpr int kStep = sks::kSaoSse41Step;
  if (code == kSaoBandCode) {
    if (!sks::SaoSse41OffsetsFit(table, 32)) {
      sao_filter_block(samples, stride, left, above, table, code, width, height,
                       flags);
      return;
    }
    const __m128i low = sks::SaoSse41Table(table, 16);
    const __m128i high = sks::SaoSse41Table(table + 16, 16);
    const __m128i band_mask = _mm_set1_epi8(0x1F);
    const __m128i fifteen = _mm_set1_epi8(15);
    for (int y = 0; y < height; ++y) {
      uint8_t* row = samples + y * stride;
      int x = 0;
      for (; x + kStep <= width; x += kStep) {
        const __m128i v = sks::SaoSse41Load(row + x);
        const __m128i band = _mm_and_si128(_mm_srli_epi16(v, 3), band_mask);
        const __m128i offset = _mm_blendv_epi8(_mm_shuffle_epi8(low, band),
                                               _mm_shuffle_epi8(high, band),
                                               _mm_cmpgt_epi8(band, fifteen));
        sks::SaoSse41Store(row + x, sks::SaoSse41Add(v, offset));
      }
      for (; x < width; ++x)
        row[x] = sks::SaoSse41Clip(row[x] + table[row[x] >> 3]);
    }
    return;
  }
  const int cls = code - kSaoEdgeCode;
  if (cls < 0 || cls > 3)
    return;
  if (!sks::SaoSse41OffsetsFit(table, 5)) {
    sao_filter_block(samples, stride, left, above, table, code, width, height,
                     flags);
    return;
  }
  sao_edge_rows_internal::SaoFilterEdgeRows(samples, stride, left, above, cls,
                                            width, height, flags,
                                            sks::SaoSse41EdgeRow(table));
}

}  // namespace vexovc1
