#include "codecs/tarsi/celt/bwe_encoder.h"

#include <algorithm>
#include <cstring>

#include "codecs/tarsi/celt/bwe_flatten.h"
#include "codecs/tarsi/celt/bwe_grid.h"
#include "codecs/tarsi/celt/bwe_ops.h"
#include "codecs/tarsi/celt/entenc.h"

namespace bwe_encoder {

// Largest smoothed flatness value (Q13, 2.7).
constexpr int16_t kSmoothedLimit = 22118;
// Prediction gain (Q7, 1.1484) below which the flattening filter is used.
constexpr int16_t kFlattenGainLimit = 147;
constexpr int kMaxLines = 960 * 2;

// Shift left for non-negative n, right (arithmetic) otherwise.
int32_t ShiftBy(int32_t x, int n) {
  if (n >= 0)
    return n >= 31 ? (x == 0 ? 0 : (x > 0 ? INT32_MAX : INT32_MIN))
                   : bwe_sat32(static_cast<int64_t>(x) * (INT64_C(1) << n));
  n = -n;
  return n >= 32 ? (x < 0 ? -1 : 0) : (x >> n);
}

// A positive 32-bit mantissa (Q31 form) brought to a normalised 16-bit
// mantissa; the exponent drops by the normalisation.
int16_t To16(int32_t m, int16_t e, int16_t* exponent) {
  if (m == 0) {
    *exponent = 0;
    return 0;
  }
  const int16_t n = bwe_norm(m);
  const int32_t shifted = static_cast<int32_t>(static_cast<uint32_t>(m) << n);
  *exponent = bwe_sat16(e - n);
  return static_cast<int16_t>(shifted >> 16);
}

void WriteLevel(RangeEncoder* side, int16_t level) {
  if (side == nullptr)
    return;
  if (level == BWE_WHITENING_MID) {
    range_enc_bits(side, 0, 1);
    return;
  }
  range_enc_bits(side, 1, 1);
  range_enc_bits(side, level == BWE_WHITENING_STRONG ? 1 : 0, 1);
}

// Spectral flatness of one tile, min(1, 2^(mean log2 E + 0.5) / mean E),
// as a 16-bit mantissa with a non-positive exponent.
int16_t TileFlatness(const int32_t* P,
                     const int16_t* log_e,
                     int a,
                     int b,
                     int16_t Q,
                     int16_t* exponent) {
  const int w = b - a;
  // The 64-bit sum starts at the 0.001 floor in the power's units.
  int64_t floor_units;
  if (Q > 0)
    floor_units = std::max<int64_t>(1, 2147483 >> (Q < 31 ? Q : 31));
  else
    floor_units = static_cast<int64_t>(2147483) << (-Q);
  int32_t lo = static_cast<int32_t>(static_cast<uint32_t>(floor_units));
  int32_t hi = static_cast<int32_t>(floor_units >> 32);
  int32_t log_sum = 0;
  bool all_zero = true;
  for (int k = a; k < b; k++)
    all_zero = all_zero && P[k] == 0;
  // A tile of zero lines is only the floor: flatness 1.
  if (all_zero) {
    *exponent = 0;
    return 32767;
  }
  for (int k = a; k < b; k++) {
    int carry = 0;
    lo = add_with_carry(lo, P[k], &carry);
    hi = add_with_carry(hi, 0, &carry);
    log_sum += log_e[k - a];
  }
  int16_t sum_exp;
  int carry = 0;
  const int32_t m = normalize_carry_sum(hi, lo, &sum_exp, &carry);
  sum_exp = bwe_sat16(sum_exp + Q);
  if (m == 0) {
    *exponent = 0;
    return 32767;
  }
  // Mean of the integer logarithms in Q15, plus one half.
  int16_t mean_exp;
  const int16_t mean_q =
      div32_by16(log_sum, static_cast<int16_t>(w), &mean_exp);
  const int32_t mean_q15 = ShiftBy(mean_q, mean_exp + 16) + 0x4000;
  int16_t pow_exp;
  const int32_t pow_m = pow2_mant_exp(mean_q15, 16, &pow_exp);
  // Times w / sum.
  int16_t quot_exp;
  const int16_t quot = div32_by32(w, m, &quot_exp);
  int32_t high;
  int16_t low;
  mul32x16_split(pow_m, quot, &high, &low);
  int16_t e;
  const int16_t sfm =
      To16(high, bwe_sat16(pow_exp + quot_exp + 31 - sum_exp), &e);
  if (e > 0 || sfm == 0) {
    *exponent = 0;
    return 32767;
  }
  *exponent = e;
  return sfm;
}

// Crest of the integer logarithms, max(1, max / sqrt(mean of squares)).
int16_t TileCrest(const int16_t* log_e, int w, int16_t* exponent) {
  int32_t squares = 0;
  int32_t xmax = 0;
  for (int k = 0; k < w; k++) {
    squares += log_e[k] * log_e[k];
    if (log_e[k] > xmax)
      xmax = log_e[k];
  }
  int16_t s;
  const int16_t q = div32_by16(squares, static_cast<int16_t>(w), &s);
  const int32_t mean = ShiftBy(q, s + 1);
  if (xmax > 0 && mean > 0) {
    const int16_t n = bwe_norm(mean);
    const int32_t mm = static_cast<int32_t>(static_cast<uint32_t>(mean) << n);
    const int16_t me = static_cast<int16_t>(31 - n);
    const int32_t isq = inv_sqrt_mant(mm, me);
    const int16_t ie = static_cast<int16_t>((-me >> 1) + 1);
    int32_t high;
    int16_t low;
    mul32x16_split(isq, static_cast<int16_t>(xmax), &high, &low);
    int16_t e;
    const int16_t crest = To16(high, bwe_sat16(ie + 15), &e);
    // Below 1.0 counts as 1.0.
    if (crest != 0 && e >= 1) {
      *exponent = e;
      return crest;
    }
  }
  *exponent = 1;
  return 16384;
}

// flatness / crest in Q16.
int32_t Ratio(int16_t sfm, int16_t sfm_exp, int16_t crest, int16_t crest_exp) {
  const int16_t ns = bwe_norm16(sfm);
  const int16_t nc = bwe_norm16(crest);
  const int32_t num = (static_cast<int32_t>(sfm) << ns) >> 1;
  const int32_t den = static_cast<int32_t>(crest) << nc;
  const int32_t q = (num << 15) / den;
  const int e = (sfm_exp - ns + 1) - (crest_exp - nc);
  return ShiftBy(q, e + 1);
}

}  // namespace bwe_encoder

int16_t bwe_encode_frame(BweEncoderState* state,
                         RangeEncoder* side,
                         const int32_t* x,
                         int16_t spectrum_exponent,
                         int16_t transient,
                         int16_t frame_kind,
                         int16_t end_band,
                         int16_t reserved,
                         int16_t channels,
                         int16_t n,
                         int16_t fixed) {
  (void)transient;
  (void)reserved;
  const int16_t rate_index =
      end_band == 19 ? bwe_configure(32000, 2, &state->config, 0, fixed)
                     : bwe_configure(24400, 3, &state->config, 0, fixed);
  const BweGrid& grid = state->config.grids[frame_kind == 0 ? 0 : 1];
  const int L0 = grid.start_line;
  const int L1 = grid.stop_line;
  const int T = grid.tile_count;
  int analysis_count = L1 - BWE_ANALYSIS_FIRST_LINE;
  if (analysis_count > BWE_ANALYSIS_LINES)
    analysis_count = BWE_ANALYSIS_LINES;
  if (analysis_count > 0)
    memcpy(state->analysis_lines, x + BWE_ANALYSIS_FIRST_LINE,
           sizeof(int32_t) * analysis_count);
  state->spectrum_exponent = spectrum_exponent;

  // Power spectrum by absolute line.
  int total = channels * n;
  if (total < L1)
    total = L1;
  if (total > bwe_encoder::kMaxLines)
    total = bwe_encoder::kMaxLines;
  int32_t P[bwe_encoder::kMaxLines];
  memset(P, 0, sizeof(int32_t) * total);
  int16_t Q = 0;
  bwe_power_spectrum(static_cast<int16_t>(L0), static_cast<int16_t>(L1), x,
                     spectrum_exponent, P, &Q, 0);

  if (frame_kind != 0) {
    // A 10 ms frame decides from itself alone.
    for (int p = 0; p < T; p++) {
      state->sfm_previous[p] = 0;
      state->sfm_smoothed[p] = 0;
      state->whitening_level[p] = 0;
    }
  }
  for (int16_t& level : state->whitening_level)
    level = 0;

  int16_t log_e[960];
  for (int p = 0; p < T; p++) {
    const int a = grid.tile_edges[p];
    const int b = grid.tile_edges[p + 1];
    const int w = b - a;
    if (w <= 0)
      continue;
    // Integer base-2 logarithms of the line powers.
    for (int k = a; k < b; k++) {
      if (P[k] == 0) {
        log_e[k - a] = 0;
      } else {
        const int16_t v = bwe_sat16(bwe_sat16(Q - bwe_norm(P[k])) - 1);
        log_e[k - a] = v > 0 ? v : 0;
      }
    }
    int16_t sfm_exp;
    const int16_t sfm = bwe_encoder::TileFlatness(P, log_e, a, b, Q, &sfm_exp);
    int16_t crest_exp;
    const int16_t crest = bwe_encoder::TileCrest(log_e, w, &crest_exp);
    const int32_t r32 = bwe_encoder::Ratio(sfm, sfm_exp, crest, crest_exp);
    // Smoothing over frames: 1/8 of this and the last ratio, 1/2 of the
    // smoothed history.
    const uint32_t sum = static_cast<uint32_t>(r32) +
                         static_cast<uint32_t>(state->sfm_previous[p]) +
                         4u * static_cast<uint32_t>(state->sfm_smoothed[p]);
    int16_t v = static_cast<int16_t>(sum >> 3);
    if (v > bwe_encoder::kSmoothedLimit)
      v = bwe_encoder::kSmoothedLimit;
    state->sfm_previous[p] = r32;
    state->sfm_smoothed[p] = v;
    if (bwe_sat16(v - grid.whitening_threshold[1][p]) > 0)
      state->whitening_level[p] = BWE_WHITENING_STRONG;
    else if (bwe_sat16(v - grid.whitening_threshold[0][p]) > 0)
      state->whitening_level[p] = BWE_WHITENING_MID;
    else
      state->whitening_level[p] = BWE_WHITENING_OFF;
  }
  // With three tiles the last follows the middle one.
  if (rate_index == BWE_RATE_INDEX_20K)
    state->whitening_level[2] = state->whitening_level[1];

  bwe_encoder::WriteLevel(side, state->whitening_level[0]);
  int same = T >= 2;
  for (int p = 1; p < T; p++)
    same = same && state->whitening_level[p] == state->whitening_level[p - 1];
  if (side != nullptr)
    range_enc_bits(side, same ? 0 : 1, 1);
  if (!same) {
    for (int p = 1; p < T; p++)
      bwe_encoder::WriteLevel(side, state->whitening_level[p]);
  }

  // Flattening: worth it unless the predictor across frequency gains more
  // than 1.15 (a silent range gives up and leaves the gain at 0).
  int16_t gain = 0;
  int16_t coefficients[16];
  int16_t coefficient_exp = 0;
  int16_t order = 0;
  flatten_detect(state->analysis_lines, static_cast<int16_t>(L0),
                 static_cast<int16_t>(L1), 8, coefficients, &coefficient_exp,
                 &gain, &order, static_cast<int16_t>(2 * spectrum_exponent));
  state->flatten_flag = gain < bwe_encoder::kFlattenGainLimit ? 1 : 0;
  if (side != nullptr)
    range_enc_bits(side, static_cast<uint32_t>(state->flatten_flag), 1);
  return rate_index;
}
