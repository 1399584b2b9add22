#include "codecs/tarsi/celt/celt_lpc.h"

#include <cstring>

#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/celt/cpu_support.h"
#include "codecs/tarsi/celt/fixed_point.h"
#include "codecs/tarsi/celt/mathops.h"
#include "codecs/tarsi/celt/pitch.h"

namespace celt_lpc {

constexpr int kSigShift = 12;

inline int16_t Round16(int32_t x, int shift) {
  return static_cast<int16_t>((x + (1 << (shift - 1))) >> shift);
}
inline int16_t SatRound16(int32_t x, int shift) {
  return tarsi_fx::Saturate16(static_cast<int32_t>(
      (static_cast<int64_t>(x) + (1 << (shift - 1))) >> shift));
}

}  // namespace celt_lpc

void lpc_from_autocorr(int16_t* out, const int32_t* ac, int p) {
  int32_t lpc[CELT_LPC_ORDER];
  memset(lpc, 0, sizeof(lpc));
  int32_t error = ac[0];
  if (ac[0] != 0) {
    for (int i = 0; i < p; i++) {
      int32_t rr = 0;
      for (int j = 0; j < i; j++)
        rr += tarsi_fx::Mult32x32Q31(lpc[j], ac[i - j]);
      rr += ac[i + 1] >> 3;
      const int32_t r = -fraction_div32(tarsi_fx::Shl(rr, 3), error);
      lpc[i] = r >> 3;
      for (int j = 0; j < (i + 1) >> 1; j++) {
        const int32_t tmp1 = lpc[j];
        const int32_t tmp2 = lpc[i - 1 - j];
        lpc[j] = tmp1 + tarsi_fx::Mult32x32Q31(r, tmp2);
        lpc[i - 1 - j] = tmp2 + tarsi_fx::Mult32x32Q31(r, tmp1);
      }
      error =
          error - tarsi_fx::Mult32x32Q31(tarsi_fx::Mult32x32Q31(r, r), error);
      if (error < (ac[0] >> 10))
        break;
    }
  }
  for (int i = 0; i < p; i++)
    out[i] = celt_lpc::Round16(lpc[i], 16);
}

void fir_filter(const int16_t* x,
                const int16_t* num,
                int16_t* y,
                int n,
                int ord,
                int arch) {
  TARSI_CHECK(x != y, "x != y");
  int16_t rnum[CELT_LPC_ORDER];
  for (int i = 0; i < ord; i++)
    rnum[i] = num[ord - i - 1];
  int i = 0;
  for (; i < n - 3; i += 4) {
    int32_t sum[4] = {tarsi_fx::Shl(x[i], celt_lpc::kSigShift),
                      tarsi_fx::Shl(x[i + 1], celt_lpc::kSigShift),
                      tarsi_fx::Shl(x[i + 2], celt_lpc::kSigShift),
                      tarsi_fx::Shl(x[i + 3], celt_lpc::kSigShift)};
    kCorrelationKernelTable[arch & 7](rnum, x + i - ord, sum, ord);
    for (int k = 0; k < 4; k++)
      y[i + k] = celt_lpc::SatRound16(sum[k], celt_lpc::kSigShift);
  }
  for (; i < n; i++) {
    int32_t sum = tarsi_fx::Shl(x[i], celt_lpc::kSigShift);
    for (int j = 0; j < ord; j++)
      sum += tarsi_fx::Mult16x16(rnum[j], x[i + j - ord]);
    y[i] = celt_lpc::SatRound16(sum, celt_lpc::kSigShift);
  }
}

void iir_filter(const int32_t* x,
                const int16_t* den,
                int32_t* out,
                int n,
                int ord,
                int16_t* mem,
                int arch) {
  TARSI_CHECK((ord & 3) == 0, "(ord&3)==0");
  int16_t rden[CELT_LPC_ORDER];
  int16_t y[CELT_LPC_ORDER + 1024 + 120];
  TARSI_CHECK(n <= 1024 + 120, "N <= MAX_PERIOD + overlap");
  for (int i = 0; i < ord; i++)
    rden[i] = den[ord - i - 1];
  for (int i = 0; i < ord; i++)
    y[i] = static_cast<int16_t>(-mem[ord - i - 1]);
  for (int i = ord; i < n + ord; i++)
    y[i] = 0;
  using celt_lpc::kSigShift;
  using celt_lpc::SatRound16;
  using tarsi_fx::Mult16x16;
  int i = 0;
  for (; i < n - 3; i += 4) {
    int32_t sum[4] = {x[i], x[i + 1], x[i + 2], x[i + 3]};
    kCorrelationKernelTable[arch & 7](rden, y + i, sum, ord);
    y[i + ord] = static_cast<int16_t>(-SatRound16(sum[0], kSigShift));
    out[i] = sum[0];
    sum[1] += Mult16x16(y[i + ord], den[0]);
    y[i + ord + 1] = static_cast<int16_t>(-SatRound16(sum[1], kSigShift));
    out[i + 1] = sum[1];
    sum[2] += Mult16x16(y[i + ord + 1], den[0]);
    sum[2] += Mult16x16(y[i + ord], den[1]);
    y[i + ord + 2] = static_cast<int16_t>(-SatRound16(sum[2], kSigShift));
    out[i + 2] = sum[2];
    sum[3] += Mult16x16(y[i + ord + 2], den[0]);
    sum[3] += Mult16x16(y[i + ord + 1], den[1]);
    sum[3] += Mult16x16(y[i + ord], den[2]);
    y[i + ord + 3] = static_cast<int16_t>(-SatRound16(sum[3], kSigShift));
    out[i + 3] = sum[3];
  }
  for (; i < n; i++) {
    int32_t sum = x[i];
    for (int j = 0; j < ord; j++)
      sum += Mult16x16(rden[j], y[i + j]);
    y[i + ord] = static_cast<int16_t>(-SatRound16(sum, kSigShift));
    out[i] = sum;
  }
  for (int k = 0; k < ord; k++)
    mem[k] = static_cast<int16_t>(out[n - k - 1]);
}

int autocorrelation(const int16_t* x,
                    int32_t* ac,
                    const int16_t* window,
                    int overlap,
                    int lag,
                    int n,
                    int arch) {
  TARSI_CHECK(n > 0, "n>0");
  TARSI_CHECK(overlap >= 0, "overlap>=0");
  TARSI_CHECK(n <= 1024, "n <= MAX_PERIOD");
  const int fast_n = n - lag;
  int16_t xx[1024];
  const int16_t* xptr = x;
  if (overlap != 0) {
    for (int i = 0; i < n; i++)
      xx[i] = x[i];
    for (int i = 0; i < overlap; i++) {
      xx[i] = static_cast<int16_t>(tarsi_fx::Mult16x16Q15(x[i], window[i]));
      xx[n - i - 1] =
          static_cast<int16_t>(tarsi_fx::Mult16x16Q15(x[n - i - 1], window[i]));
    }
    xptr = xx;
  }
  int32_t ac0 = 1 + (n << 7);
  if (n & 1)
    ac0 += tarsi_fx::Mult16x16(xptr[0], xptr[0]) >> 9;
  for (int i = (n & 1); i < n; i += 2) {
    ac0 += tarsi_fx::Mult16x16(xptr[i], xptr[i]) >> 9;
    ac0 += tarsi_fx::Mult16x16(xptr[i + 1], xptr[i + 1]) >> 9;
  }
  int shift = celt_ilog2(ac0) - 30 + 10;
  shift = shift / 2;
  if (shift > 0) {
    for (int i = 0; i < n; i++)
      xx[i] = static_cast<int16_t>(celt_pshr32(xptr[i], shift));
    xptr = xx;
  } else {
    shift = 0;
  }
  pitch_cross_correlation(xptr, xptr, ac, fast_n, lag + 1, arch);
  for (int k = 0; k <= lag; k++) {
    int32_t d = 0;
    for (int i = k + fast_n; i < n; i++)
      d += tarsi_fx::Mult16x16(xptr[i], xptr[i - k]);
    ac[k] += d;
  }
  shift = 2 * shift;
  if (shift <= 0)
    ac[0] += tarsi_fx::Shl(1, -shift);
  if (ac[0] < 268435456) {
    const int shift2 = 29 - tarsi_fx::Ilog(static_cast<uint32_t>(ac[0]));
    for (int i = 0; i <= lag; i++)
      ac[i] = tarsi_fx::Shl(ac[i], shift2);
    shift -= shift2;
  } else if (ac[0] >= 536870912) {
    int shift2 = 1;
    if (ac[0] >= 1073741824)
      shift2++;
    for (int i = 0; i <= lag; i++)
      ac[i] >>= shift2;
    shift += shift2;
  }
  return shift;
}
