// AVX2 form of the SAO block kernel: the rectangle filter of
// `sao_filter_block` with 32 samples per step. Offsets are applied as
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
namespace sao_block_avx2_internal {

#define VC1_SAO_AVX2 __attribute__((target("avx2")))

constexpr int kSaoAvx2Step = 32;

inline uint8_t SaoAvx2Clip(int v) {
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}
inline int SaoAvx2Sign(int v) {
  return (v > 0) - (v < 0);
}

bool SaoAvx2OffsetsFit(const int16_t* table, int n) {
  for (int i = 0; i < n; ++i)
    if (table[i] < -127 || table[i] > 127)
      return false;
  return true;
}

VC1_SAO_AVX2 inline __m256i SaoAvx2Load(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

VC1_SAO_AVX2 inline void SaoAvx2Store(uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// The table's first 16 offsets as bytes, in both 128-bit lanes (the byte
// shuffle looks up within each lane).
VC1_SAO_AVX2 inline __m256i SaoAvx2Table(const int16_t* table, int n) {
  alignas(16) int8_t bytes[16] = {};
  for (int i = 0; i < n && i < 16; ++i)
    bytes[i] = static_cast<int8_t>(table[i]);
  return _mm256_broadcastsi128_si256(
      _mm_load_si128(reinterpret_cast<const __m128i*>(bytes)));
}

// v + offset clipped to 0..255, offsets signed bytes in -127..127.
VC1_SAO_AVX2 inline __m256i SaoAvx2Add(__m256i v, __m256i offset) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i up = _mm256_max_epi8(offset, zero);
  const __m256i down = _mm256_max_epi8(_mm256_sub_epi8(zero, offset), zero);
  return _mm256_subs_epu8(_mm256_adds_epu8(v, up), down);
}

// sign(v - n) per byte: (v <= n) - (v >= n) with comparison masks of -1.
VC1_SAO_AVX2 inline __m256i SaoAvx2Sign(__m256i v, __m256i n) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i le = _mm256_cmpeq_epi8(_mm256_subs_epu8(v, n), zero);
  const __m256i ge = _mm256_cmpeq_epi8(_mm256_subs_epu8(n, v), zero);
  return _mm256_sub_epi8(le, ge);
}

// The same on 16 samples.
VC1_SAO_AVX2 inline __m128i SaoAvx2Load16(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
VC1_SAO_AVX2 inline void SaoAvx2Store16(uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
VC1_SAO_AVX2 inline __m128i SaoAvx2Add16(__m128i v, __m128i offset) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i up = _mm_max_epi8(offset, zero);
  const __m128i down = _mm_max_epi8(_mm_sub_epi8(zero, offset), zero);
  return _mm_subs_epu8(_mm_adds_epu8(v, up), down);
}
VC1_SAO_AVX2 inline __m128i SaoAvx2Sign16(__m128i v, __m128i n) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i le = _mm_cmpeq_epi8(_mm_subs_epu8(v, n), zero);
  const __m128i ge = _mm_cmpeq_epi8(_mm_subs_epu8(n, v), zero);
  return _mm_sub_epi8(le, ge);
}

// One row of the edge offset, 32 samples per step (the last one
// overlapping), rows shorter than that by 16 samples per step, and rows
// shorter than 16 sample by sample. The offsets are kept as bytes (in both
// 128-bit lanes, as the byte shuffle looks up within each lane) and loaded per
// row.
struct SaoAvx2EdgeRow {
  explicit SaoAvx2EdgeRow(const int16_t* t) : table(t) {
    for (int i = 0; i < 5; ++i)
      bytes[i] = bytes[16 + i] = static_cast<int8_t>(t[i]);
  }
  VC1_SAO_AVX2 void operator()(uint8_t* row,
                               const uint8_t* cur,
                               const uint8_t* a,
                               const uint8_t* b,
                               int x_begin,
                               int x_end) const {
    const __m256i edge_table =
        _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
    const __m256i two = _mm256_set1_epi8(2);
    // A step's samples depend only on the deblocked rows `cur`, `a` and
    // `b`, never on `row`: a last step that overlaps the one before it
    // (a row one short of whole steps, beside a clear left or right flag)
    // writes the same values again instead of going sample by sample.
    auto step = [&](int at) VC1_SAO_AVX2 {
      const __m256i v = SaoAvx2Load(cur + at);
      const __m256i index = _mm256_add_epi8(
          two, _mm256_add_epi8(SaoAvx2Sign(v, SaoAvx2Load(a + at)),
                               SaoAvx2Sign(v, SaoAvx2Load(b + at))));
      SaoAvx2Store(row + at,
                   SaoAvx2Add(v, _mm256_shuffle_epi8(edge_table, index)));
    };
    auto half_step = [&](int at) VC1_SAO_AVX2 {
      const __m128i v = SaoAvx2Load16(cur + at);
      const __m128i index =
          _mm_add_epi8(_mm256_castsi256_si128(two),
                       _mm_add_epi8(SaoAvx2Sign16(v, SaoAvx2Load16(a + at)),
                                    SaoAvx2Sign16(v, SaoAvx2Load16(b + at))));
      SaoAvx2Store16(
          row + at,
          SaoAvx2Add16(
              v, _mm_shuffle_epi8(_mm256_castsi256_si128(edge_table), index)));
    };
    int x = x_begin;
    for (; x + kSaoAvx2Step <= x_end; x += kSaoAvx2Step)
      step(x);
    if (x < x_end && x_end - x_begin >= kSaoAvx2Step) {
      step(x_end - kSaoAvx2Step);
      return;
    }
    constexpr int kHalf = kSaoAvx2Step / 2;
    for (; x + kHalf <= x_end; x += kHalf)
      half_step(x);
    if (x < x_end && x_end - x_begin >= kHalf) {
      half_step(x_end - kHalf);
      return;
    }
    for (; x < x_end; ++x) {
      const int v = cur[x];
      row[x] = SaoAvx2Clip(
          v + table[SaoAvx2Sign(v - a[x]) + SaoAvx2Sign(v - b[x]) + 2]);
    }
  }
  const int16_t* table;
  alignas(32) int8_t bytes[32] = {};
};

}  // namespace sao_block_avx2_internal

namespace skb = sao_block_avx2_internal;

VC1_SAO_AVX2 void sao_filter_block_avx2(uint8_t* samples,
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
  constexpr int kStep = skb::kSaoAvx2Step;
  if (code == kSaoBandCode) {
    if (!skb::SaoAvx2OffsetsFit(table, 32)) {
      sao_filter_block(samples, stride, left, above, table, code, width, height,
                       flags);
      return;
    }
    const __m256i low = skb::SaoAvx2Table(table, 16);
    const __m256i high = skb::SaoAvx2Table(table + 16, 16);
    const __m256i band_mask = _mm256_set1_epi8(0x1F);
    const __m256i fifteen = _mm256_set1_epi8(15);
    for (int y = 0; y < height; ++y) {
      uint8_t* row = samples + y * stride;
      int x = 0;
      for (; x + kStep <= width; x += kStep) {
        const __m256i v = skb::SaoAvx2Load(row + x);
        const __m256i band =
            _mm256_and_si256(_mm256_srli_epi16(v, 3), band_mask);
        const __m256i offset = _mm256_blendv_epi8(
            _mm256_shuffle_epi8(low, band), _mm256_shuffle_epi8(high, band),
            _mm256_cmpgt_epi8(band, fifteen));
        skb::SaoAvx2Store(row + x, skb::SaoAvx2Add(v, offset));
      }
      for (; x < width; ++x)
        row[x] = skb::SaoAvx2Clip(row[x] + table[row[x] >> 3]);
    }
    return;
  }
  const int cls = code - kSaoEdgeCode;
  if (cls < 0 || cls > 3)
    return;
  if (!skb::SaoAvx2OffsetsFit(table, 5)) {
    sao_filter_block(samples, stride, left, above, table, code, width, height,
                     flags);
    return;
  }
  sao_edge_rows_internal::SaoFilterEdgeRows(samples, stride, left, above, cls,
                                            width, height, flags,
                                            skb::SaoAvx2EdgeRow(table));
}

}  // namespace vexovc1
