/*
 * Digital half of the fixed-point AGC core: the 32-entry gain table, the
 * per-millisecond compressor and limiter that applies it to every band of a
 * 10 ms frame, and the small voice-activity detector run on the microphone,
 * the processed and the render signal.
 *
 * All arithmetic is 16/32-bit fixed point (Qn: n fractional bits). Products
 * that could leave 32 bits for extreme gains are formed in 64 bits; results
 * are unchanged wherever 32 bits suffice. Divisions go through the voice
 * library's fixed-point divisions, which answer a zero divisor with the
 * largest value instead of faulting.
 */
#ifndef VOICE_AGC_AGC_DIGITAL_H_
#define VOICE_AGC_AGC_DIGITAL_H_

#include <stddef.h>
#include <stdint.h>

namespace nimbra {

struct AgcVadState {
  int32_t downsample_state[8];
  int16_t hp_state;
  int16_t counter;
  int16_t log_ratio;  // Q10, -2048..2048
  int16_t mean_long_term;
  int32_t variance_long_term;
  int16_t std_long_term;  // Q10
  int16_t mean_short_term;
  int32_t variance_short_term;
  int16_t std_short_term;
};

constexpr int kAgcGainTableSize = 32;
constexpr int16_t kAgcModeFixedDigital = 3;

struct AgcDigitalState {
  int32_t capacitor_slow;
  int32_t capacitor_fast;
  int32_t gain;                           // Q16
  int32_t gain_table[kAgcGainTableSize];  // Q16
  int16_t gate_previous;
  int16_t mode;
  AgcVadState vad_near;
  AgcVadState vad_far;
};

// Entry k of the generating function round(256 * log2(1 + e^k)), Q8, for
// k = 0..kAgcLogTableSize - 1 (the table proper holds entries 0..127; the
// few beyond serve the interpolation at the loud end of the largest
// compression gains).
constexpr int kAgcLogTableSize = 132;
const uint16_t* AgcLogTable();

void agc_vad_init(AgcVadState* state);
// `count` is 80 or 160 samples (10 ms at 8 or 16 kHz); returns the new
// log ratio. Other counts leave the state alone and return its log ratio.
int16_t agc_vad_process(AgcVadState* state, const int16_t* in, size_t count);

// 0, or -1 for a compression gain whose table index leaves 0..127.
int32_t agc_gain_table(int32_t* gain_table,
                       int16_t compression_gain_db,
                       int16_t target_level_dbfs,
                       uint8_t limiter_enable,
                       int16_t analog_target);

int32_t agc_digital_init(AgcDigitalState* state, int16_t mode);
int32_t agc_digital_add_farend(AgcDigitalState* state,
                               const int16_t* in,
                               size_t count);
// 10 ms per band from `in` to `out` (may be the same arrays); 0, or -1 for
// a rate other than 8, 16, 32 or 48 kHz.
int32_t agc_digital_process(AgcDigitalState* state,
                            const int16_t* const* in,
                            size_t num_bands,
                            int16_t* const* out,
                            uint32_t sample_rate,
                            int16_t low_level_signal);

}  // namespace nimbra

#endif  // VOICE_AGC_AGC_DIGITAL_H_
