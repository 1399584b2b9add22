#include "codecs/tarsi/celt/bands.h"

#include <cstring>

#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/celt/cpu_support.h"
#include "codecs/tarsi/celt/entdec.h"
#include "codecs/tarsi/celt/entenc.h"
#include "codecs/tarsi/celt/mathops.h"
#include "codecs/tarsi/celt/quant_bands.h"
#include "codecs/tarsi/celt/rate.h"
#include "codecs/tarsi/celt/vq.h"

using tarsi_fx::Mult16x16;
using tarsi_fx::Mult16x16P15;
using tarsi_fx::Mult16x16Q15;
using tarsi_fx::Mult16x32Q15;

void haar_butterfly(int16_t* X, int N0, int stride) {
  N0 >>= 1;
  for (int i = 0; i < stride; i++) {
    for (int j = 0; j < N0; j++) {
      const int32_t tmp1 = Mult16x16(23170, X[stride * 2 * j + i]);
      const int32_t tmp2 = Mult16x16(23170, X[stride * (2 * j + 1) + i]);
      X[stride * 2 * j + i] =
          static_cast<int16_t>(celt_pshr32(tmp1 + tmp2, 15));
      X[stride * (2 * j + 1) + i] =
          static_cast<int16_t>(celt_pshr32(tmp1 - tmp2, 15));
    }
  }
}

int16_t exact_cos(int16_t x) {
  return bitexact_cos(x);
}

int exact_log2_tan(int isin, int icos) {
  return bitexact_log2tan(isin, icos);
}

namespace bands {

constexpr int kBitres = 3;
constexpr int kQthetaOffset = 4;
constexpr int kQthetaOffsetTwoPhase = 16;
constexpr int16_t kNormScaling = 16384;

struct BandCodingContext {
  int encoding;
  int resynthesise;
  const OpusMdcCustomMode* mode;
  int band;
  int intensity_band;
  int spreading;
  int tf_shift;
  RangeDecoder* coder;
  int32_t bits_left;
  uint32_t seed;
  int arch;
  int no_phase_inversion;
  int bwe_active;
  const int32_t* band_energies;
  int angle_choice;
  int guard_split_noise;
};

struct SplitResult {
  int inverted;
  int mid_gain;
  int side_gain;
  int bit_delta;
  int angle;
  int angle_bits;
};

inline int Imin(int a, int b) {
  return a < b ? a : b;
}
inline int Imax(int a, int b) {
  return a > b ? a : b;
}

int ComputeQn(int N, int b, int offset, int pulse_cap, int stereo) {
  static const int16_t kExp2Table8[8] = {16384, 17866, 19483, 21247,
                                         23170, 25267, 27554, 30048};
  int n2 = 2 * N - 1;
  if (stereo && N == 2)
    n2--;
  int qb = (b + n2 * offset) / n2;
  qb = Imin(b - pulse_cap - (4 << kBitres), qb);
  qb = Imin(8 << kBitres, qb);
  int qn;
  if (qb < (1 << kBitres >> 1)) {
    qn = 1;
  } else {
    qn = kExp2Table8[qb & 0x7] >> (14 - (qb >> kBitres));
    qn = (qn + 1) >> 1 << 1;
  }
  TARSI_CHECK(qn <= 256, "qn <= 256");
  return qn;
}

// Energies of both channels to an intensity-stereo mix in X.
void IntensityStereo(const OpusMdcCustomMode* m,
                     int16_t* X,
                     const int16_t* Y,
                     const int32_t* band_e,
                     int band,
                     int N) {
  const int32_t el = band_e[band];
  const int32_t er = band_e[band + m->band_count];
  const int shift = celt_zlog2(el > er ? el : er) - 13;
  const int16_t left = static_cast<int16_t>(celt_vshr32(el, shift));
  const int16_t right = static_cast<int16_t>(celt_vshr32(er, shift));
  const int16_t norm = static_cast<int16_t>(
      1 + sqrt32(1 + Mult16x16(left, left) + Mult16x16(right, right)));
  const int16_t a1 = static_cast<int16_t>(tarsi_fx::Shl(left, 14) /
                                          static_cast<int32_t>(norm));
  const int16_t a2 = static_cast<int16_t>(tarsi_fx::Shl(right, 14) /
                                          static_cast<int32_t>(norm));
  for (int j = 0; j < N; j++) {
    X[j] =
        static_cast<int16_t>((Mult16x16(a1, X[j]) + Mult16x16(a2, Y[j])) >> 14);
  }
}

// Left/right to mid/side, each scaled by 1/sqrt(2).
void StereoSplit(int16_t* X, int16_t* Y, int N) {
  for (int j = 0; j < N; j++) {
    const int32_t l = Mult16x16(23170, X[j]);
    const int32_t r = Mult16x16(23170, Y[j]);
    X[j] = static_cast<int16_t>((l + r) >> 15);
    Y[j] = static_cast<int16_t>((r - l) >> 15);
  }
}

void code_split_angle(BandCodingContext* ctx,
                      SplitResult* sctx,
                      int16_t* X,
                      int16_t* Y,
                      int N,
                      int* b,
                      int B,
                      int B0,
                      int LM,
                      int stereo,
                      int* fill) {
  const OpusMdcCustomMode* m = ctx->mode;
  RangeDecoder* ec = ctx->coder;
  const int pulse_cap = m->band_log_widths[ctx->band] + LM * (1 << kBitres);
  const int offset = (pulse_cap >> 1) -
                     (stereo && N == 2 ? kQthetaOffsetTwoPhase : kQthetaOffset);
  int qn = ComputeQn(N, *b, offset, pulse_cap, stereo);
  if (stereo && ctx->band >= ctx->intensity_band)
    qn = 1;
  int itheta = 0;
  // The encoder measures the angle between the halves (or channels).
  if (ctx->encoding)
    itheta = stereo_angle(X, Y, stereo, N, ctx->arch);
  const int32_t tell = range_tell_frac(ec);
  int inv = 0;
  if (qn != 1 && ctx->encoding) {
    if (!stereo || ctx->angle_choice == 0) {
      itheta = (itheta * qn + 8192) >> 14;
      if (!stereo && ctx->guard_split_noise && itheta > 0 && itheta < qn) {
        // An angle whose bit split would inject noise into one half is
        // moved to put all the energy in the other half.
        const int unquantised = itheta * 16384 / qn;
        const int imid = bitexact_cos(static_cast<int16_t>(unquantised));
        const int iside =
            bitexact_cos(static_cast<int16_t>(16384 - unquantised));
        const int delta =
            (16384 + static_cast<int32_t>(static_cast<int16_t>((N - 1) << 7)) *
                         static_cast<int16_t>(bitexact_log2tan(iside, imid))) >>
            15;
        if (delta > *b)
          itheta = qn;
        else if (delta < -*b)
          itheta = 0;
      }
    } else {
      // Round towards the lower or upper candidate, biased to the ends.
      const int bias = itheta > 8192 ? 32767 / qn : -32767 / qn;
      const int down = Imin(qn - 1, Imax(0, (itheta * qn + bias) >> 14));
      itheta = ctx->angle_choice < 0 ? down : down + 1;
    }
  }
  if (qn != 1 && ctx->encoding) {
    if (stereo && N > 2) {
      const int p0 = 3;
      const int x = itheta;
      const int x0 = qn / 2;
      const int ft = p0 * (x0 + 1) + x0;
      range_encode(ec, x <= x0 ? p0 * x : (x - 1 - x0) + (x0 + 1) * p0,
                   x <= x0 ? p0 * (x + 1) : (x - x0) + (x0 + 1) * p0, ft);
    } else if (B0 > 1 || stereo) {
      range_enc_uint(ec, itheta, qn + 1);
    } else {
      const int ft = ((qn >> 1) + 1) * ((qn >> 1) + 1);
      const int fs = itheta <= (qn >> 1) ? itheta + 1 : qn + 1 - itheta;
      const int fl = itheta <= (qn >> 1)
                         ? itheta * (itheta + 1) >> 1
                         : ft - ((qn + 1 - itheta) * (qn + 2 - itheta) >> 1);
      range_encode(ec, fl, fl + fs, ft);
    }
    TARSI_CHECK(itheta >= 0, "itheta>=0");
    itheta = itheta * 16384 / qn;
    if (stereo) {
      if (itheta == 0)
        IntensityStereo(m, X, Y, ctx->band_energies, ctx->band, N);
      else
        StereoSplit(X, Y, N);
    }
  } else if (qn != 1) {
    if (stereo && N > 2) {
      // Step distribution: probability 3 up to the middle, then 1.
      const int p0 = 3;
      const int x0 = qn / 2;
      const int ft = p0 * (x0 + 1) + x0;
      const int fs = range_decode(ec, ft);
      const int x =
          fs < (x0 + 1) * p0 ? fs / p0 : x0 + 1 + (fs - (x0 + 1) * p0);
      range_dec_update(ec, x <= x0 ? p0 * x : (x - 1 - x0) + (x0 + 1) * p0,
                       x <= x0 ? p0 * (x + 1) : (x - x0) + (x0 + 1) * p0, ft);
      itheta = x;
    } else if (B0 > 1 || stereo) {
      itheta = range_dec_uint(ec, qn + 1);
    } else {
      // Triangular distribution.
      const int ft = ((qn >> 1) + 1) * ((qn >> 1) + 1);
      const int fm = range_decode(ec, ft);
      int fs, fl;
      if (fm < ((qn >> 1) * ((qn >> 1) + 1) >> 1)) {
        itheta = (int_sqrt32(8 * static_cast<uint32_t>(fm) + 1) - 1) >> 1;
        fs = itheta + 1;
        fl = itheta * (itheta + 1) >> 1;
      } else {
        itheta = (2 * (qn + 1) -
                  int_sqrt32(8 * static_cast<uint32_t>(ft - fm - 1) + 1)) >>
                 1;
        fs = qn + 1 - itheta;
        fl = ft - ((qn + 1 - itheta) * (qn + 2 - itheta) >> 1);
      }
      range_dec_update(ec, fl, fl + fs, ft);
    }
    TARSI_CHECK(itheta >= 0, "itheta>=0");
    itheta = itheta * 16384 / qn;
  } else if (stereo) {
    if (ctx->encoding) {
      inv = itheta > 8192 && !ctx->no_phase_inversion;
      if (inv) {
        for (int j = 0; j < N; j++)
          Y[j] = static_cast<int16_t>(-Y[j]);
      }
      IntensityStereo(m, X, Y, ctx->band_energies, ctx->band, N);
    }
    if (*b > 2 << kBitres && ctx->bits_left > 2 << kBitres) {
      if (ctx->encoding)
        range_enc_bit_logp(ec, inv, 2);
      else
        inv = range_dec_bit_logp(ec, 2);
    } else {
      inv = 0;
    }
    if (ctx->no_phase_inversion)
      inv = 0;
    itheta = 0;
  }
  const int qalloc = static_cast<int>(range_tell_frac(ec) - tell);
  *b -= qalloc;
  int imid, iside, delta;
  if (itheta == 0) {
    imid = 32767;
    iside = 0;
    *fill &= (1 << B) - 1;
    delta = -16384;
  } else if (itheta == 16384) {
    imid = 0;
    iside = 32767;
    *fill &= ((1 << B) - 1) << B;
    delta = 16384;
  } else {
    imid = bitexact_cos(static_cast<int16_t>(itheta));
    iside = bitexact_cos(static_cast<int16_t>(16384 - itheta));
    // Mid/side split that minimises the squared error.
    delta = (16384 + static_cast<int32_t>(static_cast<int16_t>((N - 1) << 7)) *
                         static_cast<int16_t>(bitexact_log2tan(iside, imid))) >>
            15;
  }
  sctx->inverted = inv;
  sctx->mid_gain = imid;
  sctx->side_gain = iside;
  sctx->bit_delta = delta;
  sctx->angle = itheta;
  sctx->angle_bits = qalloc;
}

unsigned code_band_n1(BandCodingContext* ctx,
                      int16_t* X,
                      int16_t* Y,
                      int16_t* lowband_out) {
  const int stereo = Y != nullptr;
  int16_t* x = X;
  for (int c = 0; c < 1 + stereo; c++) {
    int sign = 0;
    if (ctx->bits_left >= 1 << kBitres) {
      if (ctx->encoding) {
        sign = x[0] < 0;
        range_enc_bits(ctx->coder, static_cast<uint32_t>(sign), 1);
      } else {
        sign = static_cast<int>(range_dec_bits(ctx->coder, 1));
      }
      ctx->bits_left -= 1 << kBitres;
    }
    if (ctx->resynthesise)
      x[0] = sign ? -kNormScaling : kNormScaling;
    x = Y;
  }
  if (lowband_out)
    lowband_out[0] = static_cast<int16_t>(X[0] >> 4);
  return 1;
}

unsigned code_partition(BandCodingContext* ctx,
                        int16_t* X,
                        int N,
                        int b,
                        int B,
                        int16_t* lowband,
                        int LM,
                        int16_t gain,
                        int fill) {
  const OpusMdcCustomMode* m = ctx->mode;
  const int i = ctx->band;
  const int B0 = B;
  unsigned cm = 0;
  const uint8_t* cache =
      m->pulse_cache.bits + m->pulse_cache.index[(LM + 1) * m->band_count + i];
  if (LM != -1 && b > cache[cache[0]] + 12 && N > 2) {
    // Split the band in two halves with a coded energy angle.
    N >>= 1;
    int16_t* Y = X + N;
    LM -= 1;
    if (B == 1)
      fill = (fill & 1) | (fill << 1);
    B = (B + 1) >> 1;
    SplitResult sctx;
    code_split_angle(ctx, &sctx, X, Y, N, &b, B, B0, LM, 0, &fill);
    const int16_t mid = static_cast<int16_t>(sctx.mid_gain);
    const int16_t side = static_cast<int16_t>(sctx.side_gain);
    int delta = sctx.bit_delta;
    const int itheta = sctx.angle;
    if (B0 > 1 && (itheta & 0x3fff)) {
      if (itheta > 8192)
        delta -= delta >> (4 - LM);
      else
        delta = Imin(0, delta + (N << kBitres >> (5 - LM)));
    }
    int mbits = Imax(0, Imin(b, (b - delta) / 2));
    int sbits = b - mbits;
    ctx->bits_left -= sctx.angle_bits;
    int16_t* next_lowband2 = lowband ? lowband + N : nullptr;
    int32_t rebalance = ctx->bits_left;
    if (mbits >= sbits) {
      cm = code_partition(ctx, X, N, mbits, B, lowband, LM,
                          static_cast<int16_t>(Mult16x16P15(gain, mid)), fill);
      rebalance = mbits - (rebalance - ctx->bits_left);
      if (rebalance > 3 << kBitres && itheta != 0)
        sbits += rebalance - (3 << kBitres);
      cm |= code_partition(ctx, Y, N, sbits, B, next_lowband2, LM,
                           static_cast<int16_t>(Mult16x16P15(gain, side)),
                           fill >> B)
            << (B0 >> 1);
    } else {
      cm = code_partition(ctx, Y, N, sbits, B, next_lowband2, LM,
                          static_cast<int16_t>(Mult16x16P15(gain, side)),
                          fill >> B)
           << (B0 >> 1);
      rebalance = sbits - (rebalance - ctx->bits_left);
      if (rebalance > 3 << kBitres && itheta != 16384)
        mbits += rebalance - (3 << kBitres);
      cm |= code_partition(ctx, X, N, mbits, B, lowband, LM,
                           static_cast<int16_t>(Mult16x16P15(gain, mid)), fill);
    }
    return cm;
  }
  int q = bits2pulses(m, i, LM, b);
  int curr_bits = pulses2bits(m, i, LM, q);
  ctx->bits_left -= curr_bits;
  // Never exceed the budget.
  while (ctx->bits_left < 0 && q > 0) {
    ctx->bits_left += curr_bits;
    q--;
    curr_bits = pulses2bits(m, i, LM, q);
    ctx->bits_left -= curr_bits;
  }
  if (q != 0) {
    const int K = celt_get_pulses(q);
    if (ctx->encoding) {
      return VexoO_alg_quant(X, N, K, ctx->spreading, B, ctx->coder, gain,
                             ctx->resynthesise, ctx->arch);
    }
    return VexoO_alg_unquant(X, N, K, ctx->spreading, B, ctx->coder, gain);
  }
  // Without resynthesis the encoder leaves a band without pulses alone.
  if (!ctx->resynthesise)
    return 0;
  const unsigned cm_mask = static_cast<unsigned>((1UL << B) - 1);
  fill &= cm_mask;
  const int band_limit = ctx->bwe_active ? 17 : 21;
  if (!fill || i >= band_limit) {
    memset(X, 0, N * sizeof(*X));
    return 0;
  }
  if (lowband == nullptr) {
    for (int j = 0; j < N; j++) {
      ctx->seed = lcg_next(ctx->seed);
      X[j] = static_cast<int16_t>(static_cast<int32_t>(ctx->seed) >> 20);
    }
    cm = cm_mask;
  } else {
    for (int j = 0; j < N; j++) {
      ctx->seed = lcg_next(ctx->seed);
      // About 48 dB below the normal folding level.
      const int16_t tmp = (ctx->seed & 0x8000) ? 4 : -4;
      X[j] = static_cast<int16_t>(lowband[j] + tmp);
    }
    cm = fill;
  }
  renormalise_band_vector(X, N, gain, ctx->arch);
  return cm;
}

const int kOrderyTable[] = {1, 0, 3, 0,  2, 1,  7, 0,  4, 3, 6, 1,  5, 2,  15,
                            0, 8, 7, 12, 3, 11, 4, 14, 1, 9, 6, 13, 2, 10, 5};

void blocks_to_time_order(int16_t* X, int N0, int stride, int hadamard) {
  TARSI_CHECK(stride > 0, "stride>0");
  int16_t tmp[176];
  const int N = N0 * stride;
  if (hadamard) {
    const int* ordery = kOrderyTable + stride - 2;
    for (int i = 0; i < stride; i++)
      for (int j = 0; j < N0; j++)
        tmp[ordery[i] * N0 + j] = X[j * stride + i];
  } else {
    for (int i = 0; i < stride; i++)
      for (int j = 0; j < N0; j++)
        tmp[i * N0 + j] = X[j * stride + i];
  }
  memcpy(X, tmp, N * sizeof(*X));
}

void blocks_to_frequency_order(int16_t* X, int N0, int stride, int hadamard) {
  int16_t tmp[176];
  const int N = N0 * stride;
  if (hadamard) {
    const int* ordery = kOrderyTable + stride - 2;
    for (int i = 0; i < stride; i++)
      for (int j = 0; j < N0; j++)
        tmp[j * stride + i] = X[ordery[i] * N0 + j];
  } else {
    for (int i = 0; i < stride; i++)
      for (int j = 0; j < N0; j++)
        tmp[j * stride + i] = X[i * N0 + j];
  }
  memcpy(X, tmp, N * sizeof(*X));
}

unsigned code_band(BandCodingContext* ctx,
                   int16_t* X,
                   int N,
                   int b,
                   int B,
                   int16_t* lowband,
                   int LM,
                   int16_t* lowband_out,
                   int16_t gain,
                   int16_t* lowband_scratch,
                   int fill) {
  const int N0 = N;
  int N_B = N;
  int B0 = B;
  int time_divide = 0;
  int recombine = 0;
  const int long_blocks = B0 == 1;
  int tf_change = ctx->tf_shift;
  N_B = N_B / B;
  if (N == 1)
    return code_band_n1(ctx, X, nullptr, lowband_out);
  if (tf_change > 0)
    recombine = tf_change;
  if (lowband_scratch && lowband &&
      (recombine || ((N_B & 1) == 0 && tf_change < 0) || B0 > 1)) {
    memcpy(lowband_scratch, lowband, N * sizeof(*lowband));
    lowband = lowband_scratch;
  }
  static const uint8_t kBitInterleave[16] = {0, 1, 1, 1, 2, 3, 3, 3,
                                             2, 3, 3, 3, 2, 3, 3, 3};
  for (int k = 0; k < recombine; k++) {
    if (ctx->encoding)
      haar_butterfly(X, N >> k, 1 << k);
    if (lowband)
      haar_butterfly(lowband, N >> k, 1 << k);
    fill = kBitInterleave[fill & 0xF] | kBitInterleave[fill >> 4] << 2;
  }
  B >>= recombine;
  N_B <<= recombine;
  while ((N_B & 1) == 0 && tf_change < 0) {
    if (ctx->encoding)
      haar_butterfly(X, N_B, B);
    if (lowband)
      haar_butterfly(lowband, N_B, B);
    fill |= fill << B;
    B <<= 1;
    N_B >>= 1;
    time_divide++;
    tf_change++;
  }
  B0 = B;
  const int N_B0 = N_B;
  if (B0 > 1 && ctx->encoding)
    blocks_to_time_order(X, N_B >> recombine, B0 << recombine, long_blocks);
  if (B0 > 1 && lowband)
    blocks_to_time_order(lowband, N_B >> recombine, B0 << recombine,
                         long_blocks);
  unsigned cm = code_partition(ctx, X, N, b, B, lowband, LM, gain, fill);
  // The encoder without resynthesis keeps the coded layout and the raw mask.
  if (!ctx->resynthesise)
    return cm;
  if (B0 > 1)
    blocks_to_frequency_order(X, N_B >> recombine, B0 << recombine,
                              long_blocks);
  N_B = N_B0;
  B = B0;
  for (int k = 0; k < time_divide; k++) {
    B >>= 1;
    N_B <<= 1;
    cm |= cm >> B;
    haar_butterfly(X, N_B, B);
  }
  static const uint8_t kBitDeinterleave[16] = {
      0x00, 0x03, 0x0C, 0x0F, 0x30, 0x33, 0x3C, 0x3F,
      0xC0, 0xC3, 0xCC, 0xCF, 0xF0, 0xF3, 0xFC, 0xFF};
  for (int k = 0; k < recombine; k++) {
    cm = kBitDeinterleave[cm];
    haar_butterfly(X, N0 >> k, 1 << k);
  }
  B <<= recombine;
  if (lowband_out) {
    const int16_t n = static_cast<int16_t>(sqrt32(N0 << 22));
    for (int j = 0; j < N0; j++)
      lowband_out[j] = static_cast<int16_t>(Mult16x16Q15(n, X[j]));
  }
  cm &= (1 << B) - 1;
  return cm;
}

void StereoMerge(int16_t* X, int16_t* Y, int16_t mid, int N) {
  int32_t xp = 0, side = 0;
  for (int j = 0; j < N; j++) {
    xp += Mult16x16(Y[j], X[j]);
    side += Mult16x16(Y[j], Y[j]);
  }
  xp = Mult16x32Q15(mid, xp);
  const int16_t mid2 = static_cast<int16_t>(mid >> 1);
  const int32_t el = Mult16x16(mid2, mid2) + side - 2 * xp;
  const int32_t er = Mult16x16(mid2, mid2) + side + 2 * xp;
  if (er < 161061 || el < 161061) {
    memcpy(Y, X, N * sizeof(*Y));
    return;
  }
  int kl = celt_ilog2(el) >> 1;
  int kr = celt_ilog2(er) >> 1;
  const int32_t lgain = rsqrt_norm16(celt_vshr32(el, (kl - 7) << 1));
  const int32_t rgain = rsqrt_norm16(celt_vshr32(er, (kr - 7) << 1));
  if (kl < 7)
    kl = 7;
  if (kr < 7)
    kr = 7;
  for (int j = 0; j < N; j++) {
    const int16_t l = static_cast<int16_t>(Mult16x16P15(mid, X[j]));
    const int16_t r = Y[j];
    X[j] = static_cast<int16_t>(
        celt_pshr32(Mult16x16(lgain, celt_sub16(l, r)), kl + 1));
    Y[j] = static_cast<int16_t>(
        celt_pshr32(Mult16x16(rgain, celt_add16(l, r)), kr + 1));
  }
}

unsigned code_stereo_band(BandCodingContext* ctx,
                          int16_t* X,
                          int16_t* Y,
                          int N,
                          int b,
                          int B,
                          int16_t* lowband,
                          int LM,
                          int16_t* lowband_out,
                          int16_t* lowband_scratch,
                          int fill) {
  if (N == 1)
    return code_band_n1(ctx, X, Y, lowband_out);
  const int orig_fill = fill;
  SplitResult sctx;
  code_split_angle(ctx, &sctx, X, Y, N, &b, B, B, LM, 1, &fill);
  const int16_t mid = static_cast<int16_t>(sctx.mid_gain);
  const int16_t side = static_cast<int16_t>(sctx.side_gain);
  const int itheta = sctx.angle;
  unsigned cm;
  if (N == 2) {
    // Mid and side are orthogonal: the side needs one sign bit.
    int mbits = b;
    int sbits = 0;
    if (itheta != 0 && itheta != 16384)
      sbits = 1 << kBitres;
    mbits -= sbits;
    const int c = itheta > 8192;
    ctx->bits_left -= sctx.angle_bits + sbits;
    int16_t* x2 = c ? Y : X;
    int16_t* y2 = c ? X : Y;
    int sign = 0;
    if (sbits) {
      if (ctx->encoding) {
        // Only the sign of the side relative to the mid is coded.
        sign = x2[0] * y2[1] - x2[1] * y2[0] < 0;
        range_enc_bits(ctx->coder, static_cast<uint32_t>(sign), 1);
      } else {
        sign = static_cast<int>(range_dec_bits(ctx->coder, 1));
      }
    }
    sign = 1 - 2 * sign;
    cm = code_band(ctx, x2, N, mbits, B, lowband, LM, lowband_out, 32767,
                   lowband_scratch, orig_fill);
    y2[0] = static_cast<int16_t>(-sign * x2[1]);
    y2[1] = static_cast<int16_t>(sign * x2[0]);
    if (!ctx->resynthesise)
      return cm;
    X[0] = static_cast<int16_t>(Mult16x16Q15(mid, X[0]));
    X[1] = static_cast<int16_t>(Mult16x16Q15(mid, X[1]));
    Y[0] = static_cast<int16_t>(Mult16x16Q15(side, Y[0]));
    Y[1] = static_cast<int16_t>(Mult16x16Q15(side, Y[1]));
    int16_t tmp = X[0];
    X[0] = celt_sub16(tmp, Y[0]);
    Y[0] = celt_add16(tmp, Y[0]);
    tmp = X[1];
    X[1] = celt_sub16(tmp, Y[1]);
    Y[1] = celt_add16(tmp, Y[1]);
  } else {
    int mbits = Imax(0, Imin(b, (b - sctx.bit_delta) / 2));
    int sbits = b - mbits;
    ctx->bits_left -= sctx.angle_bits;
    int32_t rebalance = ctx->bits_left;
    if (mbits >= sbits) {
      cm = code_band(ctx, X, N, mbits, B, lowband, LM, lowband_out, 32767,
                     lowband_scratch, fill);
      rebalance = mbits - (rebalance - ctx->bits_left);
      if (rebalance > 3 << kBitres && itheta != 0)
        sbits += rebalance - (3 << kBitres);
      cm |= code_band(ctx, Y, N, sbits, B, nullptr, LM, nullptr, side, nullptr,
                      fill >> B);
    } else {
      cm = code_band(ctx, Y, N, sbits, B, nullptr, LM, nullptr, side, nullptr,
                     fill >> B);
      rebalance = sbits - (rebalance - ctx->bits_left);
      if (rebalance > 3 << kBitres && itheta != 16384)
        mbits += rebalance - (3 << kBitres);
      cm |= code_band(ctx, X, N, mbits, B, lowband, LM, lowband_out, 32767,
                      lowband_scratch, fill);
    }
  }
  if (!ctx->resynthesise)
    return cm;
  if (N != 2)
    StereoMerge(X, Y, mid, N);
  if (sctx.inverted) {
    for (int j = 0; j < N; j++)
      Y[j] = static_cast<int16_t>(-Y[j]);
  }
  return cm;
}

}  // namespace bands

namespace bands {

// Weights of the two channels' distortions in the two-pass stereo choice.
void ChannelWeights(int32_t ex, int32_t ey, int16_t w[2]) {
  const int32_t min_e = ex < ey ? ex : ey;
  ex += min_e / 3;
  ey += min_e / 3;
  const int shift = celt_ilog2(1 + (ex > ey ? ex : ey)) - 14;
  w[0] = static_cast<int16_t>(celt_vshr32(ex, shift));
  w[1] = static_cast<int16_t>(celt_vshr32(ey, shift));
}

}  // namespace bands

void code_band_spectra(int encoding,
                       const OpusMdcCustomMode* m,
                       int start,
                       int end,
                       int16_t* X_,
                       int16_t* Y_,
                       uint8_t* collapse_masks,
                       const int32_t* band_energies,
                       const int* pulses,
                       int short_blocks,
                       int spread,
                       int dual_stereo,
                       int intensity,
                       const int* tf_changes,
                       int32_t frame_bits,
                       int32_t balance,
                       RangeCoder* ec,
                       int LM,
                       int coded_bands,
                       uint32_t* seed,
                       int complexity,
                       int arch,
                       int disable_inv,
                       int bwe_active) {
  using bands::Imax;
  using bands::Imin;
  using bands::kBitres;
  const int16_t* eb = m->band_edges;
  const int M = 1 << LM;
  const int B = short_blocks ? M : 1;
  const int C = Y_ != nullptr ? 2 : 1;
  const int norm_offset = M * eb[start];
  const int nb = m->band_count;
  const int theta_rdo =
      encoding && Y_ != nullptr && !dual_stereo && complexity >= 8;
  const int resynth = !encoding || theta_rdo;
  // Fold buffers of both channels; the last band never folds.
  int16_t norm_buf[2 * 8 * 100];
  int16_t* norm = norm_buf;
  int16_t* norm2 = norm + M * eb[nb - 1] - norm_offset;
  // The decoder uses the last band's bins as scratch until it reaches the
  // last band; the resynthesising encoder still needs them and has its own.
  int16_t own_scratch[8 * 24];
  int16_t* lowband_scratch =
      encoding && resynth ? own_scratch : X_ + M * eb[nb - 1];
  // Copies for the two-pass stereo choice.
  int16_t x_save[8 * 24];
  int16_t y_save[8 * 24];
  int16_t x_save2[8 * 24];
  int16_t y_save2[8 * 24];
  int16_t norm_save2[8 * 24];
  int lowband_offset = 0;
  int update_lowband = 1;
  bands::BandCodingContext ctx;
  ctx.encoding = encoding;
  ctx.resynthesise = resynth;
  ctx.mode = m;
  ctx.intensity_band = intensity;
  ctx.spreading = spread;
  ctx.coder = ec;
  ctx.seed = *seed;
  ctx.arch = arch;
  ctx.no_phase_inversion = disable_inv;
  ctx.bwe_active = bwe_active;
  ctx.band_energies = band_energies;
  ctx.angle_choice = 0;
  // Avoid splitting the first band of a transient frame in a way that
  // injects noise into one of its halves.
  ctx.guard_split_noise = B > 1;
  for (int i = start; i < end; i++) {
    ctx.band = i;
    const int last = i == end - 1;
    int16_t* X = X_ + M * eb[i];
    int16_t* Y = Y_ != nullptr ? Y_ + M * eb[i] : nullptr;
    const int N = M * eb[i + 1] - M * eb[i];
    TARSI_CHECK(N > 0, "N > 0");
    const int32_t tell = static_cast<int32_t>(range_tell_frac(ec));
    if (i != start)
      balance -= tell;
    const int32_t remaining_bits = frame_bits - tell - 1;
    ctx.bits_left = remaining_bits;
    int b = 0;
    if (i <= coded_bands - 1) {
      const int32_t curr_balance = balance / Imin(3, coded_bands - i);
      b = Imax(0,
               Imin(16383, Imin(remaining_bits + 1, pulses[i] + curr_balance)));
    }
    if (resynth && (M * eb[i] - N >= M * eb[start] || i == start + 1) &&
        (update_lowband || lowband_offset == 0))
      lowband_offset = i;
    const int n1 = i == start + 1 ? M * (eb[start + 1] - eb[start]) : 0;
    const int n2 = i == start + 1 ? M * (eb[start + 2] - eb[start + 1]) : 0;
    // The fold data of the first band is stretched over the second band's
    // width.
    auto stretch_first_band = [&]() {
      if (n2 > n1) {
        memmove(&norm[n1], &norm[2 * n1 - n2], (n2 - n1) * sizeof(*norm));
        if (dual_stereo)
          memmove(&norm2[n1], &norm2[2 * n1 - n2], (n2 - n1) * sizeof(*norm));
      }
    };
    if (i == start + 1)
      stretch_first_band();
    ctx.tf_shift = tf_changes[i];
    if (i >= m->effective_band_count) {
      X = norm;
      if (Y_ != nullptr)
        Y = norm;
      lowband_scratch = nullptr;
    }
    if (last && !theta_rdo)
      lowband_scratch = nullptr;
    int effective_lowband = -1;
    unsigned x_cm, y_cm;
    if (lowband_offset != 0 &&
        (spread != CELT_SPREAD_AGGRESSIVE || B > 1 || ctx.tf_shift < 0)) {
      effective_lowband = Imax(0, M * eb[lowband_offset] - norm_offset - N);
      int fold_start = lowband_offset;
      while (M * eb[--fold_start] > effective_lowband + norm_offset) {
      }
      int fold_end = lowband_offset - 1;
      while (++fold_end < i &&
             M * eb[fold_end] < effective_lowband + norm_offset + N) {
      }
      x_cm = y_cm = 0;
      int fold_i = fold_start;
      do {
        x_cm |= collapse_masks[fold_i * C + 0];
        y_cm |= collapse_masks[fold_i * C + C - 1];
      } while (++fold_i < fold_end);
    } else {
      x_cm = y_cm = (1 << B) - 1;
    }
    if (dual_stereo && i == intensity) {
      // Intensity takes over: average the fold data of both channels.
      dual_stereo = 0;
      if (resynth) {
        for (int j = 0; j < M * eb[i] - norm_offset; j++)
          norm[j] = static_cast<int16_t>((norm[j] + norm2[j]) >> 1);
      }
    }
    int16_t* fold =
        effective_lowband != -1 ? norm + effective_lowband : nullptr;
    int16_t* out = last ? nullptr : norm + M * eb[i] - norm_offset;
    if (dual_stereo) {
      x_cm = bands::code_band(&ctx, X, N, b / 2, B, fold, LM, out, 32767,
                              lowband_scratch, x_cm);
      y_cm = bands::code_band(
          &ctx, Y, N, b / 2, B,
          effective_lowband != -1 ? norm2 + effective_lowband : nullptr, LM,
          last ? nullptr : norm2 + M * eb[i] - norm_offset, 32767,
          lowband_scratch, y_cm);
    } else {
      if (Y != nullptr && theta_rdo && i < intensity) {
        // Code the band with the angle rounded down, then up, and keep the
        // version whose result correlates better with the input.
        int16_t w[2];
        bands::ChannelWeights(band_energies[i], band_energies[i + nb], w);
        const unsigned cm = x_cm | y_cm;
        const RangeCoder ec_save = *ec;
        const bands::BandCodingContext ctx_save = ctx;
        memcpy(x_save, X, N * sizeof(*X));
        memcpy(y_save, Y, N * sizeof(*Y));
        ctx.angle_choice = -1;
        x_cm = bands::code_stereo_band(&ctx, X, Y, N, b, B, fold, LM, out,
                                       lowband_scratch, cm);
        const int32_t dist0 =
            tarsi_fx::Mult16x32Q15(w[0],
                                   inner_product_dispatch(x_save, X, N, arch)) +
            tarsi_fx::Mult16x32Q15(w[1],
                                   inner_product_dispatch(y_save, Y, N, arch));
        const unsigned cm2 = x_cm;
        const RangeCoder ec_save2 = *ec;
        const bands::BandCodingContext ctx_save2 = ctx;
        memcpy(x_save2, X, N * sizeof(*X));
        memcpy(y_save2, Y, N * sizeof(*Y));
        if (!last)
          memcpy(norm_save2, out, N * sizeof(*out));
        uint32_t save_bytes = ec_save.capacity > ec_save.offs
                                  ? ec_save.capacity - ec_save.offs
                                  : 0;
        if (save_bytes > 1275)
          save_bytes = 1275;
        uint8_t bytes_save[1275];
        uint8_t* bytes_buf = ec_save.buf + ec_save.offs;
        if (save_bytes > 0)
          memcpy(bytes_save, bytes_buf, save_bytes);
        *ec = ec_save;
        ctx = ctx_save;
        memcpy(X, x_save, N * sizeof(*X));
        memcpy(Y, y_save, N * sizeof(*Y));
        if (i == start + 1)
          stretch_first_band();
        ctx.angle_choice = 1;
        x_cm = bands::code_stereo_band(&ctx, X, Y, N, b, B, fold, LM, out,
                                       lowband_scratch, cm);
        const int32_t dist1 =
            tarsi_fx::Mult16x32Q15(w[0],
                                   inner_product_dispatch(x_save, X, N, arch)) +
            tarsi_fx::Mult16x32Q15(w[1],
                                   inner_product_dispatch(y_save, Y, N, arch));
        if (dist0 >= dist1) {
          x_cm = cm2;
          *ec = ec_save2;
          ctx = ctx_save2;
          memcpy(X, x_save2, N * sizeof(*X));
          memcpy(Y, y_save2, N * sizeof(*Y));
          if (!last)
            memcpy(out, norm_save2, N * sizeof(*out));
          if (save_bytes > 0)
            memcpy(bytes_buf, bytes_save, save_bytes);
        }
      } else if (Y != nullptr) {
        ctx.angle_choice = 0;
        x_cm = bands::code_stereo_band(&ctx, X, Y, N, b, B, fold, LM, out,
                                       lowband_scratch, x_cm | y_cm);
      } else {
        x_cm = bands::code_band(&ctx, X, N, b, B, fold, LM, out, 32767,
                                lowband_scratch, x_cm | y_cm);
      }
      y_cm = x_cm;
    }
    collapse_masks[i * C + 0] = static_cast<uint8_t>(x_cm);
    collapse_masks[i * C + C - 1] = static_cast<uint8_t>(y_cm);
    balance += pulses[i] + tell;
    update_lowband = b > (N << kBitres);
    ctx.guard_split_noise = 0;
  }
  *seed = ctx.seed;
}

void fill_collapsed_blocks(const OpusMdcCustomMode* m,
                           int16_t* X_,
                           const uint8_t* collapse_masks,
                           int LM,
                           int C,
                           int size,
                           int start,
                           int end,
                           const int16_t* log_e,
                           const int16_t* prev1_log_e,
                           const int16_t* prev2_log_e,
                           const int* pulses,
                           uint32_t seed,
                           int arch) {
  const int nb = m->band_count;
  for (int i = start; i < end; i++) {
    const int N0 = m->band_edges[i + 1] - m->band_edges[i];
    // Depth in 1/8 bits.
    const int depth = static_cast<int>(static_cast<uint32_t>(1 + pulses[i]) /
                                       static_cast<uint32_t>(N0)) >>
                      LM;
    const int32_t thresh32 =
        celt_exp2(static_cast<int16_t>(-(depth << (10 - 3)))) >> 1;
    const int16_t thresh = static_cast<int16_t>(
        Mult16x32Q15(16384, thresh32 < 32767 ? thresh32 : 32767));
    int32_t t = N0 << LM;
    const int shift = celt_ilog2(t) >> 1;
    t = t << ((7 - shift) << 1);
    const int16_t sqrt_1 = rsqrt_norm16(t);
    for (int c = 0; c < C; c++) {
      int16_t prev1 = prev1_log_e[c * nb + i];
      int16_t prev2 = prev2_log_e[c * nb + i];
      if (C == 1) {
        prev1 = prev1 > prev1_log_e[nb + i] ? prev1 : prev1_log_e[nb + i];
        prev2 = prev2 > prev2_log_e[nb + i] ? prev2 : prev2_log_e[nb + i];
      }
      int32_t ediff = static_cast<int32_t>(log_e[c * nb + i]) -
                      (prev1 < prev2 ? prev1 : prev2);
      if (ediff < 0)
        ediff = 0;
      int16_t r;
      if (ediff < 16384) {
        const int32_t r32 = celt_exp2(static_cast<int16_t>(-ediff)) >> 1;
        r = static_cast<int16_t>(2 * (r32 < 16383 ? r32 : 16383));
      } else {
        r = 0;
      }
      if (LM == 3)
        r = static_cast<int16_t>(Mult16x16(23170, r < 23169 ? r : 23169) >> 14);
      r = static_cast<int16_t>((thresh < r ? thresh : r) >> 1);
      r = static_cast<int16_t>(Mult16x16Q15(sqrt_1, r) >> shift);
      int16_t* X = X_ + c * size + (m->band_edges[i] << LM);
      int renormalize = 0;
      for (int k = 0; k < 1 << LM; k++) {
        if (!(collapse_masks[i * C + c] & 1 << k)) {
          for (int j = 0; j < N0; j++) {
            seed = lcg_next(seed);
            X[(j << LM) + k] = (seed & 0x8000) ? r : static_cast<int16_t>(-r);
          }
          renormalize = 1;
        }
      }
      if (renormalize)
        renormalise_band_vector(X, N0 << LM, 32767, arch);
    }
  }
}

void apply_band_energies(const OpusMdcCustomMode* m,
                         const int16_t* X,
                         int32_t* freq,
                         const int16_t* band_log_e,
                         int start,
                         int end,
                         int M,
                         int downsample,
                         int silence) {
  const int16_t* eb = m->band_edges;
  const int N = M * m->short_mdct_size;
  int bound = M * eb[end];
  if (downsample != 1)
    bound = bound < N / downsample ? bound : N / downsample;
  if (silence) {
    bound = 0;
    start = end = 0;
  }
  int32_t* f = freq;
  const int16_t* x = X + M * eb[start];
  for (int i = 0; i < M * eb[start]; i++)
    *f++ = 0;
  for (int i = start; i < end; i++) {
    int j = M * eb[i];
    const int band_end = M * eb[i + 1];
    const int32_t lg32 =
        band_log_e[i] + (static_cast<int32_t>(energy_means[i]) << 6);
    const int16_t lg = tarsi_fx::Saturate16(lg32);
    int shift = 16 - (lg >> 10);
    int16_t g;
    if (shift > 31) {
      shift = 0;
      g = 0;
    } else {
      g = static_cast<int16_t>(celt_exp2_frac(static_cast<int16_t>(lg & 1023)));
    }
    if (shift < 0) {
      // Very high gains lose precision rather than overflow.
      if (shift <= -2) {
        g = 16384;
        shift = -2;
      }
      do {
        *f++ = tarsi_fx::Shl(Mult16x16(*x++, g), -shift);
      } while (++j < band_end);
    } else {
      do {
        *f++ = Mult16x16(*x++, g) >> shift;
      } while (++j < band_end);
    }
  }
  if (bound < N)
    memset(&freq[bound], 0, (N - bound) * sizeof(*freq));
}

void measure_band_energies(const OpusMdcCustomMode* mode,
                           const int32_t* spectrum,
                           int32_t* energies,
                           int end,
                           int C,
                           int lm,
                           int /*arch*/) {
  const int16_t* eb = mode->band_edges;
  const int N = mode->short_mdct_size << lm;
  for (int c = 0; c < C; c++) {
    for (int i = 0; i < end; i++) {
      const int32_t* x = spectrum + c * N;
      const int first = eb[i] << lm;
      const int last = eb[i + 1] << lm;
      int32_t maxval = 0;
      int32_t minval = 0;
      for (int j = first; j < last; j++) {
        maxval = x[j] > maxval ? x[j] : maxval;
        minval = x[j] < minval ? x[j] : minval;
      }
      if (-static_cast<int64_t>(minval) > maxval)
        maxval = minval == INT32_MIN ? INT32_MAX : -minval;
      int32_t& out = energies[i + c * mode->band_count];
      if (maxval <= 0) {
        out = 1;
        continue;
      }
      const int shift = celt_ilog2(maxval) - 14 +
                        (((mode->band_log_widths[i] >> 3) + lm + 1) >> 1);
      int32_t sum = 0;
      for (int j = first; j < last; j++) {
        const int16_t v = static_cast<int16_t>(
            shift > 0
                ? x[j] >> shift
                : static_cast<int32_t>(static_cast<uint32_t>(x[j]) << -shift));
        sum = static_cast<int32_t>(static_cast<uint32_t>(sum) +
                                   static_cast<uint32_t>(v * v));
      }
      out = 1 + celt_vshr32(sqrt32(sum), -shift);
    }
  }
}

void normalise_to_unit_bands(const OpusMdcCustomMode* mode,
                             const int32_t* spectrum,
                             int16_t* x,
                             const int32_t* energies,
                             int end,
                             int C,
                             int M) {
  const int16_t* eb = mode->band_edges;
  const int N = M * mode->short_mdct_size;
  for (int c = 0; c < C; c++) {
    for (int i = 0; i < end; i++) {
      const int32_t e = energies[i + c * mode->band_count];
      const int shift = celt_zlog2(e) - 13;
      const int16_t E = static_cast<int16_t>(celt_vshr32(e, shift));
      const int16_t g = static_cast<int16_t>(
          reciprocal32(static_cast<int32_t>(static_cast<uint32_t>(E) << 3)));
      for (int j = M * eb[i]; j < M * eb[i + 1]; j++)
        x[j + c * N] = static_cast<int16_t>(tarsi_fx::Mult16x16Q15(
            celt_vshr32(spectrum[j + c * N], shift - 1), g));
    }
  }
}

int choose_spreading(const OpusMdcCustomMode* mode,
                     const int16_t* x,
                     int* average,
                     int last_decision,
                     int* hf_average,
                     int* tapset_decision,
                     int update_hf,
                     int end,
                     int C,
                     int M,
                     const int* spread_weights) {
  const int16_t* edges = mode->band_edges;
  TARSI_CHECK(end > 0, "end>0");
  const int n0 = M * mode->short_mdct_size;
  if (M * (edges[end] - edges[end - 1]) <= 8)
    return CELT_SPREAD_NONE;
  int sum = 0;
  int nb_bands = 0;
  int hf_sum = 0;
  for (int c = 0; c < C; c++) {
    for (int i = 0; i < end; i++) {
      const int16_t* xb = x + M * edges[i] + c * n0;
      const int n = M * (edges[i + 1] - edges[i]);
      if (n <= 8)
        continue;
      // Rough distribution of |x|: counts below 1/4, 1/16 and 1/64 of the
      // mean energy (Q13).
      int tcount[3] = {0, 0, 0};
      for (int j = 0; j < n; j++) {
        const int32_t x2n =
            tarsi_fx::Mult16x16(tarsi_fx::Mult16x16Q15(xb[j], xb[j]), n);
        if (x2n < 2048)
          tcount[0]++;
        if (x2n < 512)
          tcount[1]++;
        if (x2n < 128)
          tcount[2]++;
      }
      // The last four bands (8 kHz and up) drive the tapset decision.
      if (i > mode->band_count - 4)
        hf_sum += static_cast<int>(
            static_cast<uint32_t>(32 * (tcount[1] + tcount[0])) /
            static_cast<uint32_t>(n));
      const int tmp =
          (2 * tcount[2] >= n) + (2 * tcount[1] >= n) + (2 * tcount[0] >= n);
      sum += tmp * spread_weights[i];
      nb_bands += spread_weights[i];
    }
  }
  if (update_hf) {
    if (hf_sum)
      hf_sum = static_cast<int>(
          static_cast<uint32_t>(hf_sum) /
          static_cast<uint32_t>(C * (4 - mode->band_count + end)));
    *hf_average = (*hf_average + hf_sum) >> 1;
    hf_sum = *hf_average;
    if (*tapset_decision == 2)
      hf_sum += 4;
    else if (*tapset_decision == 0)
      hf_sum -= 4;
    if (hf_sum > 22)
      *tapset_decision = 2;
    else if (hf_sum > 18)
      *tapset_decision = 1;
    else
      *tapset_decision = 0;
  }
  TARSI_CHECK(nb_bands > 0, "nbBands>0");
  TARSI_CHECK(sum >= 0, "sum>=0");
  sum = static_cast<int>(static_cast<uint32_t>(sum << 8) /
                         static_cast<uint32_t>(nb_bands));
  sum = (sum + *average) >> 1;
  *average = sum;
  // Hysteresis towards the last decision.
  sum = (3 * sum + (((3 - last_decision) << 7) + 64) + 2) >> 2;
  if (sum < 80)
    return CELT_SPREAD_AGGRESSIVE;
  if (sum < 256)
    return CELT_SPREAD_NORMAL;
  if (sum < 384)
    return CELT_SPREAD_LIGHT;
  return CELT_SPREAD_NONE;
}

int hysteresis_choice(int16_t value,
                      const int16_t* thresholds,
                      const int16_t* hysteresis,
                      int count,
                      int previous) {
  int i = 0;
  while (i < count && value >= thresholds[i])
    i++;
  if (i > previous && value < thresholds[previous] + hysteresis[previous])
    i = previous;
  if (i < previous &&
      value > thresholds[previous - 1] - hysteresis[previous - 1])
    i = previous;
  return i;
}
