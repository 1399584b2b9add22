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
// Several rows at once: dst[r][i] = sum over sources j of
// c[r * stride + j] * src[j][i], each source loaded once per turn for all
// rows. The nibble tables of every (row, source) pair are loaded once,
// before the loop, into a local array, and the source and output pointers
// are copied into locals: the octet stores may alias anything reachable
// through a pointer, so without the copies the compiler reloads the pointer
// arrays (and tables) on every turn.
// The row count is a template argument, so that the accumulators live in
// registers; a source count of 0 means "count", not known before the call.
template <int rows, int fixed_count>
__attribute__((target("avx2"))) void MulSumRowsNibbleShuffle2Of(
    const RsGfTables& t,
    uint8_t* const* dst_in,
    const uint8_t* const* src_in,
    const uint8_t* c,
    size_t stride,
    int runtime_count,
    size_t len) {
  const int count = fixed_count > 0 ? fixed_count : runtime_count;
  __m256i lo[kRsMaxHoistedPairs];
  __m256i hi[kRsMaxHoistedPairs];
  const uint8_t* src[kRsMaxHoistedPairs];
  uint8_t* dst[rows];
  for (int j = 0; j < count; ++j)
    src[j] = src_in[j];
  for (int r = 0; r < rows; ++r)
    dst[r] = dst_in[r];
  for (int r = 0; r < rows; ++r) {
    for (int j = 0; j < count; ++j) {
      const uint8_t* nib = t.NibbleRow(c[r * stride + j]);
      lo[r * count + j] = _mm256_broadcastsi128_si256(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(nib)));
      hi[r * count + j] = _mm256_broadcastsi128_si256(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(nib + 16)));
    }
  }
  const __m256i mask = _mm256_set1_epi8(0x0F);
  size_t i = 0;
  // The source loop unrolls when its count is fixed; the tables then stay
  // in registers or come straight from the stack as shuffle operands.
  for (; i + 32 <= len; i += 32) {
    __m256i acc[rows];
    for (int r = 0; r < rows; ++r)
      acc[r] = _mm256_setzero_si256();
#pragma GCC unroll 8
    for (int j = 0; j < count; ++j) {
      const __m256i s =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src[j] + i));
      const __m256i sl = _mm256_and_si256(s, mask);
      const __m256i sh = _mm256_and_si256(_mm256_srli_epi64(s, 4), mask);
      for (int r = 0; r < rows; ++r) {
        acc[r] = _mm256_xor_si256(
            acc[r],
            _mm256_xor_si256(_mm256_shuffle_epi8(lo[r * count + j], sl),
                             _mm256_shuffle_epi8(hi[r * count + j], sh)));
      }
    }
    for (int r = 0; r < rows; ++r)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst[r] + i), acc[r]);
  }
  if (i + 16 <= len) {
    const __m128i m = _mm_set1_epi8(0x0F);
    __m128i acc[rows];
    for (int r = 0; r < rows; ++r)
      acc[r] = _mm_setzero_si128();
    for (int j = 0; j < count; ++j) {
      const __m128i s =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[j] + i));
      const __m128i sl = _mm_and_si128(s, m);
      const __m128i sh = _mm_and_si128(_mm_srli_epi64(s, 4), m);
      for (int r = 0; r < rows; ++r) {
        acc[r] = _mm_xor_si128(
            acc[r],
            _mm_xor_si128(
                _mm_shuffle_epi8(_mm256_castsi256_si128(lo[r * count + j]), sl),
                _mm_shuffle_epi8(_mm256_castsi256_si128(hi[r * count + j]),
                                 sh)));
      }
    }
    for (int r = 0; r < rows; ++r)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[r] + i), acc[r]);
    i += 16;
  }
  for (; i < len; ++i) {
    for (int r = 0; r < rows; ++r) {
      uint8_t acc = 0;
      for (int j = 0; j < count; ++j)
        acc ^= t.Mul(c[r * stride + j], src[j][i]);
      dst[r][i] = acc;
    }
  }
}

// One or two rows over up to eight sources (the common FEC shapes) get a
// kernel with the source count fixed, fully unrolled.
template <int rows>
__attribute__((target("avx2"))) void MulSumRowsNibbleShuffle2Rows(
    const RsGfTables& t,
    uint8_t* const* dst,
    const uint8_t* const* src,
    const uint8_t* c,
    size_t stride,
    int count,
    size_t len) {
  switch (rows <= 2 ? count : 0) {
    case 1:
      return MulSumRowsNibbleShuffle2Of<rows, 1>(t, dst, src, c, stride, count,
                                                 len);
    case 2:
      return MulSumRowsNibbleShuffle2Of<rows, 2>(t, dst, src, c, stride, count,
                                                 len);
    case 3:
      return MulSumRowsNibbleShuffle2Of<rows, 3>(t, dst, src, c, stride, count,
                                                 len);
    case 4:
      return MulSumRowsNibbleShuffle2Of<rows, 4>(t, dst, src, c, stride, count,
                                                 len);
    case 5:
      return MulSumRowsNibbleShuffle2Of<rows, 5>(t, dst, src, c, stride, count,
                                                 len);
    case 6:
      return MulSumRowsNibbleShuffle2Of<rows, 6>(t, dst, src, c, stride, count,
                                                 len);
    case 7:
      return MulSumRowsNibbleShuffle2Of<rows, 7>(t, dst, src, c, stride, count,
                                                 len);
    case 8:
      return MulSumRowsNibbleShuffle2Of<rows, 8>(t, dst, src, c, stride, count,
                                                 len);
    default:
      return MulSumRowsNibbleShuffle2Of<rows, 0>(t, dst, src, c, stride, count,
                                                 len);
  }
}

__attribute__((target("avx2"))) void MulSumRowsNibbleShuffle2(
    const RsGfTables& t,
    uint8_t* const* dst,
    const uint8_t* const* src,
    const uint8_t* c,
    size_t stride,
    int count,
    int rows,
    size_t len) {
  switch (rows) {
    case 1:
      return MulSumRowsNibbleShuffle2Rows<1>(t, dst, src, c, stride, count,
                                             len);
    case 2:
      return MulSumRowsNibbleShuffle2Rows<2>(t, dst, src, c, stride, count,
                                             len);
    case 3:
      return MulSumRowsNibbleShuffle2Rows<3>(t, dst, src, c, stride, count,
                                             len);
    default:
      return MulSumRowsNibbleShuffle2Rows<4>(t, dst, src, c, stride, count,
                                             len);
  }
}

__attribute__((target("ssse3"))) void MulSumRowsNibbleShuffle(
    const RsGfTables& t,
    uint8_t* const* dst_in,
    const uint8_t* const* src_in,
    const uint8_t* c,
    size_t stride,
    int count,
    int rows,
    size_t len) {
  // Local pointer copies, out of reach of the octet stores (see above).
  __m128i lo[kRsMaxHoistedPairs];
  __m128i hi[kRsMaxHoistedPairs];
  const uint8_t* src[kRsMaxHoistedPairs];
  uint8_t* dst[kRsMaxRowsPerPass];
  for (int j = 0; j < count; ++j)
    src[j] = src_in[j];
  for (int r = 0; r < rows; ++r)
    dst[r] = dst_in[r];
  for (int r = 0; r < rows; ++r) {
    for (int j = 0; j < count; ++j) {
      const uint8_t* nib = t.NibbleRow(c[r * stride + j]);
      lo[r * count + j] =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(nib));
      hi[r * count + j] =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(nib + 16));
    }
  }
  const __m128i mask = _mm_set1_epi8(0x0F);
  size_t i = 0;
  for (; i + 16 <= len; i += 16) {
    __m128i acc[kRsMaxRowsPerPass];
    for (int r = 0; r < rows; ++r)
      acc[r] = _mm_setzero_si128();
    for (int j = 0; j < count; ++j) {
      const __m128i s =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[j] + i));
      const __m128i sl = _mm_and_si128(s, mask);
      const __m128i sh = _mm_and_si128(_mm_srli_epi64(s, 4), mask);
      for (int r = 0; r < rows; ++r) {
        acc[r] = _mm_xor_si128(
            acc[r], _mm_xor_si128(_mm_shuffle_epi8(lo[r * count + j], sl),
                                  _mm_shuffle_epi8(hi[r * count + j], sh)));
      }
    }
    for (int r = 0; r < rows; ++r)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[r] + i), acc[r]);
  }
  for (; i < len; ++i) {
    for (int r = 0; r < rows; ++r) {
      uint8_t acc = 0;
      for (int j = 0; j < count; ++j)
        acc ^= t.Mul(c[r * stride + j], src[j][i]);
      dst[r][i] = acc;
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
  // width of each turn.
  if (tables_->simd_level() == RsGfTables::kSimdAvx2)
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
      mul_sum_rows_ = &rs_codec::MulSumRowsNibbleShuffle;
      return;
    case RsKernel::kNibbleShuffle2:
      add_mul_ = &rs_codec::AddMulNibbleShuffle2;
      mul_sum_ = &rs_codec::MulSumNibbleShuffle2;
      mul_sum_rows_ = &rs_codec::MulSumRowsNibbleShuffle2;
      return;
#endif
    default:
      add_mul_ = &rs_codec::AddMulOctetTable;
      mul_sum_ = &rs_codec::MulSumOctetTable;
      mul_sum_rows_ = nullptr;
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

void RsCodec::MulSumRows(uint8_t* const* dst,
                         const uint8_t* const* sources,
                         const uint8_t* coefficients,
                         size_t stride,
                         const size_t* lengths,
                         int count,
                         int rows,
                         size_t longest) const {
  // The vector kernels take up to four rows over up to the hoisted pairs in
  // one pass; larger requests (and the octet table) go row by row.
  if (!mul_sum_rows_ || rows > kRsMaxRowsPerPass ||
      rows * count > kRsMaxHoistedPairs) {
    for (int r = 0; r < rows; ++r)
      MulSum(dst[r], sources, coefficients + r * stride, lengths, count,
             longest);
    return;
  }
  size_t shortest = longest;
  for (int j = 0; j < count; ++j)
    shortest = std::min(shortest, lengths[j]);
  mul_sum_rows_(*tables_, dst, sources, coefficients, stride, count, rows,
                shortest);
  if (shortest < longest) {
    for (int r = 0; r < rows; ++r) {
      memset(dst[r] + shortest, 0, longest - shortest);
      for (int j = 0; j < count; ++j) {
        if (lengths[j] > shortest)
          AddMul(dst[r] + shortest, sources[j] + shortest,
                 coefficients[r * stride + j], lengths[j] - shortest);
      }
    }
  }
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
  for (int i = 0; i < k; ++i) {
    if (!sources[i])
      return -1;
    longest = std::max(longest, lengths[i]);
  }
  for (int r = 0; r < rows; ++r) {
    if (!outputs[r])
      return -1;
  }
  if (longest < 1 || longest > kRsMaxBlockLength)
    return -1;
  MulSumRows(outputs, sources, matrix->Row(first_row), k, lengths, k, rows,
             longest);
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
  for (int j = 0; j < k; ++j) {
    if (!sources[j])
      return -1;
    longest = std::max(longest, lengths[j]);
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
               k, lengths, k, rows, longest);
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
