// SSE4.1 forms of the planar, DC and angular intra kernels. Same samples as
// the portable forms in intra_kernel_table.cc: planar in 16-bit lanes (the
// sums fit), DC with sums of absolute differences against zero, angular
// rows as byte pairs times the weights (32 - f, f) with a multiply-add.
// The horizontal angular class predicts its columns as rows of a
// transposed block first. Loads never reach past the reference samples the
// portable forms read.
#include <immintrin.h>

#include <cstring>

#include "codecs/vexovc1/intra_kernels.h"

namespace vexovc1 {
namespace intra_kernels_sse41_internal {

#define VC1_INTRA_SSE41 __attribute__((target("sse4.1")))

VC1_INTRA_SSE41 inline __m128i IntraSse41Load4(const uint8_t* p) {
  int32_t word;
  memcpy(&word, p, 4);
  return _mm_cvtsi32_si128(word);
}

VC1_INTRA_SSE41 inline void IntraSse41Store4(uint8_t* p, __m128i v) {
  const int32_t word = _mm_cvtsi128_si32(v);
  memcpy(p, &word, 4);
}

// Writes n samples of `v` (n = 4, 8 or 16).
VC1_INTRA_SSE41 inline void IntraSse41StoreRow(uint8_t* p, __m128i v, int n) {
  if (n == 4)
    IntraSse41Store4(p, v);
  else if (n == 8)
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
  else
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

template <int kLog2>
VC1_INTRA_SSE41 inline void IntraSse41Planar(uint8_t* dst,
                                             int32_t stride,
                                             const uint8_t* top,
                                             const uint8_t* left) {
  constexpr int n = 1 << kLog2;
  constexpr int kGroups = n < 8 ? 1 : n / 8;
  // Per group of 8 columns: (n - 1 - x), (x + 1) * top[n] + n, top[x].
  __m128i weight_left[kGroups], constant[kGroups], top_x[kGroups];
  for (int g = 0; g < kGroups; ++g) {
    alignas(16) int16_t w[8], c[8], t[8];
    for (int i = 0; i < 8; ++i) {
      const int x = 8 * g + i;
      w[i] = static_cast<int16_t>(n - 1 - x);
      c[i] = static_cast<int16_t>((x + 1) * top[n] + n);
      t[i] = static_cast<int16_t>(x < n ? top[x] : 0);
    }
    weight_left[g] = _mm_load_si128(reinterpret_cast<const __m128i*>(w));
    constant[g] = _mm_load_si128(reinterpret_cast<const __m128i*>(c));
    top_x[g] = _mm_load_si128(reinterpret_cast<const __m128i*>(t));
  }
  for (int y = 0; y < n; ++y) {
    const __m128i l = _mm_set1_epi16(static_cast<int16_t>(left[y]));
    const __m128i up = _mm_set1_epi16(static_cast<int16_t>(n - 1 - y));
    const __m128i below =
        _mm_set1_epi16(static_cast<int16_t>((y + 1) * left[n]));
    __m128i rows[kGroups];
    for (int g = 0; g < kGroups; ++g) {
      __m128i sum = _mm_add_epi16(_mm_mullo_epi16(weight_left[g], l),
                                  _mm_mullo_epi16(top_x[g], up));
      sum = _mm_add_epi16(_mm_add_epi16(sum, constant[g]), below);
      rows[g] = _mm_srli_epi16(sum, kLog2 + 1);
    }
    uint8_t* out = dst + y * stride;
    if (n <= 8) {
      IntraSse41StoreRow(out, _mm_packus_epi16(rows[0], rows[0]), n);
    } else {
      for (int g = 0; g < kGroups; g += 2)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * g),
                         _mm_packus_epi16(rows[g], rows[g + 1]));
    }
  }
}

// Sum of n samples (n = 4 .. 32).
VC1_INTRA_SSE41 inline int IntraSse41Sum(const uint8_t* p, int n) {
  const __m128i zero = _mm_setzero_si128();
  if (n == 4)
    return _mm_cvtsi128_si32(_mm_sad_epu8(IntraSse41Load4(p), zero));
  if (n == 8)
    return _mm_cvtsi128_si32(_mm_sad_epu8(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero));
  __m128i sum = zero;
  for (int i = 0; i < n; i += 16)
    sum = _mm_add_epi64(
        sum,
        _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)),
                     zero));
  return _mm_cvtsi128_si32(sum) + _mm_extract_epi16(sum, 4);
}

template <int kLog2>
VC1_INTRA_SSE41 inline void IntraSse41Dc(uint8_t* dst,
                                         int32_t stride,
                                         const uint8_t* top,
                                         const uint8_t* left) {
  constexpr int n = 1 << kLog2;
  const int sum = n + IntraSse41Sum(top, n) + IntraSse41Sum(left, n);
  const __m128i dc = _mm_set1_epi8(static_cast<char>(sum >> (kLog2 + 1)));
  for (int y = 0; y < n; ++y) {
    uint8_t* out = dst + y * stride;
    if (n <= 16) {
      IntraSse41StoreRow(out, dc, n);
    } else {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), dc);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), dc);
    }
  }
}

// One predicted row: out[t] = ((32 - f) * a[t] + f * a[t + 1] + 16) >> 5
// for t < n, or a copy of a[t] when f is 0 (a[n] is then not read).
VC1_INTRA_SSE41 inline void IntraSse41Row(uint8_t* out,
                                          const uint8_t* a,
                                          int f,
                                          int n) {
  if (!f) {
    memcpy(out, a, static_cast<size_t>(n));
    return;
  }
  const __m128i weights =
      _mm_set1_epi16(static_cast<int16_t>((f << 8) | (32 - f)));
  const __m128i round = _mm_set1_epi16(16);
  if (n <= 8) {
    const __m128i va =
        n == 4 ? IntraSse41Load4(a)
               : _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a));
    const __m128i vb =
        n == 4 ? IntraSse41Load4(a + 1)
               : _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + 1));
    const __m128i v = _mm_srli_epi16(
        _mm_add_epi16(_mm_maddubs_epi16(_mm_unpacklo_epi8(va, vb), weights),
                      round),
        5);
    IntraSse41StoreRow(out, _mm_packus_epi16(v, v), n);
    return;
  }
  for (int t = 0; t < n; t += 16) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + t));
    const __m128i vb =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + t + 1));
    const __m128i lo = _mm_srli_epi16(
        _mm_add_epi16(_mm_maddubs_epi16(_mm_unpacklo_epi8(va, vb), weights),
                      round),
        5);
    const __m128i hi = _mm_srli_epi16(
        _mm_add_epi16(_mm_maddubs_epi16(_mm_unpackhi_epi8(va, vb), weights),
                      round),
        5);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + t),
                     _mm_packus_epi16(lo, hi));
  }
}

}  // namespace intra_kernels_sse41_internal

namespace iks = intra_kernels_sse41_internal;

VC1_INTRA_SSE41 void planar_4_sse41(uint8_t* d,
                                    int32_t s,
                                    const uint8_t* t,
                                    const uint8_t* l) {
  iks::IntraSse41Planar<2>(d, s, t, l);
}
VC1_INTRA_SSE41 void planar_8_sse41(uint8_t* d,
                                    int32_t s,
                                    const uint8_t* t,
                                    const uint8_t* l) {
  iks::IntraSse41Planar<3>(d, s, t, l);
}
VC1_INTRA_SSE41 void planar_16_sse41(uint8_t* d,
                                     int32_t s,
                                     const uint8_t* t,
                                     const uint8_t* l) {
  iks::IntraSse41Planar<4>(d, s, t, l);
}
VC1_INTRA_SSE41 void planar_32_sse41(uint8_t* d,
                                     int32_t s,
                                     const uint8_t* t,
                                     const uint8_t* l) {
  iks::IntraSse41Planar<5>(d, s, t, l);
}
VC1_INTRA_SSE41 void dc_4_sse41(uint8_t* d,
                                int32_t s,
                                const uint8_t* t,
                                const uint8_t* l) {
  iks::IntraSse41Dc<2>(d, s, t, l);
}
VC1_INTRA_SSE41 void dc_8_sse41(uint8_t* d,
                                int32_t s,
                                const uint8_t* t,
                                const uint8_t* l) {
  iks::IntraSse41Dc<3>(d, s, t, l);
}
VC1_INTRA_SSE41 void dc_16_sse41(uint8_t* d,
                                 int32_t s,
                                 const uint8_t* t,
                                 const uint8_t* l) {
  iks::IntraSse41Dc<4>(d, s, t, l);
}
VC1_INTRA_SSE41 void dc_32_sse41(uint8_t* d,
                                 int32_t s,
                                 const uint8_t* t,
                                 const uint8_t* l) {
  iks::IntraSse41Dc<5>(d, s, t, l);
}

VC1_INTRA_SSE41 void intra_angular_project_sse41(uint8_t* dst,
                                                 int32_t stride,
                                                 int32_t n,
                                                 const uint8_t* ref,
                                                 int32_t angle,
                                                 int32_t vertical) {
  if (vertical) {
    for (int c = 0; c < n; ++c) {
      const int pos = (c + 1) * angle;
      iks::IntraSse41Row(dst + c * stride, ref + (pos >> 5) + 1, pos & 31, n);
    }
    return;
  }
  // Columns of the horizontal class: rows of the transposed block first.
  uint8_t block[32 * 32];
  for (int c = 0; c < n; ++c) {
    const int pos = (c + 1) * angle;
    iks::IntraSse41Row(block + c * 32, ref + (pos >> 5) + 1, pos & 31, n);
  }
  for (int t = 0; t < n; ++t)
    for (int c = 0; c < n; ++c)
      dst[t * stride + c] = block[c * 32 + t];
}

}  // namespace vexovc1
