#include "codecs/tarsi/celt/cwrs.h"

#include <vector>

#include "codecs/tarsi/celt/entdec.h"
#include "codecs/tarsi/celt/entenc.h"
#include "codecs/tarsi/celt/fixed_point.h"

namespace cwrs {

constexpr int kDim = CELT_PVQ_MAX_N + 2;

// U(n, k) for n, k < kDim by U(n,k) = U(n-1,k) + U(n,k-1) + U(n-1,k-1),
// modulo 2^32 like the reference's table arithmetic.
struct UTable {
  UTable() : u(kDim * kDim, 0) {
    u[0] = 1;
    for (int n = 1; n < kDim; n++) {
      for (int k = 1; k < kDim; k++) {
        u[n * kDim + k] = u[(n - 1) * kDim + k] + u[n * kDim + k - 1] +
                          u[(n - 1) * kDim + k - 1];
      }
    }
  }
  std::vector<uint32_t> u;
};

const UTable& Table() {
  static const UTable table;
  return table;
}

uint32_t U(int n, int k) {
  return Table().u[n * kDim + k];
}

// The table's entries, for loops that look up many of them: one check of
// the table's initialisation per loop instead of one per entry.
struct URows {
  const uint32_t* u = Table().u.data();
  uint32_t operator()(int n, int k) const { return u[n * kDim + k]; }
};

int Log2Frac(uint32_t val, int frac) {
  int l = tarsi_fx::Ilog(val);
  if (val & (val - 1)) {
    // Rounded up, even where a bias would overflow.
    if (l > 16)
      val = ((val - 1) >> (l - 16)) + 1;
    else
      val <<= 16 - l;
    l = (l - 1) << frac;
    do {
      const int b = static_cast<int>(val >> 16);
      l += b << frac;
      val = (val + b) >> b;
      val = (val * val + 0x7FFF) >> 15;
    } while (frac-- > 0);
    return l + (val > 0x8000);
  }
  return (l - 1) << frac;
}

}  // namespace cwrs

uint32_t celt_pvq_u(int n, int k) {
  return cwrs::U(n, k);
}

int fits_in32(int n, int k) {
  static const int16_t kMaxN[15] = {32767, 32767, 32767, 1476, 283, 109, 60, 40,
                                    29,    24,    20,    18,   16,  14,  13};
  static const int16_t kMaxK[15] = {32767, 32767, 32767, 32767, 1172,
                                    238,   95,    53,    36,    27,
                                    22,    18,    16,    15,    13};
  if (n >= 14) {
    if (k >= 14)
      return 0;
    return n <= kMaxN[k];
  }
  return k <= kMaxK[n];
}

void get_required_bits(int16_t* bits, int n, int maxk, int frac) {
  bits[0] = 0;
  if (n == 1) {
    for (int k = 1; k <= maxk; k++)
      bits[k] = static_cast<int16_t>(1 << frac);
    return;
  }
  for (int k = 1; k <= maxk; k++)
    bits[k] = static_cast<int16_t>(cwrs::Log2Frac(celt_pvq_v(n, k), frac));
}

int32_t pvq_index_decode(int* y, int n, int k, RangeDecoder* dec) {
  uint32_t i = range_dec_uint(dec, celt_pvq_v(n, k));
  const cwrs::URows U;
  int32_t yy = 0;
  while (n > 2) {
    uint32_t p;
    int s;
    int k0;
    int val;
    if (k >= n) {
      // Many pulses.
      p = U(n, k + 1);
      s = -(i >= p);
      i -= p & s;
      k0 = k;
      const uint32_t q = U(n, n);
      if (q > i) {
        k = n;
        do
          p = U(n, --k);
        while (p > i);
      } else {
        for (p = U(n, k); p > i; p = U(n, k))
          k--;
      }
      i -= p;
      val = (k0 - k + s) ^ s;
      *y++ = val;
      yy += val * val;
    } else {
      // Many dimensions.
      p = U(n, k);
      const uint32_t q = U(n, k + 1);
      if (p <= i && i < q) {
        i -= p;
        *y++ = 0;
      } else {
        s = -(i >= q);
        i -= q & s;
        k0 = k;
        do
          p = U(n, --k);
        while (p > i);
        i -= p;
        val = (k0 - k + s) ^ s;
        *y++ = val;
        yy += val * val;
      }
    }
    n--;
  }
  // n == 2
  uint32_t p = 2 * k + 1;
  int s = -(i >= p);
  i -= p & s;
  const int k0 = k;
  k = (i + 1) >> 1;
  if (k)
    i -= 2 * k - 1;
  int val = (k0 - k + s) ^ s;
  *y++ = val;
  yy += val * val;
  // n == 1
  s = -static_cast<int>(i);
  val = (k + s) ^ s;
  *y = val;
  yy += val * val;
  return yy;
}

void pvq_index_encode(const int* y, int n, int k, RangeEncoder* enc) {
  // Index of the vector: sum over positions from the end.
  const cwrs::URows U;
  int j = n - 1;
  uint32_t i = y[j] < 0;
  int kk = y[j] < 0 ? -y[j] : y[j];
  do {
    j--;
    i += U(n - j, kk);
    kk += y[j] < 0 ? -y[j] : y[j];
    if (y[j] < 0)
      i += U(n - j, kk + 1);
  } while (j > 0);
  range_enc_uint(enc, i, celt_pvq_v(n, k));
}
