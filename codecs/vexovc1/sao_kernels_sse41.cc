// SSE4.1 form of the SAO block kernel: the rectangle filter of
// `sao_filter_block` with 16 samples per step. Offsets are applied as
// saturating byte additions and subtractions (the clipping to 0..255), the
// edge classes come from byte comparisons and the offsets from a byte
// shuffle of the table. Tables with an offset outside -127..127 (which
// 8-bit streams cannot signal) and the columns past the last whole step go
// through the per-sample arithmetic of the portable form.
#include <immintrin.h>

#include <cstring>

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
  const __m128i edge_table = sks::SaoSse41Table(table, 5);
  const __m128i two = _mm_set1_epi8(2);
  // Neighbour offsets (a, b) of each class.
  static const int kA[4][2] = {{-1, 0}, {0, -1}, {-1, -1}, {1, -1}};
  const int ax = kA[cls][0], ay = kA[cls][1];
  const int bx = -ax, by = -ay;
  const bool horizontal = cls != 1;
  const bool vertical = cls != 0;
  const int x_begin = horizontal && !(flags & kSaoLeft) ? 1 : 0;
  const int x_end = horizontal && !(flags & kSaoRight) ? width - 1 : width;
  const int y_begin = vertical && !(flags & kSaoAbove) ? 1 : 0;
  const int y_end = vertical && !(flags & kSaoBelow) ? height - 1 : height;
  // Deblocked values of the row above the one being filtered, of the row
  // itself and of the row below, each with the left neighbour at index -1
  // and the right one at index width.
  uint8_t buf[3][64 + 2];
  uint8_t* prev = buf[0] + 1;
  uint8_t* cur = buf[1] + 1;
  uint8_t* next = buf[2] + 1;
  memcpy(prev - 1, above - 1, static_cast<size_t>(width) + 2);
  const int right = (flags & kSaoRight) ? width : width - 1;
  cur[-1] = left[0];
  memcpy(cur, samples, static_cast<size_t>(width));
  cur[width] = samples[right];
  for (int y = 0; y < height; ++y) {
    uint8_t* row = samples + y * stride;
    const uint8_t* below = row + stride;
    const bool last = y + 1 == height;
    if (vertical && !(last && !(flags & kSaoBelow))) {
      next[-1] = last ? below[-1] : left[y + 1];
      memcpy(next, below, static_cast<size_t>(width));
      next[width] = below[right];
    } else if (!last) {
      next[-1] = left[y + 1];
      memcpy(next, below, static_cast<size_t>(width));
      next[width] = below[right];
    }
    if (y >= y_begin && y < y_end) {
      const uint8_t* a = (ay < 0 ? prev : cur) + ax;
      const uint8_t* b = (by > 0 ? next : cur) + bx;
      int x = x_begin;
      for (; x + kStep <= x_end; x += kStep) {
        const __m128i v = sks::SaoSse41Load(cur + x);
        const __m128i index = _mm_add_epi8(
            two, _mm_add_epi8(sks::SaoSse41Sign(v, sks::SaoSse41Load(a + x)),
                              sks::SaoSse41Sign(v, sks::SaoSse41Load(b + x))));
        sks::SaoSse41Store(
            row + x, sks::SaoSse41Add(v, _mm_shuffle_epi8(edge_table, index)));
      }
      for (; x < x_end; ++x) {
        const int v = cur[x];
        row[x] = sks::SaoSse41Clip(v + table[sks::SaoSse41Sign(v - a[x]) +
                                             sks::SaoSse41Sign(v - b[x]) + 2]);
      }
    }
    uint8_t* t = prev;
    prev = cur;
    cur = next;
    next = t;
  }
}

}  // namespace vexovc1
