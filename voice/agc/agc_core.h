/*
 * Fixed-point AGC core: per-channel state, configuration, microphone
 * analysis (real or virtual microphone) and the analog level adaptation
 * that recommends a new microphone level every 10 ms frame. The digital
 * compressor of agc_digital.h runs inside agc_process.
 *
 * Frames are arrays of band pointers (band 0 = 0-8 kHz, or the whole 8 kHz
 * signal) of 80 samples per band at 8000 Hz and 160 at 16, 32 and 48 kHz.
 * Every function returns 0 on success and -1 on failure; a null state or a
 * frame of the wrong shape fails without touching the state.
 */
#ifndef VOICE_AGC_AGC_CORE_H_
#define VOICE_AGC_AGC_CORE_H_

#include <stddef.h>
#include <stdint.h>

#include "voice/agc/agc_digital.h"

namespace nimbra {

enum AgcCoreMode : int16_t {
  kAgcModeUnchanged = 0,
  kAgcModeAdaptiveAnalog = 1,
  kAgcModeAdaptiveDigital = 2,
  // kAgcModeFixedDigital = 3 (agc_digital.h)
};

enum AgcCoreError : int16_t {
  kAgcUnspecifiedError = 18000,
  kAgcUninitializedError = 18002,
  kAgcNullPointerError = 18003,
  kAgcBadParameterError = 18004,
};

constexpr int16_t kAgcInitFlag = 42;

struct AgcConfig {
  int16_t target_level_dbfs;    // 0..31 dB below full scale
  int16_t compression_gain_db;  // gain table range
  uint8_t limiter_enable;       // 0 or 1
};

struct AgcState {
  uint32_t sample_rate;
  int16_t compression_gain_db;
  int16_t target_level_dbfs;
  int16_t mode;
  uint8_t limiter_enable;
  AgcConfig default_config;
  AgcConfig used_config;
  int16_t init_flag;
  int16_t last_error;

  int32_t target_energy;
  int32_t start_upper_limit;
  int32_t start_lower_limit;
  int32_t upper_primary_limit;
  int32_t lower_primary_limit;
  int32_t upper_secondary_limit;
  int32_t lower_secondary_limit;
  uint16_t target_index;
  int16_t analog_target;

  int32_t downsample_state[8];
  int32_t upper_limit;
  int32_t lower_limit;
  int32_t frame_energy;
  int32_t block_energy_lp;
  int32_t frame_energy_lp;
  int32_t block_energy_lp_max;
  int32_t energy_ring[10];
  int32_t block_energy[2][5];
  int32_t envelope[2][10];
  int16_t ring_pos;
  int16_t env_sum;
  int16_t vad_threshold;
  int16_t ms_too_low;
  int16_t ms_too_high;
  int16_t ms_in_range;
  int16_t first_call;
  int16_t ms_zero;
  int16_t outer_change_ms;
  int16_t inner_change_ms;
  int16_t active_speech_ms;
  int16_t mute_guard_ms;
  int16_t in_queue;

  int32_t mic_ref;
  uint16_t analog_gain_index;
  int32_t mic_gain_index;
  int32_t mic_vol;
  int32_t max_level;
  int32_t max_analog;
  int32_t max_init;
  int32_t min_level;
  int32_t min_output;
  int32_t zero_ctrl_max;
  int32_t last_in_mic_level;
  int16_t scale;

  AgcVadState vad_mic;
  AgcDigitalState digital;
  int16_t low_level_signal;
};

// Q12 gains of the slowly varying digital gain above the analog range.
constexpr int kAgcAnalogGainTableSize = 32;
// round(4096 * 10^(k / 62)): 0 to 10 dB.
const uint16_t* AgcAnalogGainTable();
// Q10 gains and attenuations of the virtual microphone, 128 entries each:
// round(1024 * 10^(1.5 (k + 1) / 128)) and round(1024 * 10^(-k / 127)).
const uint16_t* AgcVirtualMicGainTable();
const uint16_t* AgcVirtualMicSuppressionTable();

// Index 0..7 of the raise curve for a level normalised to Q14.
int AgcRaiseCurveIndex(int16_t normalized_level);

AgcState* agc_create();
void agc_free(AgcState* state);
int agc_init(AgcState* state,
             int32_t min_level,
             int32_t max_level,
             int16_t mode,
             uint32_t sample_rate);
int agc_set_config(AgcState* state, AgcConfig config);
int agc_get_config(AgcState* state, AgcConfig* config);
int agc_add_mic(AgcState* state,
                int16_t* const* bands,
                size_t num_bands,
                size_t samples);
int agc_virtual_mic(AgcState* state,
                    int16_t* const* bands,
                    size_t num_bands,
                    size_t samples,
                    int32_t level_in,
                    int32_t* level_out);
int agc_add_farend(AgcState* state, const int16_t* samples, size_t count);
int agc_process(AgcState* state,
                const int16_t* const* in,
                size_t num_bands,
                size_t samples,
                int16_t* const* out,
                int32_t level_in,
                int32_t* level_out,
                int16_t echo,
                uint8_t* saturation_warning);

}  // namespace nimbra

#endif  // VOICE_AGC_AGC_CORE_H_
