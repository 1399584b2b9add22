#include "codecs/tarsi/celt/bwe_ops.h"

namespace bwe_ops {

// sqrt(0.5 + i / 64) in Q31 and its interpolation slopes.
const int32_t kSqrtTable[32] = {
    1518523433, 1542066430, 1565255397, 1588105840, 1610632162, 1632847777,
    1654765196, 1676396113, 1697751477, 1718841556, 1739675999, 1760263880,
    1780613751, 1800733680, 1820631289, 1840313789, 1859788009, 1879060423,
    1898137178, 1917024115, 1935726789, 1954250490, 1972600260, 1990780907,
    2008797024, 2026652997, 2044353024, 2061901118, 2079301127, 2096556738,
    2113671487, 2130648768};
const int32_t kSqrtSlope[32] = {
    22991, 22645, 22315, 21998, 21695, 21404, 21124, 20855, 20596, 20346, 20105,
    19873, 19648, 19431, 19221, 19018, 18821, 18630, 18444, 18264, 18090, 17920,
    17755, 17594, 17437, 17285, 17137, 16992, 16851, 16714, 16579, 16448};
// 1 / sqrt(2 * (0.5 + i / 64)) in Q31 and its slopes.
const int32_t kInvSqrtTable[32] = {
    2147385221, 2114604581, 2083280583, 2053308460, 2024593698, 1997050781,
    1970602120, 1945177133, 1920711450, 1897146228, 1874427557, 1852505940,
    1831335837, 1810875272, 1791085476, 1771930586, 1753377363, 1735394958,
    1717954690, 1701029855, 1684595556, 1668628547, 1653107097, 1638010862,
    1623320776, 1609018949, 1595088574, 1581513846, 1568279887, 1555372673,
    1542778977, 1530486310};
const int32_t kInvSqrtSlope[32] = {
    32012, 30590, 29270, 28042, 26897, 25829, 24829, 23892, 23013, 22186, 21408,
    20674, 19981, 19326, 18706, 18118, 17561, 17032, 16528, 16049, 15593, 15158,
    14742, 14346, 13967, 13604, 13257, 12924, 12605, 12299, 12005, 11722};
// ln(2)^k / k! in Q15 for k = 1..6.
const int32_t kPow2Coef[6] = {22713, 7872, 1819, 315, 44, 5};

// Shift left for non-negative n, right (arithmetic) otherwise.
int32_t ShiftBy(int32_t x, int n) {
  if (n >= 0)
    return n >= 32 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(x) << n);
  n = -n;
  return n >= 32 ? (x < 0 ? -1 : 0) : (x >> n);
}

// Table index and interpolation step of a normalised mantissa; the index
// stays inside the tables for any input.
void TableIndex(int64_t h, int* i, int32_t* f) {
  if (h > 0x7FFF)
    h = 0x7FFF;
  int idx = static_cast<int>(h >> 9) - 32;
  if (idx < 0) {
    idx = 0;
    h = 0x4000;
  }
  *i = idx;
  *f = 2 * static_cast<int32_t>(h & 0x1FF);
}

// Multiplies a Q31 mantissa by sqrt(0.5).
int32_t TimesSqrtHalf(int32_t r) {
  return static_cast<int32_t>(((r & 0xFFFF) * 23170) >> 15) + (r >> 16) * 46340;
}

// Q31 product with split halves (low halves unsigned).
int32_t MulQ31(int32_t a, int32_t b) {
  if (a == INT32_MIN || b == INT32_MIN)
    return 0x7FFFFFFF;
  const int64_t al = a & 0xFFFF, bl = b & 0xFFFF;
  const int64_t ah = a >> 16, bh = b >> 16;
  const int64_t x = ((al * bl) >> 15) + 2 * (al * bh + ah * bl);
  return static_cast<int32_t>((x >> 16) + 2 * ah * bh);
}

}  // namespace bwe_ops

int16_t bwe_sat16(int32_t x) {
  return static_cast<int16_t>(x > 32767 ? 32767 : (x < -32768 ? -32768 : x));
}

int32_t bwe_sat32(int64_t x) {
  return static_cast<int32_t>(x > INT32_MAX   ? INT32_MAX
                              : x < INT32_MIN ? INT32_MIN
                                              : x);
}

int16_t bwe_norm(int32_t x) {
  if (x == 0)
    return 0;
  if (x == -1)
    return 31;
  if (x < 0)
    x = ~x;
  return static_cast<int16_t>(__builtin_clz(static_cast<uint32_t>(x)) - 1);
}

int16_t bwe_norm16(int16_t x) {
  if (x == 0)
    return 0;
  if (x == -1)
    return 15;
  int32_t v = x < 0 ? ~x : x;
  return static_cast<int16_t>(__builtin_clz(static_cast<uint32_t>(v)) - 17);
}

int32_t add_with_carry(int32_t a, int32_t b, int* carry) {
  const uint64_t sum = static_cast<uint64_t>(static_cast<uint32_t>(a)) +
                       static_cast<uint32_t>(b) + (*carry ? 1 : 0);
  *carry = static_cast<int>(sum >> 32);
  return static_cast<int32_t>(static_cast<uint32_t>(sum));
}

int32_t normalize_carry_sum(int32_t hi,
                            int32_t lo,
                            int16_t* exponent,
                            int* carry) {
  *carry = static_cast<int>(static_cast<uint32_t>(hi) >> 31);
  const int32_t v = static_cast<int32_t>((static_cast<uint32_t>(hi) << 1) |
                                         (static_cast<uint32_t>(lo) >> 31));
  if (v == 0 || v == -1) {
    if (lo == 0) {
      *exponent = -32;
      return 0;
    }
    if (lo == -1) {
      *exponent = -31;
      return INT32_MIN;
    }
    const int16_t n = bwe_norm(lo);
    *exponent = static_cast<int16_t>(-n);
    return static_cast<int32_t>(static_cast<uint32_t>(lo) << n);
  }
  const uint32_t probe =
      static_cast<uint32_t>(v) ^ static_cast<uint32_t>(hi >> 30);
  const int z = probe == 0 ? 32 : __builtin_clz(probe);
  uint32_t mant = z == 0 ? static_cast<uint32_t>(v >> 1)
                         : static_cast<uint32_t>(v) << (z - 1);
  if (lo != 0 && z > 0)
    mant += (static_cast<uint32_t>(lo >> 1) & 0x3FFFFFFF) >> (31 - z);
  *exponent = static_cast<int16_t>(32 - z);
  return static_cast<int32_t>(mant);
}

void mul32x16_split(int32_t a, int16_t b, int32_t* high, int16_t* low) {
  if (a == INT32_MIN && b == -32768) {
    *high = 0x7FFFFFFF;
    *low = -1;
    return;
  }
  const int64_t prod = static_cast<int64_t>(a) * b;
  *high = static_cast<int32_t>(prod >> 15);
  *low = static_cast<int16_t>(
      static_cast<uint16_t>(static_cast<uint64_t>(prod * 2) & 0xFFFF));
}

int16_t div32_by16(int32_t x, int16_t y, int16_t* exponent) {
  if (x == 0 || y == 0) {
    *exponent = 0;
    return 0;
  }
  const int32_t ax = x == INT32_MIN ? INT32_MAX : (x < 0 ? -x : x);
  const int16_t ay = y == -32768 ? 32767 : static_cast<int16_t>(y < 0 ? -y : y);
  const int16_t nx = bwe_norm(ax);
  const int16_t ny = bwe_norm16(ay);
  const int32_t xs = bwe_ops::ShiftBy(ax, nx - 1);
  const int32_t num =
      static_cast<int32_t>((static_cast<int64_t>(xs) + 0x8000) >> 16);
  const int32_t den = static_cast<int32_t>(ay) << ny;
  int32_t q = static_cast<int32_t>((static_cast<int64_t>(num) << 15) / den);
  if (q > 32767)
    q = 32767;
  *exponent = static_cast<int16_t>(ny - (nx - 1));
  return static_cast<int16_t>(((x ^ y) < 0) ? -q : q);
}

int16_t div32_by32(int32_t a, int32_t b, int16_t* exponent) {
  if (a == 0 || b == 0) {
    *exponent = 0;
    return 0;
  }
  const bool negative = (a < 0) != (b < 0);
  const int32_t aa = a == INT32_MIN ? INT32_MAX : (a < 0 ? -a : a);
  const int32_t ab = b == INT32_MIN ? INT32_MAX : (b < 0 ? -b : b);
  int na = bwe_norm(aa);
  const int nb = bwe_norm(ab);
  int32_t a16 = (aa << na) >> 16;
  const int32_t b16 = (ab << nb) >> 16;
  if (a16 >= b16) {
    a16 = (a16 + 1) >> 1;
    na -= 1;
  }
  int32_t q = (a16 << 15) / b16;
  *exponent = bwe_sat16(nb - na);
  return static_cast<int16_t>(negative ? -q : q);
}

int16_t div32_frac(int32_t a, int32_t b) {
  const bool negative = (a < 0) != (b < 0);
  uint32_t ua =
      a == INT32_MIN ? 0x7FFFFFFFu : static_cast<uint32_t>(a < 0 ? -a : a);
  uint32_t ub =
      b == INT32_MIN ? 0x7FFFFFFFu : static_cast<uint32_t>(b < 0 ? -b : b);
  const int na = bwe_norm(static_cast<int32_t>(ua));
  const int nb = bwe_norm(static_cast<int32_t>(ub));
  const int sh = na < nb ? na : nb;
  ua <<= sh;
  ub <<= sh;
  if (ua >= ((ub + 0x8000u) & 0xFFFF0000u))
    return negative ? -32767 : 32767;
  const int32_t q = static_cast<int32_t>((ua >> 1) / ((ub + 0x8000u) >> 16));
  return static_cast<int16_t>(negative ? -q : q);
}

int16_t add_mant_exp16(int16_t a,
                       int16_t ea,
                       int16_t b,
                       int16_t eb,
                       int16_t* sum) {
  // The operand with the larger exponent moves up; beyond 15 the other one
  // moves down so that both keep their weight.
  int32_t hi = a, lo = b;
  int ehi = ea, elo = eb;
  if (eb > ea) {
    hi = b;
    lo = a;
    ehi = eb;
    elo = ea;
  }
  int diff = ehi - elo;
  int up = diff > 15 ? 15 : diff;
  if (diff > 15)
    lo = diff - 15 >= 31 ? (lo < 0 ? -1 : 0) : (lo >> (diff - 15));
  const int32_t total =
      static_cast<int32_t>(static_cast<uint32_t>(hi) << up) + lo;
  const int base = ehi - up;
  if (total == 0) {
    *sum = 0;
    return bwe_sat16(base);
  }
  const int16_t n = bwe_norm(total);
  *sum = static_cast<int16_t>(
      (static_cast<int32_t>(static_cast<uint32_t>(total) << n)) >> 16);
  const int32_t e = bwe_sat16(base - n) + 16;
  return static_cast<int16_t>(e > 32767 ? 32767 : e);
}

int32_t add_mant_exp32(int32_t a,
                       int16_t ea,
                       int32_t b,
                       int16_t eb,
                       int16_t* exponent) {
  if (a == 0)
    ea = eb;
  if (b == 0)
    eb = ea;
  int emax = ea;
  if (ea > eb) {
    const int d = ea - eb > 31 ? 31 : ea - eb;
    b >>= d;
  } else if (eb > ea) {
    const int d = eb - ea > 31 ? 31 : eb - ea;
    a >>= d;
    emax = eb;
  }
  const int32_t total = (a >> 1) + (b >> 1);
  if (total == 0) {
    *exponent = 0;
    return 0;
  }
  const int16_t n = bwe_norm(total);
  *exponent = bwe_sat16(emax + 1 - n);
  return static_cast<int32_t>(static_cast<uint32_t>(total) << n);
}

int32_t pow2_mant_exp(int32_t m, int16_t e, int16_t* exponent) {
  int32_t r;
  int64_t f;
  if (e > 0) {
    const int16_t sh = bwe_sat16(31 - e);
    const int16_t ip = static_cast<int16_t>(bwe_ops::ShiftBy(m, -sh));
    r = ip + 1;
    f = e >= 32 ? 0
                : static_cast<int32_t>((static_cast<uint32_t>(m) << e) &
                                       0x7FFFFFFFu);
  } else {
    f = bwe_ops::ShiftBy(m, e);
    r = 1;
  }
  if (r > 32767)
    r = 32767;
  if (f >= 0x40000000) {
    r = r + 1 > 32767 ? 32767 : r + 1;
    f -= INT64_C(0x80000000);
  }
  if (e <= 0 && f < -0x40000000) {
    r = 0;
    f += INT64_C(0x80000000);
  }
  int32_t p = static_cast<int32_t>(f);
  int32_t mant = 0x40000000;
  for (int k = 0; k < 6; k++) {
    if (k > 0)
      p = bwe_ops::MulQ31(p, static_cast<int32_t>(f));
    const int32_t c = bwe_ops::kPow2Coef[k];
    mant +=
        (static_cast<int32_t>(((p & 0xFFFF) * c) >> 15) + (p >> 16) * 2 * c) >>
        1;
  }
  *exponent = static_cast<int16_t>(r);
  return mant;
}

int32_t sqrt_mant(int32_t m, int16_t e) {
  if (m <= 0)
    return 0;
  int i;
  int32_t f;
  bwe_ops::TableIndex((static_cast<int64_t>(m) + 0x8000) >> 16, &i, &f);
  int32_t r = bwe_ops::kSqrtTable[i] + f * bwe_ops::kSqrtSlope[i];
  if (e & 1)
    r = bwe_ops::TimesSqrtHalf(r);
  return r;
}

int32_t inv_sqrt_mant(int32_t m, int16_t e) {
  if (m <= 0)
    return 0x7FFFFFFF;
  int i;
  int32_t f;
  bwe_ops::TableIndex((static_cast<int64_t>(m) + 0x8000) >> 16, &i, &f);
  int32_t r = bwe_ops::kInvSqrtTable[i] - f * bwe_ops::kInvSqrtSlope[i];
  if (!(e & 1))
    r = bwe_ops::TimesSqrtHalf(r);
  return r;
}

int16_t sqrt_mant16(int16_t m, int16_t e) {
  if (m <= 0)
    return 0;
  int i;
  int32_t f;
  bwe_ops::TableIndex(m, &i, &f);
  int32_t r = static_cast<int32_t>(
      (static_cast<int64_t>(bwe_ops::kSqrtTable[i]) +
       static_cast<int64_t>(f) * bwe_ops::kSqrtSlope[i] + 0x8000) >>
      16);
  if (e & 1)
    r = (r * 23170 + 0x4000) >> 15;
  return static_cast<int16_t>(r > 32767 ? 32767 : r);
}

int16_t bwe_headroom(const int32_t* x, int n) {
  int32_t maxv = 0;
  int32_t minv = 0;
  bool has_negative = false;
  for (int k = 0; k < n; k++) {
    if (x[k] > maxv)
      maxv = x[k];
    if (x[k] < minv) {
      minv = x[k];
      has_negative = true;
    }
  }
  int16_t s = bwe_norm(maxv);
  if (has_negative) {
    const int16_t sn = bwe_norm(minv);
    if (maxv == 0 || sn < s)
      s = sn;
  }
  return s;
}

void bwe_power_spectrum(int16_t first,
                        int16_t last,
                        const int32_t* x,
                        int16_t e,
                        int32_t* p,
                        int16_t* pe,
                        int16_t offset) {
  const int16_t s = last > first ? bwe_headroom(x + first, last - first) : 0;
  for (int k = first; k < last; k++) {
    const int64_t shifted = static_cast<int64_t>(x[k]) * (INT64_C(1) << s);
    const int32_t v = static_cast<int32_t>((shifted + 0x8000) >> 16);
    p[offset + k] = v * v;
  }
  *pe = static_cast<int16_t>(2 * bwe_sat16(e - s) + 1);
}

void bwe_band_energies(int16_t first,
                       int16_t last,
                       const int16_t* offsets,
                       const int32_t* p,
                       int16_t pe,
                       int32_t* E,
                       int16_t* Ee) {
  for (int b = first; b < last; b++) {
    E[b] = 0;
    Ee[b] = 0;
    if (p == nullptr)
      continue;
    int32_t hi = 0, lo = 0;
    for (int k = offsets[b]; k < offsets[b + 1]; k++) {
      int carry = 0;
      lo = add_with_carry(lo, p[k], &carry);
      hi = add_with_carry(hi, 0, &carry);
    }
    int16_t exp;
    int carry = 0;
    E[b] = normalize_carry_sum(hi, lo, &exp, &carry);
    Ee[b] = bwe_sat16(exp + pe);
  }
}

void bwe_clear_coded_lines(int16_t first,
                           int16_t last,
                           const int32_t* x,
                           int32_t* p) {
  for (int k = first; k < last; k++) {
    if (x[k] != 0)
      p[k] = 0;
  }
}
