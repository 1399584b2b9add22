#include "voice/agc/agc_digital.h"

#include <math.h>
#include <string.h>

#include "voice/signal/spl_arithmetic.h"
#include "voice/signal/spl_resample.h"
#include "voice/signal/spl_vector_primitives.h"

namespace nimbra {

namespace {

using nbr::SplDivide32By16;
using nbr::SplDivide32By16To16;
using nbr::SplNormShift32;
using nbr::SplSaturate16;
using nbr::SplSqrt;

constexpr int16_t kCompressionRatio = 3;
constexpr int32_t kLog10Q14 = 54426;      // log2(10) in Q14
constexpr int32_t kLog10Of2Q14 = 49321;   // 10 log10(2) in Q14
constexpr int32_t kLogEOf1Q14 = 23637;    // log2(e) in Q14
constexpr int32_t kLinApproxQ14 = 22817;  // 2^x linear piece, Q14
constexpr int32_t kDecayFast = -1000;
constexpr int32_t kAttackSlow = 500;

// Leading zero bits of x; 0 gives 31, as the halving search finds.
int AgcLeadingZeros(uint32_t x) {
  if (x == 0)
    return 31;
  int zeros = 0;
  if (!(x & 0xFFFF0000u)) {
    zeros = 16;
    x <<= 16;
  }
  if (!(x & 0xFF000000u)) {
    zeros += 8;
    x <<= 8;
  }
  if (!(x & 0xF0000000u)) {
    zeros += 4;
    x <<= 4;
  }
  if (!(x & 0xC0000000u)) {
    zeros += 2;
    x <<= 2;
  }
  if (!(x & 0x80000000u))
    zeros += 1;
  return zeros;
}

// Leading zeros of a non-zero value in the unsigned sense (0 for 0), as the
// table generator's normalisation uses them.
int AgcNormU32(uint32_t x) {
  if (x == 0)
    return 0;
  return AgcLeadingZeros(x);
}

// Shift left for a positive count, right for a negative one.
int32_t AgcShift(int32_t value, int shift) {
  if (shift >= 0)
    return static_cast<int32_t>(static_cast<uint32_t>(value) << shift);
  return value >> (-shift);
}

// A 32-bit division that answers a zero divisor like the 32/16 primitive.
int32_t AgcDivide32(int32_t numerator, int32_t denominator) {
  if (denominator == 0)
    return 0x7FFFFFFF;
  if (numerator == INT32_MIN && denominator == -1)
    return 0x7FFFFFFF;
  return numerator / denominator;
}

struct AgcLogTableHolder {
  uint16_t entries[kAgcLogTableSize];
  AgcLogTableHolder() {
    for (int k = 0; k < kAgcLogTableSize; ++k) {
      entries[k] = static_cast<uint16_t>(
          lround(256.0 * log2(1.0 + exp(static_cast<double>(k)))));
    }
  }
};

}  // namespace

const uint16_t* AgcLogTable() {
  static const AgcLogTableHolder holder;
  return holder.entries;
}

void agc_vad_init(AgcVadState* state) {
  memset(state->downsample_state, 0, sizeof(state->downsample_state));
  state->hp_state = 0;
  state->counter = 3;
  state->log_ratio = 0;
  state->mean_long_term = 15 << 10;
  state->variance_long_term = 500 << 8;
  state->std_long_term = 0;
  state->mean_short_term = 15 << 10;
  state->variance_short_term = 500 << 8;
  state->std_short_term = 0;
}

int16_t agc_vad_process(AgcVadState* state, const int16_t* in, size_t count) {
  if (in == nullptr || (count != 80 && count != 160))
    return state->log_ratio;
  uint32_t energy = 0;
  int16_t pairs[8];
  int16_t down[4];
  for (int sub = 0; sub < 10; ++sub) {
    if (count == 160) {
      for (int k = 0; k < 8; ++k) {
        pairs[k] = static_cast<int16_t>(
            (static_cast<int32_t>(in[2 * k]) + in[2 * k + 1]) >> 1);
      }
      in += 16;
    } else {
      memcpy(pairs, in, sizeof(pairs));
      in += 8;
    }
    nbr::SplDownsampleBy2(pairs, 8, down, state->downsample_state);
    for (int k = 0; k < 4; ++k) {
      const int32_t out = down[k] + state->hp_state;
      state->hp_state = static_cast<int16_t>(((600 * out) >> 10) - down[k]);
      energy += static_cast<uint32_t>(out * (out / 64));
      energy += static_cast<uint32_t>((out * (out % 64)) / 64);
    }
  }
  const int zeros = AgcLeadingZeros(energy);
  const int16_t db = static_cast<int16_t>((15 - zeros) * 2048);

  if (state->counter < 250)
    state->counter++;

  // Short-term statistics.
  state->mean_short_term =
      static_cast<int16_t>((15 * state->mean_short_term + db) >> 4);
  int32_t tmp = (db * db) >> 12;
  tmp += state->variance_short_term * 15;
  state->variance_short_term = tmp / 16;
  tmp = state->mean_short_term * state->mean_short_term;
  tmp = (state->variance_short_term << 12) - tmp;
  state->std_short_term = static_cast<int16_t>(SplSqrt(tmp));

  // Long-term statistics.
  const int16_t next = static_cast<int16_t>(
      SplSaturate16(static_cast<int32_t>(state->counter) + 1));
  tmp = state->mean_long_term * state->counter + db;
  state->mean_long_term = SplDivide32By16To16(tmp, next);
  tmp = (db * db) >> 12;
  tmp += state->variance_long_term * state->counter;
  state->variance_long_term = SplDivide32By16(tmp, next);
  tmp = state->mean_long_term * state->mean_long_term;
  tmp = (state->variance_long_term << 12) - tmp;
  state->std_long_term = static_cast<int16_t>(SplSqrt(tmp));

  // Log-likelihood ratio, low-passed.
  const int16_t diff = static_cast<int16_t>(db - state->mean_long_term);
  const int32_t ratio = SplDivide32By16(12288 * diff, state->std_long_term);
  int64_t t = (static_cast<int64_t>(ratio) +
               52 * static_cast<int64_t>(state->log_ratio)) >>
              6;
  if (t > 2048)
    t = 2048;
  if (t < -2048)
    t = -2048;
  state->log_ratio = static_cast<int16_t>(t);
  return state->log_ratio;
}

int32_t agc_gain_table(int32_t* gain_table,
                       int16_t compression_gain_db,
                       int16_t target_level_dbfs,
                       uint8_t limiter_enable,
                       int16_t analog_target) {
  const uint16_t* log_table = AgcLogTable();
  // Largest gain the table reaches, dB.
  const int16_t headroom =
      static_cast<int16_t>(analog_target - target_level_dbfs);
  const int16_t above = SplDivide32By16To16(
      (compression_gain_db - analog_target) * (kCompressionRatio - 1) + 1,
      kCompressionRatio);
  int16_t max_gain = static_cast<int16_t>(headroom + above);
  if (max_gain < headroom)
    max_gain = headroom;
  const int16_t diff_gain = SplDivide32By16To16(
      compression_gain_db * (kCompressionRatio - 1) + 1, kCompressionRatio);
  if (diff_gain < 0 || diff_gain >= 128)
    return -1;
  const int16_t limiter_index = static_cast<int16_t>(
      2 + SplDivide32By16To16(analog_target * 8192, 24660));
  const int16_t limiter_level = target_level_dbfs;

  const uint16_t const_max_gain = log_table[diff_gain];  // Q8
  const int32_t den = 20 * const_max_gain;               // Q8

  for (int i = 0; i < kAgcGainTableSize; ++i) {
    // Input level in dB, Q14, for level step i.
    const int32_t step =
        SplDivide32By16((kLog10Of2Q14 * (kCompressionRatio - 1)) * (i - 1) + 1,
                        kCompressionRatio);
    const int32_t in_level = diff_gain * 16384 - step;
    const uint32_t abs_level =
        static_cast<uint32_t>(in_level < 0 ? -in_level : in_level);

    // log2(1 + 2^-in_level) by interpolation of the table.
    uint32_t int_part = abs_level >> 14;
    if (int_part > kAgcLogTableSize - 2)
      int_part = kAgcLogTableSize - 2;
    const uint32_t frac_part = abs_level & 0x3FFF;
    const uint32_t slope = log_table[int_part + 1] - log_table[int_part];
    uint32_t u = slope * frac_part +
                 (static_cast<uint32_t>(log_table[int_part]) << 14);  // Q22
    uint32_t log_approx = u >> 8;                                     // Q14
    if (in_level < 0) {
      const int zeros = AgcNormU32(abs_level);
      int zeros_scale = 0;
      uint32_t w;
      if (zeros < 15) {
        w = (abs_level >> (15 - zeros)) * kLogEOf1Q14;
        if (zeros < 9) {
          zeros_scale = 9 - zeros;
          u >>= zeros_scale;
        } else {
          w >>= zeros - 9;
        }
      } else {
        w = (abs_level * kLogEOf1Q14) >> 6;
      }
      log_approx = 0;
      if (w < u)
        log_approx = (u - w) >> (8 - zeros_scale);
    }
    int32_t num = max_gain * const_max_gain * 64;
    num -= static_cast<int32_t>(log_approx) * diff_gain;  // Q14

    int zeros;
    if (num > (den >> 8) || -num > (den >> 8))
      zeros = SplNormShift32(num);
    else
      zeros = SplNormShift32(den) + 8;
    num = AgcShift(num, zeros);
    int32_t y = AgcDivide32(num, AgcShift(den, zeros - 9));
    y = y >= 0 ? (y + 1) >> 1 : -((1 - y) >> 1);  // Q14

    if (limiter_enable && i < limiter_index) {
      int32_t line = (i - 1) * kLog10Of2Q14;
      line -= limiter_level * 16384;
      y = SplDivide32By16(line + 10, 20);
    }
    int32_t t;
    if (y < 39000 + 1)
      t = (y * kLog10Q14 + 8192) >> 14;
    else
      t = ((y >> 1) * kLog10Q14 + 4096) >> 13;
    t += 16 << 14;  // Q16 result

    // 2^t by a piecewise-linear fraction.
    if (t <= 0) {
      gain_table[i] = 0;
      continue;
    }
    int int_exp = t >> 14;
    int32_t frac = t & 0x3FFF;
    if (frac >> 13) {
      const int32_t a = (2 << 14) - kLinApproxQ14;
      frac = (1 << 14) - ((((1 << 14) - frac) * a) >> 13);
    } else {
      const int32_t a = kLinApproxQ14 - (1 << 14);
      frac = (frac * a) >> 13;
    }
    if (int_exp > 30) {
      gain_table[i] = 0x7FFFFFFF;
      continue;
    }
    gain_table[i] = (1 << int_exp) + AgcShift(frac, int_exp - 14);
  }
  return 0;
}

int32_t agc_digital_init(AgcDigitalState* state, int16_t mode) {
  if (state == nullptr)
    return -1;
  state->capacitor_slow = mode == kAgcModeFixedDigital ? 0 : 134217728;
  state->capacitor_fast = 0;
  state->gain = 65536;
  memset(state->gain_table, 0, sizeof(state->gain_table));
  state->gate_previous = 0;
  state->mode = mode;
  agc_vad_init(&state->vad_near);
  agc_vad_init(&state->vad_far);
  return 0;
}

int32_t agc_digital_add_farend(AgcDigitalState* state,
                               const int16_t* in,
                               size_t count) {
  agc_vad_process(&state->vad_far, in, count);
  return 0;
}

int32_t agc_digital_process(AgcDigitalState* state,
                            const int16_t* const* in,
                            size_t num_bands,
                            int16_t* const* out,
                            uint32_t sample_rate,
                            int16_t low_level_signal) {
  int length;
  int shift;
  if (sample_rate == 8000) {
    length = 8;
    shift = 1;
  } else if (sample_rate == 16000 || sample_rate == 32000 ||
             sample_rate == 48000) {
    length = 16;
    shift = 0;
  } else {
    return -1;
  }
  if (num_bands == 0)
    return -1;
  const int frame = 10 * length;
  for (size_t b = 0; b < num_bands; ++b) {
    if (in[b] != out[b])
      memcpy(out[b], in[b], frame * sizeof(int16_t));
  }

  int16_t log_ratio =
      agc_vad_process(&state->vad_near, out[0], static_cast<size_t>(frame));
  if (state->vad_far.counter > 10) {
    log_ratio =
        static_cast<int16_t>((3 * log_ratio - state->vad_far.log_ratio) >> 2);
  }

  // Decay of the slow follower: stronger the more likely speech is.
  int32_t decay;
  if (log_ratio > 1023)
    decay = -65;
  else if (log_ratio < 0)
    decay = 0;
  else
    decay = (-log_ratio * 65) >> 10;
  if (state->mode != kAgcModeFixedDigital) {
    const int32_t deviation = state->vad_near.std_long_term;
    if (deviation < 4000)
      decay = 0;
    else if (deviation < 8096)
      decay = ((deviation - 4000) * decay) >> 12;
    if (low_level_signal != 0)
      decay = 0;
  }

  int32_t env[10];
  for (int k = 0; k < 10; ++k) {
    int32_t peak = 0;
    for (int n = 0; n < length; ++n) {
      const int32_t s = out[0][k * length + n];
      const int32_t sq = s * s;
      if (sq > peak)
        peak = sq;
    }
    env[k] = peak;
  }

  const int32_t* table = state->gain_table;
  int32_t gains[11];
  gains[0] = state->gain;
  int zeros = 0;
  int32_t frac = 0;
  for (int k = 0; k < 10; ++k) {
    int32_t fast = state->capacitor_fast;
    fast += (fast >> 16) * kDecayFast + (((fast & 0xFFFF) * kDecayFast) >> 16);
    if (env[k] > fast)
      fast = env[k];
    state->capacitor_fast = fast;
    int32_t slow = state->capacitor_slow;
    if (env[k] > slow) {
      const int32_t d = env[k] - slow;
      slow += (d >> 16) * kAttackSlow + (((d & 0xFFFF) * kAttackSlow) >> 16);
    } else {
      slow += (slow >> 16) * decay + (((slow & 0xFFFF) * decay) >> 16);
    }
    state->capacitor_slow = slow;
    const int32_t level = fast > slow ? fast : slow;
    zeros = AgcLeadingZeros(static_cast<uint32_t>(level));
    if (zeros < 1)
      zeros = 1;
    frac = static_cast<int32_t>(
        ((static_cast<uint32_t>(level) << zeros) & 0x7FFFFFFF) >> 19);  // Q12
    const int64_t step =
        (static_cast<int64_t>(table[zeros - 1]) - table[zeros]) * frac;
    gains[k + 1] = table[zeros] + static_cast<int32_t>(step >> 12);
  }

  // Gate: lowers the gain on stationary (noise-like) input.
  const int32_t zg = (zeros << 9) - (frac >> 3);
  const int zeros_fast =
      AgcLeadingZeros(static_cast<uint32_t>(state->capacitor_fast));
  const int32_t frac_fast = static_cast<int32_t>(
      ((static_cast<uint32_t>(state->capacitor_fast) << zeros_fast) &
       0x7FFFFFFF) >>
      22);
  const int32_t zf = (zeros_fast << 9) - frac_fast;
  int32_t gate = 1000 + zf - zg - state->vad_near.std_short_term;
  if (gate < 0) {
    state->gate_previous = 0;
  } else {
    gate = (gate + state->gate_previous * 7) >> 3;
    state->gate_previous = static_cast<int16_t>(gate);
    if (gate > 0) {
      const int32_t adj = gate < 2500 ? (2500 - gate) >> 5 : 0;
      for (int k = 0; k < 10; ++k) {
        const int32_t d = gains[k + 1] - table[0];
        int32_t scaled;
        if (d > 8388608)
          scaled = (d >> 8) * (178 + adj);
        else
          scaled = (d * (178 + adj)) >> 8;
        gains[k + 1] = table[0] + scaled;
      }
    }
  }

  // Limiter: no sample of a millisecond may leave 16 bits after the gain.
  for (int k = 0; k < 10; ++k) {
    int s = 10;
    if (gains[k + 1] > 47452159)
      s = 17 - AgcLeadingZeros(static_cast<uint32_t>(gains[k + 1]));
    const int64_t x = (env[k] >> 12) + 1;
    const int limit_shift = 2 * (11 - s);
    const int64_t limit = limit_shift >= 0
                              ? static_cast<int64_t>(32767) << limit_shift
                              : static_cast<int64_t>(32767) >> -limit_shift;
    while (gains[k + 1] > 0) {
      const int64_t g = (static_cast<int64_t>(gains[k + 1]) >> s) + 1;
      const int64_t g2 = g * g;
      const int64_t product = x * (g2 >> 13) + ((x * (g2 & 8191)) >> 13);
      if (product <= limit)
        break;
      if (gains[k + 1] > 8388607)
        gains[k + 1] = (gains[k + 1] / 256) * 253;
      else
        gains[k + 1] = (gains[k + 1] * 253) / 256;
    }
  }

  // Reductions take effect one millisecond early.
  for (int k = 1; k < 10; ++k) {
    if (gains[k] > gains[k + 1])
      gains[k] = gains[k + 1];
  }
  state->gain = gains[10];

  // Apply, with the gain interpolated across each millisecond.
  int64_t g32 = static_cast<int64_t>(gains[0]) * 16;
  int64_t delta = (static_cast<int64_t>(gains[1]) - gains[0]) * (1 << shift);
  for (int n = 0; n < length; ++n) {
    for (size_t b = 0; b < num_bands; ++b) {
      const int64_t x = out[b][n];
      const int64_t t = (x * ((g32 + 127) >> 7)) >> 16;
      if (t > 4095)
        out[b][n] = 32767;
      else if (t < -4096)
        out[b][n] = -32768;
      else
        out[b][n] = static_cast<int16_t>((x * (g32 >> 4)) >> 16);
    }
    g32 += delta;
  }
  for (int k = 1; k < 10; ++k) {
    g32 = static_cast<int64_t>(gains[k]) * 16;
    delta = (static_cast<int64_t>(gains[k + 1]) - gains[k]) * (1 << shift);
    for (int n = 0; n < length; ++n) {
      const int i = k * length + n;
      for (size_t b = 0; b < num_bands; ++b) {
        int64_t y = (static_cast<int64_t>(out[b][i]) * (g32 >> 4)) >> 16;
        if (y > 32767)
          y = 32767;
        if (y < -32768)
          y = -32768;
        out[b][i] = static_cast<int16_t>(y);
      }
      g32 += delta;
    }
  }
  return 0;
}

}  // namespace nimbra
