#include "codecs/tarsi/celt/bwe_synthesis.h"

#include <cstring>

#include "codecs/tarsi/celt/bwe_flatten.h"
#include "codecs/tarsi/celt/bwe_ops.h"
#include "codecs/tarsi/celt/mathops.h"
#include "codecs/tarsi/celt/quant_bands.h"

namespace bwe_synthesis {

// Lines of the largest spectrum (20 ms at 48 kHz) and bands of the largest
// refined grid.
constexpr int kMaxLines = 960;
constexpr int kMaxBands = 22;
// 1/15 in Q15 for a full whitening window, 1/14 .. 1/7 for the last lines.
constexpr int16_t kWindowDivisor = 2185;
constexpr int16_t kTailDivisors[8] = {2341, 2521, 2731, 2979,
                                      3277, 3641, 4096, 4681};
constexpr int16_t kSqrtTwoThirds = 26755;
constexpr int16_t kFloorFraction = 33;  // 0.001 in Q15
constexpr int32_t kSmoothLow = 13172;
constexpr int32_t kSmoothMid = 25494;
constexpr int32_t kSmoothHigh = 26870;

int32_t High(int32_t a, int16_t b) {
  int32_t high;
  int16_t low;
  mul32x16_split(a, b, &high, &low);
  return high;
}

int32_t RoundedHigh(int32_t a, int16_t b) {
  int32_t high;
  int16_t low;
  mul32x16_split(a, b, &high, &low);
  return low < 0 ? high + 1 : high;
}

// x shifted left by n (saturated) or right by -n; a right shift of 32 or
// more gives 0.
int32_t ShiftSat(int32_t x, int n) {
  if (n >= 0) {
    if (x == 0)
      return 0;
    if (n >= 32)
      return x > 0 ? INT32_MAX : INT32_MIN;
    return bwe_sat32(static_cast<int64_t>(x) * (INT64_C(1) << n));
  }
  n = -n;
  return n >= 32 ? 0 : (x >> n);
}

int32_t Square2(int32_t v) {
  return static_cast<int32_t>(2u * static_cast<uint32_t>(v) *
                              static_cast<uint32_t>(v));
}

int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) +
                              static_cast<uint32_t>(b));
}

int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) -
                              static_cast<uint32_t>(b));
}

int16_t RoundTo16(int32_t x) {
  const int64_t r = (static_cast<int64_t>(x) + 0x8000) >> 16;
  return static_cast<int16_t>(r > 32767 ? 32767 : r);
}

// Whitening gain of a line: a power of two near the inverse square root of
// the window's mean power.
int16_t WhiteningGain(int32_t acc, int16_t divisor, bool tail) {
  if (tail && acc < 16)
    return 1;
  const int32_t mean = RoundedHigh(acc, divisor);
  const int c = acc != 0 ? 15 - ((31 - bwe_norm(mean)) >> 1) : 15;
  return static_cast<int16_t>(c > 14 ? 16384 : (1 << c));
}

// value / w as a 16-bit quotient with exponent, value a non-negative 64-bit
// mantissa with exponent ev (value / 2^31 x 2^ev).
int16_t QuotientByWidth(int64_t value, int ev, int16_t w, int16_t* eq) {
  if (value <= 0 || w <= 0) {
    *eq = 0;
    return 0;
  }
  const int bits = 63 - __builtin_clzll(static_cast<uint64_t>(value));
  const int n = 29 - bits;
  const int64_t top =
      (n >= 0 ? value << n : value >> -n) >> 16;  // 2^13 .. 2^14 - 1
  const int16_t nw = bwe_norm16(w);
  const int32_t den = static_cast<int32_t>(w) << nw;
  *eq = bwe_sat16(ev - 15 - n + nw);
  return static_cast<int16_t>((top << 15) / den);
}

// a x 2^ea < b x 2^eb for 32-bit mantissas.
bool LessThan(int32_t a, int16_t ea, int32_t b, int16_t eb) {
  int16_t e;
  return add_mant_exp32(a, ea, -b, eb, &e) < 0;
}

struct Work {
  int32_t source[kMaxLines];
  int32_t selection[kMaxLines];
  int32_t power[kMaxLines];
  int32_t extension[kMaxLines];
  int32_t saved[kMaxLines];
  int16_t kind[kMaxLines];
  int16_t tile_exponent[6];
  int16_t tile_of_band[kMaxBands];
  int32_t received[kMaxBands];
  int16_t received_exp[kMaxBands];
  int32_t tile_energy[kMaxBands];
  int16_t tile_energy_exp[kMaxBands];
  int32_t target[kMaxBands / 2 + 1];
  int16_t level[kMaxBands];
  int16_t level_exp[kMaxBands];
  int16_t smoothed[kMaxBands];
  int16_t smoothed_exp[kMaxBands];
  int16_t multiplier[kMaxBands];
  int16_t multiplier_exp[kMaxBands];
};

void Whiten(const BweGrid& g, int L0, Work* w) {
  const int m = g.min_source_line;
  const int first = m - 7 > 0 ? m - 7 : 0;
  if (m >= L0)
    return;
  const int s = bwe_headroom(w->source + first, L0 - first) - 2;
  auto v = [&](int k) -> int32_t {
    if (k < first || k >= L0)
      return 0;
    return ShiftSat(w->source[k], s) >> 16;
  };
  int32_t acc = 0;
  for (int k = m - 7; k <= m + 6; k++)
    acc = WrapAdd(acc, Square2(v(k)));
  int k = m;
  for (; k <= L0 - 8; k++) {
    acc = WrapAdd(acc, Square2(v(k + 7)));
    const int16_t gain = WhiteningGain(acc, kWindowDivisor, false);
    w->selection[k] = High(ShiftSat(w->source[k], s), gain);
    acc = WrapSub(acc, Square2(v(k - 7)));
  }
  for (int j = 0; k < L0; k++, j++) {
    const int16_t gain = WhiteningGain(acc, kTailDivisors[j < 8 ? j : 7], true);
    w->selection[k] = High(ShiftSat(w->source[k], s), gain);
    acc = WrapSub(acc, Square2(v(k - 7)));
  }
}

void FillTiles(BweDecoderState* state,
               const BweGrid& g,
               int L0,
               int16_t e_src,
               Work* w) {
  for (int p = 0; p < g.tile_count; p++) {
    int q = g.tile_source_start[p];
    const int16_t level = state->whitening_level[p];
    if (level == BWE_WHITENING_STRONG) {
      int32_t sum = 0;
      for (int k = q; k < L0; k++) {
        if (k < 0)
          continue;
        const int32_t x = w->source[k];
        const int32_t a = x == INT32_MIN ? INT32_MAX : (x < 0 ? -x : x);
        sum = WrapAdd(sum, a);
      }
      int t = g.band_offsets[g.tile_band_wrap[p]];
      for (int n = 0; n < L0 - q && t < kMaxLines; n++, t++) {
        if (sum != 0) {
          state->config.noise_seed = static_cast<int16_t>(static_cast<uint16_t>(
              static_cast<uint32_t>(state->config.noise_seed) * 31821u +
              13849u));
          w->selection[t] = static_cast<int16_t>(state->config.noise_seed);
        } else {
          w->selection[t] = 0;
        }
      }
      w->tile_exponent[p] = 31;
      continue;
    }
    const int32_t* from = level == BWE_WHITENING_OFF ? w->source : w->selection;
    w->tile_exponent[p] = e_src;
    for (int b = g.tile_band_wrap[p]; b < g.tile_band_wrap[p + 1]; b++) {
      for (int t = g.band_offsets[b]; t < g.band_offsets[b + 1]; t++) {
        w->selection[t] = q >= 0 && q < kMaxLines ? from[q] : 0;
        if (q < 32767)
          q++;
      }
    }
  }
}

void BandLevels(const BweGrid& g, Work* w) {
  for (int b = g.start_band; b + 1 < g.stop_band; b += 2) {
    const int16_t width =
        static_cast<int16_t>(g.band_offsets[b + 2] - g.band_offsets[b]);
    const int32_t amp = w->target[(b - g.start_band) / 2];
    int16_t te;
    const int16_t t = QuotientByWidth((static_cast<int64_t>(amp) * amp) >> 28,
                                      27, width, &te);
    int16_t rse;
    const int32_t rs =
        add_mant_exp32(w->received[b], w->received_exp[b], w->received[b + 1],
                       w->received_exp[b + 1], &rse);
    int16_t re;
    const int16_t r = QuotientByWidth(rs, rse, width, &re);
    int16_t de;
    int32_t d = add_mant_exp32(static_cast<int32_t>(t) << 16, te,
                               -(static_cast<int32_t>(r) << 16), re, &de);
    const int32_t floor = High(static_cast<int32_t>(r) << 16, kFloorFraction);
    if (LessThan(d, de, floor, re)) {
      d = floor;
      de = re;
    }
    int32_t mag = d < 0 ? (d == INT32_MIN ? INT32_MAX : -d) : d;
    int16_t lm = 0, le = 0;
    if (mag != 0) {
      const int16_t n = bwe_norm(mag);
      mag = static_cast<int32_t>(static_cast<uint32_t>(mag) << n);
      const int16_t e = bwe_sat16(de - n);
      lm = RoundTo16(sqrt_mant(mag, e));
      le = static_cast<int16_t>((e + 1) >> 1);
    }
    w->level[b] = w->level[b + 1] = lm;
    w->level_exp[b] = w->level_exp[b + 1] = le;
  }
}

void SmoothLevels(const BweGrid& g,
                  int step,
                  int16_t below,
                  int16_t below_exp,
                  Work* w) {
  const int sb = g.start_band;
  const int last = g.stop_band - 1;
  for (int b = sb; b <= last; b++) {
    w->smoothed[b] = w->level[b];
    w->smoothed_exp[b] = w->level_exp[b];
  }
  for (int b = sb + 1; b < last && step == 1; b++) {
    int16_t sum;
    int16_t e = add_mant_exp16(
        static_cast<int16_t>((w->level[b - 1] * kSmoothLow + 0x8000) >> 16),
        w->level_exp[b - 1],
        static_cast<int16_t>((w->level[b] * kSmoothMid + 0x8000) >> 16),
        w->level_exp[b], &sum);
    int16_t total;
    e = add_mant_exp16(
        sum, e,
        static_cast<int16_t>((w->level[b + 1] * kSmoothHigh + 0x8000) >> 16),
        w->level_exp[b + 1], &total);
    w->smoothed[b] = total;
    w->smoothed_exp[b] = e;
  }
  int16_t diff;
  const int16_t diff_exp =
      add_mant_exp16(below, below_exp, static_cast<int16_t>(-w->level[sb]),
                     w->level_exp[sb], &diff);
  if (diff < 0) {
    const int16_t pull =
        static_cast<int16_t>((g.first_band_pull * diff + 0x4000) >> 15);
    int16_t sum;
    const int16_t e = add_mant_exp16(w->level[sb], w->level_exp[sb], pull,
                                     static_cast<int16_t>(diff_exp + 1), &sum);
    w->smoothed[sb] = sum;
    w->smoothed_exp[sb] = e;
  }
  w->smoothed[last] = static_cast<int16_t>(
      (w->level[last] * g.last_band_factor + 0x4000) >> 15);
  w->smoothed_exp[last] = static_cast<int16_t>(w->level_exp[last] + 1);
}

void Multipliers(const BweGrid& g, int step, Work* w) {
  for (int b0 = g.start_band; b0 < g.stop_band; b0 += step) {
    const int end = b0 + step < g.stop_band ? b0 + step : g.stop_band;
    int32_t width_sum = 0;
    int32_t acc = 0;
    int16_t acc_exp = 0;
    for (int j = b0; j < end; j++) {
      const int32_t wj = g.band_offsets[j + 1] - g.band_offsets[j];
      width_sum += wj;
      const int32_t m = w->smoothed[j];
      const int32_t term = 2 * wj * ((m * m * 2 + 0x8000) >> 16);
      acc = add_mant_exp32(acc, acc_exp, term,
                           bwe_sat16(2 * w->smoothed_exp[j] + 15), &acc_exp);
    }
    int16_t mult = 0, mult_exp = 0;
    if (acc > 0 && width_sum > 0 && width_sum <= 32767 &&
        w->tile_energy[b0] > 0) {
      int64_t a16 = (static_cast<int64_t>(acc) + 0x8000) >> 16;
      if (a16 > 32767)
        a16 = 32767;
      const int16_t W = static_cast<int16_t>(width_sum);
      const int16_t nw = bwe_norm16(W);
      const int32_t q =
          static_cast<int32_t>((a16 << 15) / (static_cast<int32_t>(W) << nw));
      int32_t scaled = q * 2 * step;
      int16_t e2 = bwe_sat16(acc_exp - 15 + nw + 15);
      int16_t gm = 0, ge = 0;
      if (scaled > 0) {
        const int16_t n = bwe_norm(scaled);
        scaled = static_cast<int32_t>(static_cast<uint32_t>(scaled) << n);
        e2 = bwe_sat16(e2 - n);
        gm = RoundTo16(sqrt_mant(scaled, e2));
        ge = static_cast<int16_t>((e2 + 1) >> 1);
      }
      const int16_t gg =
          static_cast<int16_t>((gm * g.gain_factor + 0x4000) >> 15);
      const int16_t gge = static_cast<int16_t>(ge + 1);
      int32_t sq = 2 * gg * gg;
      if (sq > 0) {
        int16_t n = bwe_norm(sq);
        sq = static_cast<int32_t>(static_cast<uint32_t>(sq) << n);
        const int16_t sqe = bwe_sat16(2 * gge - n);
        const int16_t s16 = RoundTo16(sq);
        const int32_t wb = g.band_offsets[b0 + 1] - g.band_offsets[b0];
        int32_t prod = s16 * 2 * wb;
        if (prod > 0) {
          n = bwe_norm(prod);
          prod = static_cast<int32_t>(static_cast<uint32_t>(prod) << n);
          const int16_t pe = bwe_sat16(sqe + 15 - n);
          // The tile energy keeps one bit of headroom below full scale.
          const int32_t te = w->tile_energy[b0];
          const int k = bwe_norm(te) - 1;
          const int32_t ten = ShiftSat(te, k);
          const int16_t d16 = static_cast<int16_t>(ten >> 16);
          const int16_t de = bwe_sat16(w->tile_energy_exp[b0] - k);
          int16_t s;
          int16_t qd = div32_by16(prod, d16, &s);
          int16_t eq = bwe_sat16(s + pe - de);
          if (qd > 0) {
            const int16_t n16 = bwe_norm16(qd);
            qd = static_cast<int16_t>(qd << n16);
            eq = bwe_sat16(eq - n16);
            mult = sqrt_mant16(qd, eq);
            mult_exp = static_cast<int16_t>((eq + 1) >> 1);
          }
        }
      }
    }
    for (int j = b0; j < end; j++) {
      w->multiplier[j] = mult;
      w->multiplier_exp[j] = mult_exp;
    }
  }
}

}  // namespace bwe_synthesis

void bwe_synthesize(BweDecoderState* state,
                    int16_t frame_kind,
                    int32_t* X,
                    int16_t* exponent,
                    const int16_t* log_energies,
                    int16_t channel,
                    int16_t band_count,
                    int16_t rate_index) {
  using bwe_synthesis::kMaxBands;
  using bwe_synthesis::kMaxLines;
  using bwe_synthesis::ShiftSat;
  if (rate_index < 0)
    return;
  const BweGrid& g = state->config.grids[frame_kind == 0 ? 0 : 1];
  const int L0 = state->start_line;
  const int L1 = state->stop_line;
  if (!g.refined || L0 < 24 || L1 > kMaxLines || L1 <= L0 ||
      g.stop_band > kMaxBands || g.start_band < 0 ||
      g.start_band >= g.stop_band || g.tile_count < 1 || g.tile_count > 5 ||
      g.band_offsets[g.start_band] != L0 || g.band_offsets[g.stop_band] != L1)
    return;
  bwe_synthesis::Work work;
  bwe_synthesis::Work* w = &work;
  memset(w, 0, sizeof(*w));

  // 1-3. Source, its whitened form and the tiles placed at their lines.
  const int16_t e_src = bwe_sat16(*exponent + 10);
  memcpy(w->source, X, L0 * sizeof(int32_t));
  bwe_synthesis::Whiten(g, L0, w);
  bwe_synthesis::FillTiles(state, g, L0, e_src, w);
  for (int p = 0; p < g.tile_count; p++) {
    for (int b = g.tile_band_wrap[p]; b < g.tile_band_wrap[p + 1]; b++) {
      if (b >= 0 && b < kMaxBands)
        w->tile_of_band[b] = static_cast<int16_t>(p);
    }
  }

  // 4. What the band coding decoded in the range, what each tile offers at
  // the lines it left empty, and the decoded band amplitudes.
  int16_t pe;
  bwe_power_spectrum(static_cast<int16_t>(L0), static_cast<int16_t>(L1), X,
                     *exponent, w->power, &pe, 0);
  bwe_band_energies(g.start_band, g.stop_band, g.band_offsets, w->power, pe,
                    w->received, w->received_exp);
  for (int p = 0; p < g.tile_count; p++) {
    const int16_t first = g.tile_edges[p];
    const int16_t last = g.tile_edges[p + 1];
    if (first < 0 || last > kMaxLines || last < first)
      return;
    int16_t tpe;
    bwe_power_spectrum(first, last, w->selection, w->tile_exponent[p], w->power,
                       &tpe, 0);
    bwe_clear_coded_lines(first, last, X, w->power);
    bwe_band_energies(g.tile_band_wrap[p], g.tile_band_wrap[p + 1],
                      g.band_offsets, w->power, tpe, w->tile_energy,
                      w->tile_energy_exp);
  }
  for (int b = g.start_band; b + 1 < g.stop_band; b += 2) {
    const int j = 17 + (b - g.start_band) / 2;
    int32_t amp = 0;
    if (j < band_count && j < 25) {
      const int16_t l = bwe_sat16(log_energies[channel * band_count + j] +
                                  energy_means[j] * 64);
      amp = celt_exp2(l);
    }
    w->target[(b - g.start_band) / 2] = amp;
  }

  // 5. Root mean power of the 24 lines below the range.
  int16_t below = 0, below_exp = 0;
  {
    int16_t pe24;
    bwe_power_spectrum(static_cast<int16_t>(L0 - 24), static_cast<int16_t>(L0),
                       X, *exponent, w->power, &pe24,
                       static_cast<int16_t>(-(L0 - 24)));
    int32_t hi = 0, lo = 0;
    for (int k = 0; k < 24; k++) {
      int carry = 0;
      lo = add_with_carry(lo, w->power[k], &carry);
      hi = add_with_carry(hi, 0, &carry);
    }
    int16_t e;
    int carry = 0;
    const int32_t mant = normalize_carry_sum(hi, lo, &e, &carry);
    const int16_t eb = bwe_sat16(e - 4 + pe24);
    const int16_t root = sqrt_mant16(static_cast<int16_t>(mant >> 16), eb);
    below = static_cast<int16_t>(
        (root * bwe_synthesis::kSqrtTwoThirds + 0x4000) >> 15);
    below_exp = static_cast<int16_t>((eb + 1) >> 1);
  }

  // 6. Band grouping by the first tile's whitening.
  const int16_t level0 = state->whitening_level[0];
  int step = level0 == BWE_WHITENING_STRONG ? 1
             : level0 == BWE_WHITENING_MID  ? 2
                                            : 4;
  const int limit =
      state->config.group_limit > 0 ? state->config.group_limit : 2;
  if (step > limit)
    step = limit;
  if (step == 2) {
    for (int b = g.start_band; b + 1 < g.stop_band; b += 2) {
      int16_t e;
      w->received[b] =
          add_mant_exp32(w->received[b], w->received_exp[b], w->received[b + 1],
                         w->received_exp[b + 1], &e);
      w->received_exp[b] = e;
      w->received[b + 1] = 0;
      w->received_exp[b + 1] = 0;
      w->tile_energy[b] =
          add_mant_exp32(w->tile_energy[b], w->tile_energy_exp[b],
                         w->tile_energy[b + 1], w->tile_energy_exp[b + 1], &e);
      w->tile_energy_exp[b] = e;
      w->tile_energy[b + 1] = 0;
      w->tile_energy_exp[b + 1] = 0;
    }
  }

  // 7-9. Levels, their smoothing and the multipliers of the tiles.
  bwe_synthesis::BandLevels(g, w);
  bwe_synthesis::SmoothLevels(g, step, below, below_exp, w);
  bwe_synthesis::Multipliers(g, step, w);
  int raise = 0;
  for (int b = g.start_band; b < g.stop_band; b++) {
    // A zero multiplier fills nothing and needs no headroom.
    if (w->multiplier[b] == 0)
      continue;
    const int32_t x = bwe_synthesis::High(-32768, w->multiplier[b]);
    const int16_t d = bwe_sat16(w->tile_exponent[w->tile_of_band[b]] +
                                w->multiplier_exp[b] - *exponent);
    const int16_t need = bwe_sat16(d + 1 - bwe_norm(x));
    if (need > raise)
      raise = need;
  }

  // 10. Headroom for the filled lines.
  if (raise > 0) {
    for (int k = 0; k < L1; k++)
      X[k] = ShiftSat(X[k], -raise);
    *exponent = bwe_sat16(*exponent + raise);
  }

  // 11. Fill the empty lines; keep what the band coding decoded.
  for (int b = g.start_band; b < g.stop_band; b++) {
    const int p = w->tile_of_band[b];
    const int sh = w->tile_exponent[p] + w->multiplier_exp[b] - *exponent;
    for (int k = g.band_offsets[b]; k < g.band_offsets[b + 1]; k++) {
      const int32_t value =
          ShiftSat(bwe_synthesis::High(w->selection[k], w->multiplier[b]), sh);
      if (X[k] == 0) {
        X[k] = value;
        w->kind[k] = 1;
      } else {
        w->extension[k] = value;
        w->kind[k] = 2;
      }
    }
  }

  // 12. Spectral flattening of the filled lines.
  if (state->flatten_flag == 1 && L0 >= BWE_FLATTEN_FIRST_LINE) {
    // The filter sees the extension's values at the decoded lines too.
    for (int k = L0; k < L1; k++) {
      if (w->kind[k] == 2) {
        w->saved[k] = X[k];
        X[k] = w->extension[k];
      }
    }
    int16_t coefficients[8] = {0};
    int16_t q_a = 0, gain = 0, order = 0;
    flatten_detect(X + BWE_FLATTEN_FIRST_LINE, static_cast<int16_t>(L0),
                   static_cast<int16_t>(L1), 8, coefficients, &q_a, &gain,
                   &order, bwe_sat16(2 * *exponent));
    const int h = bwe_headroom(X + L0, L1 - L0);
    for (int k = L0; k < L1; k++)
      X[k] = ShiftSat(X[k], h - 2);
    flatten_apply(X, static_cast<int16_t>(L0), static_cast<int16_t>(L1),
                  coefficients, q_a, order);
    for (int k = L0; k < L1; k++)
      X[k] = ShiftSat(X[k], 2 - h);
    for (int k = L0; k < L1; k++) {
      if (w->kind[k] == 2)
        X[k] = w->saved[k];
    }
  }
}
