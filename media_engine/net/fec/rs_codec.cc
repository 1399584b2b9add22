#include "media_engine/net/fec/rs_codec.h"

#include <string.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "base/rtc/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define RS_CODEC_HAVE_X86 1
#else
#define RS_CODEC_HAVE_X86 0
#endif

namespace nbr {
namespace rs_codec {

std::mutex& TablesMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

// The live instance; a weak reference, so a holder's last release frees it
// and the next Acquire builds a fresh one.
std::weak_ptr<RsGfTables>& LiveTables() {
  static std::weak_ptr<RsGfTables>* live = new std::weak_ptr<RsGfTables>();
  return *live;
}

void AddMulOctetTable(const RsGfTables& t,
                      uint8_t* dst,
                      const uint8_t* src,
                      uint8_t c,
                      size_t len) {
  const uint8_t* row = t.MulRow(c);
  size_t i = 0;
  for (; i + 16 <= len; i += 16) {
    for (size_t j = 0; j < 16; ++j)
      dst[i + j] ^= row[src[i + j]];
  }
  for (; i < len; ++i)
    dst[i] ^= row[src[i]];
}

#if RS_CODEC_HAVE_X86
__attribute__((target("ssse3"))) void AddMulNibbleShuffle(const RsGfTables& t,
                                                          uint8_t* dst,
                                                          const uint8_t* src,
                                                          uint8_t c,
                                                          size_t len) {
  const uint8_t* nib = t.NibbleRow(c);
  const __m128i lo_tab = _mm_loadu_si128(reinterpret_cast<const __m128i*>(nib));
  const __m128i hi_tab =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(nib + 16));
  const __m128i mask = _mm_set1_epi8(0x0F);
  size_t i = 0;
  for (; i + 32 <= len; i += 32) {
    __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    __m128i s1 =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16));
    __m128i p0 = _mm_xor_si128(
        _mm_shuffle_epi8(lo_tab, _mm_and_si128(s0, mask)),
        _mm_shuffle_epi8(hi_tab, _mm_and_si128(_mm_srli_epi64(s0, 4), mask)));
    __m128i p1 = _mm_xor_si128(
        _mm_shuffle_epi8(lo_tab, _mm_and_si128(s1, mask)),
        _mm_shuffle_epi8(hi_tab, _mm_and_si128(_mm_srli_epi64(s1, 4), mask)));
    __m128i* d0 = reinterpret_cast<__m128i*>(dst + i);
    __m128i* d1 = reinterpret_cast<__m128i*>(dst + i + 16);
    _mm_storeu_si128(d0, _mm_xor_si128(_mm_loadu_si128(d0), p0));
    _mm_storeu_si128(d1, _mm_xor_si128(_mm_loadu_si128(d1), p1));
  }
  for (; i + 16 <= len; i += 16) {
    __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    __m128i p0 = _mm_xor_si128(
        _mm_shuffle_epi8(lo_tab, _mm_and_si128(s0, mask)),
        _mm_shuffle_epi8(hi_tab, _mm_and_si128(_mm_srli_epi64(s0, 4), mask)));
    __m128i* d0 = reinterpret_cast<__m128i*>(dst + i);
    _mm_storeu_si128(d0, _mm_xor_si128(_mm_loadu_si128(d0), p0));
  }
  const uint8_t* row = t.MulRow(c);
  for (; i < len; ++i)
    dst[i] ^= row[src[i]];
}

__attribute__((target("avx2"))) void AddMulNibbleShuffle2(const RsGfTables& t,
                                                          uint8_t* dst,
                                                          const uint8_t* src,
                                                          uint8_t c,
                                                          size_t len) {
  const uint8_t* nib = t.NibbleRow(c);
  const __m256i lo_tab = _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(nib)));
  const __m256i hi_tab = _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(nib + 16)));
  const __m256i mask = _mm256_set1_epi8(0x0F);
  size_t i = 0;
  for (; i + 32 <= len; i += 32) {
    __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    __m256i p = _mm256_xor_si256(
        _mm256_shuffle_epi8(lo_tab, _mm256_and_si256(s, mask)),
        _mm256_shuffle_epi8(hi_tab,
                            _mm256_and_si256(_mm256_srli_epi64(s, 4), mask)));
    __m256i* d = reinterpret_cast<__m256i*>(dst + i);
    _mm256_storeu_si256(d, _mm256_xor_si256(_mm256_loadu_si256(d), p));
  }
  if (i + 16 <= len) {
    const __m128i lo = _mm256_castsi256_si128(lo_tab);
    const __m128i hi = _mm256_castsi256_si128(hi_tab);
    const __m128i m = _mm256_castsi256_si128(mask);
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    __m128i p = _mm_xor_si128(
        _mm_shuffle_epi8(lo, _mm_and_si128(s, m)),
        _mm_shuffle_epi8(hi, _mm_and_si128(_mm_srli_epi64(s, 4), m)));
    __m128i* d = reinterpret_cast<__m128i*>(dst + i);
    _mm_storeu_si128(d, _mm_xor_si128(_mm_loadu_si128(d), p));
    i += 16;
  }
  const uint8_t* row = t.MulRow(c);
  for (; i < len; ++i)
    dst[i] ^= row[src[i]];
}

// dst[i] = sum over sources j of c[j] * src[j][i] for i < len, with the
// accumulator kept in registers across the sources (one store per turn).
__attribute__((target("ssse3"))) void MulSumNibbleShuffle(
    const RsGfTables& t,
    uint8_t* dst,
    const uint8_t* const* src,
    const uint8_t* c,
    int count,
    size_t len) {
  const __m128i mask = _mm_set1_epi8(0x0F);
  size_t i = 0;
  for (; i + 16 <= len; i += 16) {
    __m128i acc = _mm_setzero_si128();
    for (int j = 0; j < count; ++j) {
      const uint8_t* nib = t.NibbleRow(c[j]);
      const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(nib));
      const __m128i hi =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(nib + 16));
      const __m128i s =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[j] + i));
      acc = _mm_xor_si128(
          acc,
          _mm_xor_si128(
              _mm_shuffle_epi8(lo, _mm_and_si128(s, mask)),
              _mm_shuffle_epi8(hi, _mm_and_si128(_mm_srli_epi64(s, 4), mask))));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), acc);
  }
  for (; i < len; ++i) {
    uint8_t acc = 0;
    for (int j = 0; j < count; ++j)
      acc ^= t.Mul(c[j], src[j][i]);
    dst[i] = acc;
  }
}

__attribute__((target("avx2"))) void MulSumNibbleShuffle2(
    const RsGfTables& t,
    uint8_t* dst,
    const uint8_t* const* src,
    const uint8_t* c,
    int count,
    size_t len) {
  const __m256i mask = _mm256_set1_epi8(0x0F);
  size_t i = 0;
  for (; i + 32 <= len; i += 32) {
    __m256i acc = _mm256_setzero_si256();
    for (int j = 0; j < count; ++j) {
      const uint8_t* nib = t.NibbleRow(c[j]);
      const __m256i lo = _mm256_broadcastsi128_si256(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(nib)));
      const __m256i hi = _mm256_broadcastsi128_si256(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(nib + 16)));
      const __m256i s =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src[j] + i));
      acc = _mm256_xor_si256(
          acc, _mm256_xor_si256(
                   _mm256_shuffle_epi8(lo, _mm256_and_si256(s, mask)),
                   _mm256_shuffle_epi8(
                       hi, _mm256_and_si256(_mm256_srli_epi64(s, 4), mask))));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), acc);
  }
  for (; i < len; ++i) {
    uint8_t acc = 0;
    for (int j = 0; j < count; ++j)
      acc ^= t.Mul(c[j], src[j][i]);
    dst[i] = acc;
  }
}
#endif  // RS_CODEC_HAVE_X86

}  // namespace rs_codec

// Pair p = (row r, source j), p = r * count + j: wide[2p] holds the
// low-nibble products c * x (x < 16) in both 16-octet halves and wide[2p + 1]
// the high-nibble products c * 16x, so that an AVX2 kernel takes each table
// with one aligned load, an SSSE3 kernel reads the first half and an AVX-512
// kernel broadcasts it to all four lanes.
struct RsRowPlan {
  using KernelFn = void (*)(const RsGfTables&,
                            const RsRowPlan&,
                            uint8_t* const*,
                            const uint8_t* const*,
                            size_t);
  alignas(32) uint8_t wide[2 * kRsMaxHoistedPairs][32];
  uint8_t coefficients[kRsMaxHoistedPairs];  // rows x count, row-major
  int rows = 0;
  int count = 0;
  // The kernel for this kernel family, row count and source count, chosen
  // when the plan is prepared so that a call dispatches once.
  KernelFn kernel = nullptr;
};

namespace rs_codec {

// dst[r][i] = sum over sources j of c[r][j] * src[j][i] for i < len, one
// product lookup per octet (the tails shorter than a vector step).
void RowsOctets(const RsGfTables& t,
                const RsRowPlan& plan,
                uint8_t* const* dst,
                const uint8_t* const* src,
                size_t len) {
  const int count = plan.count;
  for (int r = 0; r < plan.rows; ++r) {
    const uint8_t* c = plan.coefficients + r * count;
    for (size_t i = 0; i < len; ++i) {
      uint8_t acc = 0;
      for (int j = 0; j < count; ++j)
        acc ^= t.Mul(c[j], src[j][i]);
      dst[r][i] = acc;
    }
  }
}

#if RS_CODEC_HAVE_X86
// The row kernels: dst[r][i] = sum over sources j of c[r][j] * src[j][i],
// each source loaded and split into nibbles once per turn for all rows. The
// row count is a template argument so that the accumulators live in
// registers; a source count of 0 means the plan's count, not known before
// the call. The source and output pointers are copied into locals and the
// tables are read from the plan in every turn: the octet stores may alias
// anything reachable through a pointer, so the compiler keeps no copy of
// them across turns, and a table that does not fit in a register costs one
// load per turn instead of a spilled register. A length that is not a whole
// number of turns ends with one turn over the last full vector width,
// overlapping the turn before it (the outputs do not overlap the sources, so
// the overlapped octets are written twice with the same values).

// One 16-octet turn at offset i into acc[0 .. rows).
template <int rows, int fixed_count>
__attribute__((target("ssse3"), always_inline)) inline void RowsTurn16(
    const uint8_t* wide,
    const uint8_t* const* src,
    int count,
    size_t i,
    __m128i* acc) {
  const __m128i mask = _mm_set1_epi8(0x0F);
  for (int r = 0; r < rows; ++r)
    acc[r] = _mm_setzero_si128();
#pragma GCC unroll 8
  for (int j = 0; j < count; ++j) {
    const __m128i s =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[j] + i));
    const __m128i sl = _mm_and_si128(s, mask);
    const __m128i sh = _mm_and_si128(_mm_srli_epi64(s, 4), mask);
    for (int r = 0; r < rows; ++r) {
      const uint8_t* lo = wide + 64 * (r * count + j);
      acc[r] = _mm_xor_si128(
          acc[r],
          _mm_xor_si128(
              _mm_shuffle_epi8(
                  _mm_load_si128(reinterpret_cast<const __m128i*>(lo)), sl),
              _mm_shuffle_epi8(
                  _mm_load_si128(reinterpret_cast<const __m128i*>(lo + 32)),
                  sh)));
    }
  }
}

template <int rows, int fixed_count>
__attribute__((target("ssse3"))) void RowsNibbleShuffle(
    const RsGfTables& t,
    const RsRowPlan& plan,
    uint8_t* const* dst_in,
    const uint8_t* const* src_in,
    size_t len) {
  if (len < 16)
    return RowsOctets(t, plan, dst_in, src_in, len);
  const int count = fixed_count > 0 ? fixed_count : plan.count;
  const uint8_t* wide = plan.wide[0];
  const uint8_t* src[kRsMaxHoistedPairs];
  uint8_t* dst[rows];
  for (int j = 0; j < count; ++j)
    src[j] = src_in[j];
  for (int r = 0; r < rows; ++r)
    dst[r] = dst_in[r];
  __m128i acc[rows];
  size_t i = 0;
  for (; i + 16 <= len; i += 16) {
    RowsTurn16<rows, fixed_count>(wide, src, count, i, acc);
    for (int r = 0; r < rows; ++r)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[r] + i), acc[r]);
  }
  if (i < len) {
    i = len - 16;
    RowsTurn16<rows, fixed_count>(wide, src, count, i, acc);
    for (int r = 0; r < rows; ++r)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[r] + i), acc[r]);
  }
}

// One 32-octet turn at offset i into acc[0 .. rows).
template <int rows, int fixed_count>
__attribute__((target("avx2"), always_inline)) inline void RowsTurn32(
    const uint8_t* wide,
    const uint8_t* const* src,
    int count,
    size_t i,
    __m256i* acc) {
  const __m256i mask = _mm256_set1_epi8(0x0F);
  for (int r = 0; r < rows; ++r)
    acc[r] = _mm256_setzero_si256();
#pragma GCC unroll 8
  for (int j = 0; j < count; ++j) {
    const __m256i s =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src[j] + i));
    const __m256i sl = _mm256_and_si256(s, mask);
    const __m256i sh = _mm256_and_si256(_mm256_srli_epi64(s, 4), mask);
    for (int r = 0; r < rows; ++r) {
      const uint8_t* lo = wide + 64 * (r * count + j);
      acc[r] = _mm256_xor_si256(
          acc[r],
          _mm256_xor_si256(
              _mm256_shuffle_epi8(
                  _mm256_load_si256(reinterpret_cast<const __m256i*>(lo)), sl),
              _mm256_shuffle_epi8(
                  _mm256_load_si256(reinterpret_cast<const __m256i*>(lo + 32)),
                  sh)));
    }
  }
}

template <int rows, int fixed_count>
__attribute__((target("avx2"))) void RowsNibbleShuffle2(
    const RsGfTables& t,
    const RsRowPlan& plan,
    uint8_t* const* dst_in,
    const uint8_t* const* src_in,
    size_t len) {
  if (len < 16)
    return RowsOctets(t, plan, dst_in, src_in, len);
  const int count = fixed_count > 0 ? fixed_count : plan.count;
  const uint8_t* wide = plan.wide[0];
  const uint8_t* src[kRsMaxHoistedPairs];
  uint8_t* dst[rows];
  for (int j = 0; j < count; ++j)
    src[j] = src_in[j];
  for (int r = 0; r < rows; ++r)
    dst[r] = dst_in[r];
  if (len < 32) {
    // One or two (overlapping) 16-octet turns.
    __m128i acc[rows];
    for (size_t i : {size_t{0}, len - 16}) {
      RowsTurn16<rows, fixed_count>(wide, src, count, i, acc);
      for (int r = 0; r < rows; ++r)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[r] + i), acc[r]);
    }
    return;
  }
  __m256i acc[rows];
  size_t i = 0;
  for (; i + 32 <= len; i += 32) {
    RowsTurn32<rows, fixed_count>(wide, src, count, i, acc);
    for (int r = 0; r < rows; ++r)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst[r] + i), acc[r]);
  }
  if (i < len) {
    i = len - 32;
    RowsTurn32<rows, fixed_count>(wide, src, count, i, acc);
    for (int r = 0; r < rows; ++r)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst[r] + i), acc[r]);
  }
}

// The unmasked forms of these two take an undefined pass-through value that
// GCC's uninitialised-use warning trips over; with every lane selected the
// zero-masked forms are the same instructions.
constexpr __mmask8 kAll8 = static_cast<__mmask8>(0xFF);
__attribute__((target("avx512f"), always_inline)) inline __m512i Broadcast4(
    __m128i x) {
  return _mm512_maskz_broadcast_i32x4(static_cast<__mmask16>(0xFFFF), x);
}

// One 64-octet turn at offset i into acc[0 .. rows), each product pair added
// with one three-way exclusive or. With a fixed source count the tables come
// in from `tl` and `th`, loaded before the loop (32 registers hold the
// sixteen tables of two rows over four sources and the working set);
// otherwise they are broadcast from the plan in every turn.
template <int rows, int fixed_count>
__attribute__((target("avx512f,avx512bw"), always_inline)) inline void
RowsTurn64(const uint8_t* wide,
           const __m512i* tl,
           const __m512i* th,
           const uint8_t* const* src,
           int count,
           size_t i,
           __m512i* acc) {
  const __m512i mask = _mm512_set1_epi8(0x0F);
  for (int r = 0; r < rows; ++r)
    acc[r] = _mm512_setzero_si512();
#pragma GCC unroll 8
  for (int j = 0; j < count; ++j) {
    const __m512i s = _mm512_loadu_si512(src[j] + i);
    const __m512i sl = _mm512_and_si512(s, mask);
    const __m512i sh =
        _mm512_and_si512(_mm512_maskz_srli_epi64(kAll8, s, 4), mask);
    for (int r = 0; r < rows; ++r) {
      const int p = r * count + j;
      __m512i lo_tab;
      __m512i hi_tab;
      if constexpr (fixed_count > 0) {
        lo_tab = tl[p];
        hi_tab = th[p];
      } else {
        const uint8_t* lo = wide + 64 * p;
        lo_tab =
            Broadcast4(_mm_load_si128(reinterpret_cast<const __m128i*>(lo)));
        hi_tab = Broadcast4(
            _mm_load_si128(reinterpret_cast<const __m128i*>(lo + 32)));
      }
      acc[r] =
          _mm512_ternarylogic_epi64(acc[r], _mm512_shuffle_epi8(lo_tab, sl),
                                    _mm512_shuffle_epi8(hi_tab, sh), 0x96);
    }
  }
}

template <int rows, int fixed_count>
__attribute__((target("avx512f,avx512bw"))) void RowsNibbleShuffle4(
    const RsGfTables& t,
    const RsRowPlan& plan,
    uint8_t* const* dst_in,
    const uint8_t* const* src_in,
    size_t len) {
  if (len < 16)
    return RowsOctets(t, plan, dst_in, src_in, len);
  const int count = fixed_count > 0 ? fixed_count : plan.count;
  const uint8_t* wide = plan.wide[0];
  const uint8_t* src[kRsMaxHoistedPairs];
  uint8_t* dst[rows];
  for (int j = 0; j < count; ++j)
    src[j] = src_in[j];
  for (int r = 0; r < rows; ++r)
    dst[r] = dst_in[r];
  if (len < 32) {
    __m128i acc[rows];
    for (size_t i : {size_t{0}, len - 16}) {
      RowsTurn16<rows, fixed_count>(wide, src, count, i, acc);
      for (int r = 0; r < rows; ++r)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[r] + i), acc[r]);
    }
    return;
  }
  if (len < 64) {
    __m256i acc[rows];
    for (size_t i : {size_t{0}, len - 32}) {
      RowsTurn32<rows, fixed_count>(wide, src, count, i, acc);
      for (int r = 0; r < rows; ++r)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst[r] + i), acc[r]);
    }
    return;
  }
  constexpr int kPairs = fixed_count > 0 ? rows * fixed_count : 1;
  __m512i tl[kPairs];
  __m512i th[kPairs];
  if constexpr (fixed_count > 0) {
    for (int p = 0; p < kPairs; ++p) {
      tl[p] = Broadcast4(
          _mm_load_si128(reinterpret_cast<const __m128i*>(wide + 64 * p)));
      th[p] = Broadcast4(
          _mm_load_si128(reinterpret_cast<const __m128i*>(wide + 64 * p + 32)));
    }
  }
  __m512i acc[rows];
  size_t i = 0;
  for (; i + 64 <= len; i += 64) {
    RowsTurn64<rows, fixed_count>(wide, tl, th, src, count, i, acc);
    for (int r = 0; r < rows; ++r)
      _mm512_storeu_si512(dst[r] + i, acc[r]);
  }
  if (i < len) {
    i = len - 64;
    RowsTurn64<rows, fixed_count>(wide, tl, th, src, count, i, acc);
    for (int r = 0; r < rows; ++r)
      _mm512_storeu_si512(dst[r] + i, acc[r]);
  }
}

// One or two rows over up to eight sources (the common FEC shapes) get a
// kernel with the source count fixed, fully unrolled; three or four rows
// take the count from the plan.
template <int rows>
RsRowPlan::KernelFn PickNibbleShuffle(int count) {
  if constexpr (rows > 2) {
    return &RowsNibbleShuffle<rows, 0>;
  } else {
    switch (count) {
      case 1:
        return &RowsNibbleShuffle<rows, 1>;
      case 2:
        return &RowsNibbleShuffle<rows, 2>;
      case 3:
        return &RowsNibbleShuffle<rows, 3>;
      case 4:
        return &RowsNibbleShuffle<rows, 4>;
      case 5:
        return &RowsNibbleShuffle<rows, 5>;
      case 6:
        return &RowsNibbleShuffle<rows, 6>;
      case 7:
        return &RowsNibbleShuffle<rows, 7>;
      case 8:
        return &RowsNibbleShuffle<rows, 8>;
      default:
        return &RowsNibbleShuffle<rows, 0>;
    }
  }
}

template <int rows>
RsRowPlan::KernelFn PickNibbleShuffle2(int count) {
  if constexpr (rows > 2) {
    return &RowsNibbleShuffle2<rows, 0>;
  } else {
    switch (count) {
      case 1:
        return &RowsNibbleShuffle2<rows, 1>;
      case 2:
        return &RowsNibbleShuffle2<rows, 2>;
      case 3:
        return &RowsNibbleShuffle2<rows, 3>;
      case 4:
        return &RowsNibbleShuffle2<rows, 4>;
      case 5:
        return &RowsNibbleShuffle2<rows, 5>;
      case 6:
        return &RowsNibbleShuffle2<rows, 6>;
      case 7:
        return &RowsNibbleShuffle2<rows, 7>;
      case 8:
        return &RowsNibbleShuffle2<rows, 8>;
      default:
        return &RowsNibbleShuffle2<rows, 0>;
    }
  }
}
template <int rows>
RsRowPlan::KernelFn PickNibbleShuffle4(int count) {
  if constexpr (rows > 2) {
    return &RowsNibbleShuffle4<rows, 0>;
  } else {
    switch (count) {
      case 1:
        return &RowsNibbleShuffle4<rows, 1>;
      case 2:
        return &RowsNibbleShuffle4<rows, 2>;
      case 3:
        return &RowsNibbleShuffle4<rows, 3>;
      case 4:
        return &RowsNibbleShuffle4<rows, 4>;
      case 5:
        return &RowsNibbleShuffle4<rows, 5>;
      case 6:
        return &RowsNibbleShuffle4<rows, 6>;
      case 7:
        return &RowsNibbleShuffle4<rows, 7>;
      case 8:
        return &RowsNibbleShuffle4<rows, 8>;
      default:
        return &RowsNibbleShuffle4<rows, 0>;
    }
  }
}
#endif  // RS_CODEC_HAVE_X86

void MulSumOctetTable(const RsGfTables& t,
                      uint8_t* dst,
                      const uint8_t* const* src,
                      const uint8_t* c,
                      int count,
                      size_t len) {
  memset(dst, 0, len);
  for (int j = 0; j < count; ++j)
    AddMulOctetTable(t, dst, src[j], c[j], len);
}

void RowsOctetTable(const RsGfTables& t,
                    const RsRowPlan& plan,
                    uint8_t* const* dst,
                    const uint8_t* const* src,
                    size_t len) {
  for (int r = 0; r < plan.rows; ++r)
    MulSumOctetTable(t, dst[r], src, plan.coefficients + r * plan.count,
                     plan.count, len);
}

// Whether `plan` was prepared for these rows x count coefficients.
inline bool PlanHolds(const RsRowPlan& plan,
                      const uint8_t* coefficients,
                      int count,
                      int rows) {
  if (plan.rows != rows || plan.count != count)
    return false;
  const size_t pairs = static_cast<size_t>(rows) * count;
  size_t i = 0;
  for (; i + 8 <= pairs; i += 8) {
    uint64_t a;
    uint64_t b;
    memcpy(&a, plan.coefficients + i, 8);
    memcpy(&b, coefficients + i, 8);
    if (a != b)
      return false;
  }
  for (; i < pairs; ++i) {
    if (plan.coefficients[i] != coefficients[i])
      return false;
  }
  return true;
}

// The row kernel of `kernel` for rows x count (rows 1..kRsMaxRowsPerPass).
RsRowPlan::KernelFn PickRowsKernel(RsKernel kernel, int rows, int count) {
  switch (kernel) {
#if RS_CODEC_HAVE_X86
    case RsKernel::kNibbleShuffle:
      switch (rows) {
        case 1:
          return PickNibbleShuffle<1>(count);
        case 2:
          return PickNibbleShuffle<2>(count);
        case 3:
          return PickNibbleShuffle<3>(count);
        default:
          return PickNibbleShuffle<4>(count);
      }
    case RsKernel::kNibbleShuffle2:
      switch (rows) {
        case 1:
          return PickNibbleShuffle2<1>(count);
        case 2:
          return PickNibbleShuffle2<2>(count);
        case 3:
          return PickNibbleShuffle2<3>(count);
        default:
          return PickNibbleShuffle2<4>(count);
      }
    case RsKernel::kNibbleShuffle4:
      switch (rows) {
        case 1:
          return PickNibbleShuffle4<1>(count);
        case 2:
          return PickNibbleShuffle4<2>(count);
        case 3:
          return PickNibbleShuffle4<3>(count);
        default:
          return PickNibbleShuffle4<4>(count);
      }
#endif
    default:
      return &RowsOctetTable;
  }
}

// exp[i] = 2^i over 0x11D for i < 255, repeated once so that a sum of two
// logarithms indexes it directly.
void FillExpLog(uint8_t* exp, uint8_t* log) {
  int x = 1;
  for (int i = 0; i < 255; ++i) {
    exp[i] = static_cast<uint8_t>(x);
    exp[i + 255] = static_cast<uint8_t>(x);
    log[x] = static_cast<uint8_t>(i);
    x <<= 1;
    if (x & 0x100)
      x ^= 0x11D;
  }
  log[0] = 255;
}

}  // namespace rs_codec

std::shared_ptr<RsGfTables> RsGfTables::Acquire() {
  std::lock_guard<std::mutex> lock(rs_codec::TablesMutex());
  std::shared_ptr<RsGfTables> live = rs_codec::LiveTables().lock();
  if (!live) {
    live = Build();
    rs_codec::LiveTables() = live;
  }
  return live;
}

std::shared_ptr<RsGfTables> RsGfTables::Build() {
  std::shared_ptr<RsGfTables> t(new RsGfTables());
  rs_codec::FillExpLog(t->exp_, t->log_);
  t->inverse_[0] = 0;
  t->inverse_[1] = 1;
  for (int x = 2; x < 256; ++x)
    t->inverse_[x] = t->exp_[255 - t->log_[x]];
  for (int a = 1; a < 256; ++a) {
    for (int b = 1; b < 256; ++b)
      t->mul_[a][b] = t->exp_[Modnn(t->log_[a] + t->log_[b])];
  }
  for (int c = 0; c < 256; ++c) {
    for (int j = 0; j < 16; ++j) {
      t->nibble_[c][j] = t->mul_[c][j];
      t->nibble_[c][16 + j] = t->mul_[c][j << 4];
    }
  }
  if (rtc::GetCpuFeature(rtc::kAVX2))
    t->simd_level_ = kSimdAvx2;
  else if (rtc::GetCpuFeature(rtc::kSSSE3))
    t->simd_level_ = kSimdSsse3;
  else
    t->simd_level_ = kSimdNone;
  return t;
}

void RsGfTables::Release(std::shared_ptr<RsGfTables>* tables) {
  std::lock_guard<std::mutex> lock(rs_codec::TablesMutex());
  tables->reset();
}

RsGfTables::~RsGfTables() = default;

RsCodec::RsCodec() : tables_(RsGfTables::Acquire()) {
  // Every processor with SSSE3 takes the nibble shuffles; AVX2 doubles the
  // width of each turn and AVX-512BW doubles it again for the row passes.
  if (KernelSupported(RsKernel::kNibbleShuffle4))
    SelectKernel(RsKernel::kNibbleShuffle4);
  else if (tables_->simd_level() == RsGfTables::kSimdAvx2)
    SelectKernel(RsKernel::kNibbleShuffle2);
  else if (tables_->simd_level() == RsGfTables::kSimdSsse3)
    SelectKernel(RsKernel::kNibbleShuffle);
  else
    SelectKernel(RsKernel::kOctetTable);
}

RsCodec::RsCodec(RsKernel kernel) : tables_(RsGfTables::Acquire()) {
  SelectKernel(kernel);
}

RsCodec::~RsCodec() {
  matrices_.clear();
  RsGfTables::Release(&tables_);
}

bool RsCodec::KernelSupported(RsKernel kernel) {
  switch (kernel) {
    case RsKernel::kOctetTable:
      return true;
#if RS_CODEC_HAVE_X86
    case RsKernel::kNibbleShuffle:
      return rtc::GetCpuFeature(rtc::kSSSE3) != 0;
    case RsKernel::kNibbleShuffle2:
      return rtc::GetCpuFeature(rtc::kAVX2) != 0;
    case RsKernel::kNibbleShuffle4:
      // The query also checks that the system saves the 512-bit state.
      return rtc::GetCpuFeature(rtc::kAVX2) != 0 &&
             __builtin_cpu_supports("avx512f") &&
             __builtin_cpu_supports("avx512bw");
#endif
    default:
      return false;
  }
}

void RsCodec::SelectKernel(RsKernel kernel) {
  if (!KernelSupported(kernel))
    kernel = RsKernel::kOctetTable;
  kernel_ = kernel;
  switch (kernel) {
#if RS_CODEC_HAVE_X86
    case RsKernel::kNibbleShuffle:
      add_mul_ = &rs_codec::AddMulNibbleShuffle;
      mul_sum_ = &rs_codec::MulSumNibbleShuffle;
      return;
    case RsKernel::kNibbleShuffle2:
    case RsKernel::kNibbleShuffle4:
      // Single rows and remainders (short, and off the FEC hot path) keep
      // the AVX2 forms.
      add_mul_ = &rs_codec::AddMulNibbleShuffle2;
      mul_sum_ = &rs_codec::MulSumNibbleShuffle2;
      return;
#endif
    default:
      add_mul_ = &rs_codec::AddMulOctetTable;
      mul_sum_ = &rs_codec::MulSumOctetTable;
      return;
  }
}

void RsCodec::AddMul(uint8_t* dst,
                     const uint8_t* src,
                     uint8_t c,
                     size_t len) const {
  if (c == 0 || len == 0)
    return;
  add_mul_(*tables_, dst, src, c, len);
}

void RsCodec::MulSum(uint8_t* dst,
                     const uint8_t* const* sources,
                     const uint8_t* coefficients,
                     const size_t* lengths,
                     int count,
                     size_t longest) const {
  // One fused pass over the part every source covers, then each source's
  // remainder on its own.
  size_t shortest = longest;
  for (int j = 0; j < count; ++j)
    shortest = std::min(shortest, lengths[j]);
  mul_sum_(*tables_, dst, sources, coefficients, count, shortest);
  if (shortest < longest) {
    memset(dst + shortest, 0, longest - shortest);
    for (int j = 0; j < count; ++j) {
      if (lengths[j] > shortest)
        AddMul(dst + shortest, sources[j] + shortest, coefficients[j],
               lengths[j] - shortest);
    }
  }
}

namespace rs_codec {

// Each row's octets past the shortest source: zero, then every longer
// source's remainder added (unequal lengths, off the common path).
__attribute__((noinline)) void AddRowRemainders(const RsCodec& codec,
                                                uint8_t* const* dst,
                                                const uint8_t* const* sources,
                                                const uint8_t* coefficients,
                                                const size_t* lengths,
                                                int count,
                                                int rows,
                                                size_t shortest,
                                                size_t longest) {
  for (int r = 0; r < rows; ++r) {
    memset(dst[r] + shortest, 0, longest - shortest);
    for (int j = 0; j < count; ++j) {
      if (lengths[j] > shortest)
        codec.AddMul(dst[r] + shortest, sources[j] + shortest,
                     coefficients[r * count + j], lengths[j] - shortest);
    }
  }
}

}  // namespace rs_codec

inline void RsCodec::MulSumRows(uint8_t* const* dst,
                                const uint8_t* const* sources,
                                const uint8_t* coefficients,
                                const size_t* lengths,
                                int count,
                                int rows,
                                size_t shortest,
                                size_t longest) const {
  // Up to four rows over up to the hoisted pairs go in one pass; larger
  // requests go row by row.
  if (rows > kRsMaxRowsPerPass || rows * count > kRsMaxHoistedPairs) {
    for (int r = 0; r < rows; ++r)
      MulSum(dst[r], sources, coefficients + r * count, lengths, count,
             longest);
    return;
  }
  // The code of the previous call is the usual case: checked inline.
  const RsRowPlan* plan = plans_[last_plan_].get();
  if (!plan || !rs_codec::PlanHolds(*plan, coefficients, count, rows))
    plan = &PlanFor(coefficients, count, rows);
  plan->kernel(*tables_, *plan, dst, sources, shortest);
  if (shortest < longest)
    rs_codec::AddRowRemainders(*this, dst, sources, coefficients, lengths,
                               count, rows, shortest, longest);
}

const RsRowPlan& RsCodec::PlanFor(const uint8_t* coefficients,
                                  int count,
                                  int rows) const {
  const size_t pairs = static_cast<size_t>(rows) * count;
  for (int s = 0; s < kRsPreparedTableSlots; ++s) {
    if (plans_[s] &&
        rs_codec::PlanHolds(*plans_[s], coefficients, count, rows)) {
      last_plan_ = s;
      return *plans_[s];
    }
  }
  // Not kept: prepare it in the oldest slot.
  const int s = next_plan_;
  next_plan_ = (next_plan_ + 1) % kRsPreparedTableSlots;
  if (!plans_[s])
    plans_[s] = std::make_unique<RsRowPlan>();
  RsRowPlan* plan = plans_[s].get();
  plan->rows = rows;
  plan->count = count;
  memcpy(plan->coefficients, coefficients, pairs);
  if (kernel_ != RsKernel::kOctetTable) {
    for (size_t p = 0; p < pairs; ++p) {
      const uint8_t* nib = tables_->NibbleRow(coefficients[p]);
      for (int half = 0; half < 2; ++half) {
        memcpy(plan->wide[2 * p] + 16 * half, nib, 16);
        memcpy(plan->wide[2 * p + 1] + 16 * half, nib + 16, 16);
      }
    }
  }
  plan->kernel = rs_codec::PickRowsKernel(kernel_, rows, count);
  last_plan_ = s;
  return *plan;
}

const RsCodeMatrix* RsCodec::GetCodeMatrix(int k, int n) {
  if (!(0 < k && k < n && n <= 256))
    return nullptr;
  const uint32_t key =
      (static_cast<uint32_t>(k) << 16) | (static_cast<uint32_t>(n) & 0xFFFF);
  auto it = matrices_.find(key);
  if (it != matrices_.end())
    return it->second.get();
  std::unique_ptr<RsCodeMatrix> built = BuildCodeMatrix(k, n);
  if (!built)
    return nullptr;
  const RsCodeMatrix* out = built.get();
  matrices_[key] = std::move(built);
  return out;
}

std::unique_ptr<RsCodeMatrix> RsCodec::BuildCodeMatrix(int k, int n) const {
  if (!(0 < k && k < n && n <= 256))
    return nullptr;
  const RsGfTables& t = *tables_;
  std::vector<uint8_t> v(static_cast<size_t>(n) * k, 0);
  v[0] = 1;
  for (int r = 1; r < n; ++r) {
    for (int c = 0; c < k; ++c)
      v[r * k + c] = t.Exp(RsGfTables::Modnn((r - 1) * c));
  }
  InvertVandermonde(v.data(), k);
  auto m = std::make_unique<RsCodeMatrix>();
  m->k = k;
  m->n = n;
  m->rows.assign(static_cast<size_t>(n) * k, 0);
  MultiplyMatrices(v.data() + k * k, v.data(), m->rows.data() + k * k, n - k, k,
                   k);
  for (int i = 0; i < k; ++i)
    m->rows[i * k + i] = 1;
  return m;
}

void RsCodec::InvertVandermonde(uint8_t* matrix, int k) const {
  if (k <= 1)
    return;
  const RsGfTables& t = *tables_;
  std::vector<uint8_t> c(k, 0), b(k, 0), p(k, 0);
  for (int i = 0; i < k; ++i)
    p[i] = matrix[i * k + 1];
  // Coefficients of P(x) = prod (x - p_i), one factor at a time.
  c[k - 1] = p[0];
  for (int i = 1; i < k; ++i) {
    const uint8_t p_i = p[i];
    for (int j = k - 1 - (i - 1); j < k - 1; ++j)
      c[j] ^= t.Mul(p_i, c[j + 1]);
    c[k - 1] ^= p_i;
  }
  for (int row = 0; row < k; ++row) {
    // Synthetic division by (x - p_row); t accumulates P'(p_row).
    const uint8_t xx = p[row];
    uint8_t acc = 1;
    b[k - 1] = 1;
    for (int i = k - 2; i >= 0; --i) {
      b[i] = c[i + 1] ^ t.Mul(xx, b[i + 1]);
      acc = t.Mul(xx, acc) ^ b[i];
    }
    const uint8_t inv = t.Inverse(acc);
    for (int col = 0; col < k; ++col)
      matrix[col * k + row] = t.Mul(inv, b[col]);
  }
}

int RsCodec::InvertMatrix(uint8_t* matrix, int k) const {
  if (k <= 0 || k > 255)
    return -1;
  const RsGfTables& t = *tables_;
  std::vector<int> indxc(k), indxr(k), ipiv(k, 0);
  std::vector<uint8_t> id_row(k, 0);
  for (int col = 0; col < k; ++col) {
    int irow = -1;
    int icol = -1;
    if (ipiv[col] != 1 && matrix[col * k + col] != 0) {
      irow = col;
      icol = col;
    } else {
      for (int row = 0; row < k && icol < 0; ++row) {
        if (ipiv[row] == 1)
          continue;
        for (int ix = 0; ix < k; ++ix) {
          if (ipiv[ix] == 0) {
            if (matrix[row * k + ix] != 0) {
              irow = row;
              icol = ix;
              break;
            }
          } else if (ipiv[ix] > 1) {
            return -1;  // a column used twice
          }
        }
      }
      if (icol < 0)
        return -1;
    }
    ++ipiv[icol];
    if (irow != icol) {
      for (int ix = 0; ix < k; ++ix)
        std::swap(matrix[irow * k + ix], matrix[icol * k + ix]);
    }
    indxr[col] = irow;
    indxc[col] = icol;
    uint8_t* pivot_row = matrix + icol * k;
    uint8_t c = pivot_row[icol];
    if (c == 0)
      return -1;
    if (c != 1) {
      c = t.Inverse(c);
      pivot_row[icol] = 1;
      for (int ix = 0; ix < k; ++ix)
        pivot_row[ix] = t.Mul(c, pivot_row[ix]);
    }
    id_row[icol] = 1;
    if (memcmp(pivot_row, id_row.data(), k) != 0) {
      for (int ix = 0; ix < k; ++ix) {
        if (ix == icol)
          continue;
        uint8_t* p = matrix + ix * k;
        const uint8_t f = p[icol];
        p[icol] = 0;
        AddMul(p, pivot_row, f, k);
      }
    }
    id_row[icol] = 0;
  }
  for (int col = k - 1; col >= 0; --col) {
    if (indxr[col] != indxc[col]) {
      for (int row = 0; row < k; ++row)
        std::swap(matrix[row * k + indxr[col]], matrix[row * k + indxc[col]]);
    }
  }
  return 0;
}

void RsCodec::MultiplyMatrices(const uint8_t* a,
                               const uint8_t* b,
                               uint8_t* c,
                               int n,
                               int k,
                               int m) const {
  const RsGfTables& t = *tables_;
  for (int row = 0; row < n; ++row) {
    for (int col = 0; col < m; ++col) {
      uint8_t acc = 0;
      for (int i = 0; i < k; ++i)
        acc ^= t.Mul(a[row * k + i], b[i * m + col]);
      c[row * m + col] = acc;
    }
  }
}

namespace rs_codec {

bool MatrixUsable(const RsCodeMatrix* m) {
  return m && 0 < m->k && m->k < m->n && m->n <= 256 &&
         m->rows.size() == static_cast<size_t>(m->n) * m->k;
}

}  // namespace rs_codec

int RsCodec::EncodeRow(const RsCodeMatrix* matrix,
                       const uint8_t* const* sources,
                       const size_t* lengths,
                       int row,
                       uint8_t* out) const {
  if (!rs_codec::MatrixUsable(matrix) || !out || !sources || !lengths ||
      row < 0 || row >= matrix->n)
    return -1;
  const int k = matrix->k;
  size_t longest = 0;
  for (int i = 0; i < k; ++i) {
    if (!sources[i])
      return -1;
    longest = std::max(longest, lengths[i]);
  }
  if (longest < 1 || longest > kRsMaxBlockLength)
    return -1;
  MulSum(out, sources, matrix->Row(row), lengths, k, longest);
  return 0;
}

int RsCodec::EncodeRows(const RsCodeMatrix* matrix,
                        const uint8_t* const* sources,
                        const size_t* lengths,
                        int first_row,
                        int rows,
                        uint8_t* const* outputs) const {
  if (!rs_codec::MatrixUsable(matrix) || !outputs || !sources || !lengths ||
      rows < 1 || first_row < 0 || first_row > matrix->n - rows)
    return -1;
  const int k = matrix->k;
  size_t longest = 0;
  size_t shortest = kRsMaxBlockLength;
  for (int i = 0; i < k; ++i) {
    if (!sources[i])
      return -1;
    longest = std::max(longest, lengths[i]);
    shortest = std::min(shortest, lengths[i]);
  }
  for (int r = 0; r < rows; ++r) {
    if (!outputs[r])
      return -1;
  }
  if (longest < 1 || longest > kRsMaxBlockLength)
    return -1;
  MulSumRows(outputs, sources, matrix->Row(first_row), lengths, k, rows,
             shortest, longest);
  return 0;
}

int RsCodec::EncodeLengthRow(const RsCodeMatrix* matrix,
                             const uint32_t* const* words,
                             int width,
                             int row,
                             uint32_t* out) const {
  if (width != 4 || !words)
    return -1;
  const int k = rs_codec::MatrixUsable(matrix) ? matrix->k : 0;
  if (k == 0)
    return -1;
  std::vector<const uint8_t*> sources(k);
  std::vector<size_t> lengths(k, 4);
  for (int i = 0; i < k; ++i)
    sources[i] = reinterpret_cast<const uint8_t*>(words[i]);
  return EncodeRow(matrix, sources.data(), lengths.data(), row,
                   reinterpret_cast<uint8_t*>(out));
}

std::vector<uint8_t> RsCodec::InvertedDecodingMatrix(const RsCodeMatrix* matrix,
                                                     const int* rows) const {
  const int k = matrix->k;
  std::vector<uint8_t> d(static_cast<size_t>(k) * k, 0);
  for (int j = 0; j < k; ++j) {
    const int r = rows[j];
    if (r < 0 || r >= matrix->n)
      return {};
    if (r < k)
      d[j * k + r] = 1;
    else
      memcpy(&d[j * k], matrix->Row(r), k);
  }
  if (InvertMatrix(d.data(), k) != 0)
    return {};
  return d;
}

int RsCodec::DecodeBlocks(const RsCodeMatrix* matrix,
                          const uint8_t* const* sources,
                          const size_t* lengths,
                          const int* rows,
                          uint8_t* const* outputs,
                          const int* wanted,
                          int count) const {
  if (!rs_codec::MatrixUsable(matrix) || !sources || !lengths || !rows)
    return -1;
  const int k = matrix->k;
  std::vector<uint8_t> inverse = InvertedDecodingMatrix(matrix, rows);
  if (inverse.empty())
    return -1;
  size_t longest = 0;
  size_t shortest = kRsMaxBlockLength;
  for (int j = 0; j < k; ++j) {
    if (!sources[j])
      return -1;
    longest = std::max(longest, lengths[j]);
    shortest = std::min(shortest, lengths[j]);
  }
  if (longest < 1 || longest > kRsMaxBlockLength)
    return -1;
  if (count < 1)
    return 0;
  if (!outputs || !wanted)
    return -1;
  for (int i = 0; i < count; ++i) {
    const int w = wanted[i];
    if (!outputs[i] || w < 0 || w >= k)
      return -1;
  }
  // The wanted rows of the inverse side by side, rebuilt in passes of up to
  // four over the received blocks.
  std::vector<uint8_t> wanted_rows(static_cast<size_t>(count) * k);
  for (int i = 0; i < count; ++i)
    memcpy(&wanted_rows[static_cast<size_t>(i) * k], &inverse[wanted[i] * k],
           k);
  for (int i = 0; i < count; i += kRsMaxRowsPerPass) {
    const int rows = std::min(count - i, kRsMaxRowsPerPass);
    MulSumRows(outputs + i, sources, &wanted_rows[static_cast<size_t>(i) * k],
               lengths, k, rows, shortest, longest);
  }
  return 0;
}

int RsCodec::DecodeLengths(const RsCodeMatrix* matrix,
                           const uint32_t* const* words,
                           const int* rows,
                           uint32_t* const* outputs,
                           const int* wanted,
                           int count) const {
  if (!rs_codec::MatrixUsable(matrix) || !words || (count > 0 && !outputs))
    return -1;
  const int k = matrix->k;
  std::vector<const uint8_t*> sources(k);
  std::vector<size_t> lengths(k, 4);
  for (int j = 0; j < k; ++j)
    sources[j] = reinterpret_cast<const uint8_t*>(words[j]);
  std::vector<uint8_t*> outs(count > 0 ? count : 0);
  for (int i = 0; i < count; ++i)
    outs[i] = reinterpret_cast<uint8_t*>(outputs[i]);
  return DecodeBlocks(matrix, sources.data(), lengths.data(), rows, outs.data(),
                      wanted, count);
}

}  // namespace nbr

#undef RS_CODEC_HAVE_X86
