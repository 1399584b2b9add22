#include "voice/agc/agc_core.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "voice/signal/spl_arithmetic.h"
#include "voice/signal/spl_resample.h"
#include "voice/signal/spl_vector_primitives.h"

namespace nimbra {

namespace {

using nbr::SplDivide32By16;
using nbr::SplDivide32By16To16;
using nbr::SplSaturate16;

constexpr int32_t kMuteGuardTimeMs = 8000;

const int16_t kOuterOffset[8] = {25395, 23911, 22206, 20737,
                                 19612, 18805, 17951, 17367};
const int16_t kOuterSlope[8] = {21793, 12517, 7189, 4129, 2372, 1362, 472, 78};
const int16_t kInnerOffset[8] = {18432, 18379, 18290, 18177,
                                 18052, 17920, 17670, 17286};
const int16_t kInnerSlope[8] = {2063, 1731, 1452, 1218, 1021, 857, 597, 337};

struct AgcCoreTables {
  uint16_t analog[kAgcAnalogGainTableSize];
  uint16_t virtual_gain[128];
  uint16_t virtual_suppression[128];
  AgcCoreTables() {
    for (int k = 0; k < kAgcAnalogGainTableSize; ++k)
      analog[k] = static_cast<uint16_t>(lround(4096.0 * pow(10.0, k / 62.0)));
    for (int k = 0; k < 128; ++k) {
      virtual_gain[k] = static_cast<uint16_t>(
          lround(1024.0 * pow(10.0, 1.5 * (k + 1) / 128.0)));
      virtual_suppression[k] =
          static_cast<uint16_t>(lround(1024.0 * pow(10.0, -k / 127.0)));
    }
  }
};

const AgcCoreTables& CoreTables() {
  static const AgcCoreTables tables;
  return tables;
}

bool FrameShapeOk(const AgcState* state, size_t samples) {
  if (state == nullptr)
    return false;
  if (state->sample_rate == 8000)
    return samples == 80;
  if (state->sample_rate == 16000 || state->sample_rate == 32000 ||
      state->sample_rate == 48000)
    return samples == 160;
  return false;
}

bool BandsOk(const void* const* bands, size_t num_bands) {
  if (bands == nullptr || num_bands == 0)
    return false;
  for (size_t b = 0; b < num_bands; ++b) {
    if (bands[b] == nullptr)
      return false;
  }
  return true;
}

// min_level + ((value - min_level) * factor >> shift), in 64 bits.
int32_t ScaleAbove(int32_t min_level,
                   int32_t value,
                   int32_t factor,
                   int shift) {
  const int64_t d = static_cast<int64_t>(value) - min_level;
  return static_cast<int32_t>(min_level + ((d * factor) >> shift));
}

int32_t RaiseLevel(const AgcState* s) {
  return s->min_level +
         static_cast<int32_t>(
             ((static_cast<int64_t>(s->max_level) - s->min_level) * 51) >> 9);
}

// Weight of a level raise (Q14) for the current level.
int32_t RaiseWeight(const AgcState* s,
                    const int16_t* offsets,
                    const int16_t* slopes) {
  const int32_t den = s->max_init - s->min_level;
  int16_t v;
  int curve;
  if (den == 0) {
    v = 16384;
    curve = 7;
  } else {
    v = static_cast<int16_t>(
        ((static_cast<int64_t>(s->mic_vol) - s->min_level) * 16384) / den);
    curve = AgcRaiseCurveIndex(v);
  }
  return offsets[curve] - ((v * slopes[curve]) >> 13);
}

void LowerAfterTooHigh(AgcState* s, int32_t last, int32_t factor) {
  int32_t reduced = static_cast<int32_t>(
      (15 * static_cast<int64_t>(s->max_level) + s->mic_vol) / 16);
  s->max_level = reduced > s->max_analog ? reduced : s->max_analog;
  s->zero_ctrl_max = s->mic_vol;
  s->mic_vol = ScaleAbove(s->min_level, s->mic_vol, factor, 15);
  if (s->mic_vol > last - 1)
    s->mic_vol = last - 1;
}

void RaiseAfterTooLow(AgcState* s, int32_t last, int32_t weight, int32_t step) {
  s->mic_vol = ScaleAbove(s->min_level, s->mic_vol, weight, 14);
  if (s->mic_vol < last + step)
    s->mic_vol = last + step;
}

int ProcessAnalog(AgcState* s,
                  int32_t level_in,
                  int32_t* level_out,
                  int16_t vad_log_ratio,
                  int16_t echo,
                  uint8_t* saturation_warning) {
  int32_t v = level_in;
  if (v > s->max_analog || v < s->min_level)
    return -1;

  if (s->first_call == 0) {
    s->first_call = 1;
    const int32_t raise = RaiseLevel(s);
    if (s->mode == kAgcModeAdaptiveAnalog && v < raise)
      v = raise;
    s->mic_vol = v;
  }
  // The level is at the analog maximum and digital gain is in use.
  if (v == s->max_analog && s->mic_vol > s->max_analog)
    v = s->mic_vol;
  if (v != s->mic_vol) {
    if (v < s->min_output) {
      s->mic_vol = RaiseLevel(s);
    } else if (level_in != s->last_in_mic_level) {
      // The user moved the level.
      s->mic_vol = v;
    }
  }
  if (s->mic_vol > s->max_level)
    s->max_level = s->mic_vol;
  s->last_in_mic_level = level_in;
  const int32_t last = s->mic_vol;

  // Saturation: many loud milliseconds in a row.
  bool saturated = false;
  int32_t env_sum = s->env_sum;
  for (int i = 0; i < 10; ++i) {
    const int32_t t = s->envelope[0][i] >> 20;
    if (t > 875)
      env_sum += t;
  }
  if (env_sum > 25000) {
    saturated = true;
    env_sum = 0;
  }
  s->env_sum = static_cast<int16_t>((env_sum * 4055) >> 12);
  if (saturated) {
    s->frame_energy_lp = (s->frame_energy_lp / 8) * 7;
    s->zero_ctrl_max = s->mic_vol;
    s->mic_vol = ScaleAbove(s->min_level, s->mic_vol, 29591, 15);
    if (s->mic_vol > last - 2)
      s->mic_vol = last - 2;
    if (s->mic_vol < s->min_output)
      *saturation_warning = 1;
    s->ms_too_high = -100;
    s->ms_in_range = 0;
    s->active_speech_ms = 0;
    s->block_energy_lp_max = 0;
    s->outer_change_ms = 340;
    s->inner_change_ms = 520;
    s->mute_guard_ms = 0;
    s->upper_limit = s->start_upper_limit;
    s->lower_limit = s->start_lower_limit;
  }

  // Zero input for more than half a second raises a low level a little.
  int64_t envelope_sum = 0;
  for (int i = 0; i < 10; ++i)
    envelope_sum += s->envelope[0][i];
  if (envelope_sum < 500)
    s->ms_zero = static_cast<int16_t>(s->ms_zero + 10);
  else
    s->ms_zero = 0;
  if (s->mute_guard_ms > 0)
    s->mute_guard_ms = static_cast<int16_t>(s->mute_guard_ms - 10);
  if (s->ms_zero > 500) {
    s->ms_zero = 0;
    const int32_t middle = (s->max_analog + s->min_level + 1) / 2;
    if (s->mic_vol < middle) {
      const int32_t raised =
          static_cast<int32_t>((static_cast<int64_t>(s->mic_vol) * 1126) >> 10);
      s->mic_vol = raised > s->zero_ctrl_max ? s->zero_ctrl_max : raised;
      s->active_speech_ms = 0;
      s->block_energy_lp_max = 0;
      s->mute_guard_ms = kMuteGuardTimeMs;
    }
  }

  // Speech threshold from the speaker's level variation.
  const int32_t deviation = s->vad_mic.std_long_term;
  if (deviation < 2500) {
    s->vad_threshold = 1500;
  } else {
    const int32_t t = deviation < 4500 ? 400 + (4500 - deviation) / 2 : 400;
    s->vad_threshold = static_cast<int16_t>((31 * s->vad_threshold + t) >> 5);
  }

  for (int b = 0; b < 5; ++b) {
    const int32_t e = s->block_energy[0][b];
    s->frame_energy += (e - s->energy_ring[s->ring_pos]) >> 3;
    s->energy_ring[s->ring_pos] = e;
    s->ring_pos = static_cast<int16_t>((s->ring_pos + 1) % 10);
    s->block_energy_lp += (e - s->block_energy_lp) >> 6;
    if (vad_log_ratio <= s->vad_threshold)
      continue;

    if (s->active_speech_ms < 250) {
      s->active_speech_ms = static_cast<int16_t>(s->active_speech_ms + 2);
      if (s->block_energy_lp > s->block_energy_lp_max)
        s->block_energy_lp_max = s->block_energy_lp;
    } else if (s->active_speech_ms == 250) {
      s->active_speech_ms = 252;
      s->frame_energy_lp = (s->block_energy_lp_max >> 3) * 10;
    }
    s->frame_energy_lp += (s->frame_energy - s->frame_energy_lp) >> 10;

    if (s->frame_energy_lp > s->upper_secondary_limit) {
      s->ms_too_high = static_cast<int16_t>(s->ms_too_high + 2);
      s->ms_too_low = 0;
      s->ms_in_range = 0;
      if (s->ms_too_high > s->outer_change_ms) {
        s->ms_too_high = 0;
        s->frame_energy_lp = (s->frame_energy_lp >> 6) * 53;
        LowerAfterTooHigh(s, last, 31130);
        s->active_speech_ms = 0;
        s->block_energy_lp_max = 0;
      }
    } else if (s->frame_energy_lp > s->upper_limit) {
      s->ms_too_high = static_cast<int16_t>(s->ms_too_high + 2);
      s->ms_too_low = 0;
      s->ms_in_range = 0;
      if (s->ms_too_high > s->inner_change_ms) {
        s->ms_too_high = 0;
        s->frame_energy_lp = (s->frame_energy_lp / 64) * 53;
        LowerAfterTooHigh(s, last, 31621);
      }
    } else if (s->frame_energy_lp < s->lower_secondary_limit) {
      s->ms_too_high = 0;
      s->ms_in_range = 0;
      s->ms_too_low = static_cast<int16_t>(s->ms_too_low + 2);
      if (s->ms_too_low > s->outer_change_ms) {
        s->ms_too_low = 0;
        const int32_t weight = RaiseWeight(s, kOuterOffset, kOuterSlope);
        s->frame_energy_lp = (s->frame_energy_lp / 64) * 67;
        RaiseAfterTooLow(s, last, weight, 2);
      }
    } else if (s->frame_energy_lp < s->lower_limit) {
      s->ms_too_high = 0;
      s->ms_in_range = 0;
      s->ms_too_low = static_cast<int16_t>(s->ms_too_low + 2);
      if (s->ms_too_low > s->inner_change_ms) {
        s->ms_too_low = 0;
        const int32_t weight = RaiseWeight(s, kInnerOffset, kInnerSlope);
        s->frame_energy_lp = (s->frame_energy_lp / 64) * 67;
        RaiseAfterTooLow(s, last, weight, 1);
      }
    } else {
      if (s->ms_in_range > 4000) {
        s->outer_change_ms = 500;
        s->inner_change_ms = 1000;
        s->upper_limit = s->upper_primary_limit;
        s->lower_limit = s->lower_primary_limit;
      } else {
        s->ms_in_range = static_cast<int16_t>(s->ms_in_range + 2);
      }
      s->ms_too_low = 0;
      s->ms_too_high = 0;
    }
  }

  // No raises while the far end talks or just after a mute.
  if (echo == 1 ||
      (s->mute_guard_ms > 0 && s->mute_guard_ms < kMuteGuardTimeMs)) {
    if (s->mic_vol > last)
      s->mic_vol = last;
  }
  if (s->mic_vol > s->max_level)
    s->mic_vol = s->max_level;
  else if (s->mic_vol < s->min_output)
    s->mic_vol = s->min_output;
  *level_out = s->mic_vol < s->max_analog ? s->mic_vol : s->max_analog;
  return 0;
}

}  // namespace

const uint16_t* AgcAnalogGainTable() {
  return CoreTables().analog;
}
const uint16_t* AgcVirtualMicGainTable() {
  return CoreTables().virtual_gain;
}
const uint16_t* AgcVirtualMicSuppressionTable() {
  return CoreTables().virtual_suppression;
}

int AgcRaiseCurveIndex(int16_t v) {
  if (v <= 1311)
    return 0;
  if (v <= 2621)
    return 1;
  if (v <= 3932)
    return 2;
  if (v <= 5243)
    return 3;
  if (v <= 6554)
    return 4;
  if (v <= 7864)
    return 5;
  if (v <= 12124)
    return 6;
  return 7;
}

AgcState* agc_create() {
  CoreTables();
  AgcLogTable();
  AgcState* state = static_cast<AgcState*>(calloc(1, sizeof(AgcState)));
  return state;
}

void agc_free(AgcState* state) {
  free(state);
}

int agc_init(AgcState* s,
             int32_t min_level,
             int32_t max_level,
             int16_t mode,
             uint32_t sample_rate) {
  if (s == nullptr)
    return -1;
  if (agc_digital_init(&s->digital, mode) != 0) {
    s->last_error = kAgcUninitializedError;
    return -1;
  }
  s->env_sum = 0;
  if (mode < kAgcModeUnchanged || mode > kAgcModeFixedDigital)
    return -1;
  s->mode = mode;
  s->sample_rate = sample_rate;
  agc_vad_init(&s->vad_mic);
  s->scale = 0;

  if (mode == kAgcModeAdaptiveDigital) {
    min_level = 0;
    max_level = 255;
  }
  s->min_level = min_level;
  s->max_analog = max_level;
  s->max_level = static_cast<int32_t>(
      max_level + (static_cast<int64_t>(max_level) - min_level) / 4);
  s->max_init = s->max_level;
  s->zero_ctrl_max = max_level;
  s->last_in_mic_level = 0;

  s->mic_vol = mode == kAgcModeAdaptiveDigital ? 127 : max_level;
  s->mic_ref = s->mic_vol;
  s->mic_gain_index = 127;
  s->min_output =
      min_level +
      static_cast<int32_t>(
          ((static_cast<int64_t>(s->max_level) - min_level) * 10) >> 8);

  s->analog_gain_index = 0;
  s->ms_too_low = 0;
  s->ms_too_high = 0;
  s->ms_in_range = 0;
  s->first_call = 0;
  s->ms_zero = 0;
  s->outer_change_ms = 340;
  s->inner_change_ms = 520;
  s->active_speech_ms = 0;
  s->mute_guard_ms = 0;
  s->block_energy_lp_max = 0;
  s->vad_threshold = 400;

  for (int i = 0; i < 10; ++i)
    s->energy_ring[i] = 1000;
  s->frame_energy = 1250;
  s->ring_pos = 0;
  s->block_energy_lp = 16284;
  memset(s->block_energy, 0, sizeof(s->block_energy));
  memset(s->envelope, 0, sizeof(s->envelope));
  s->in_queue = 0;
  memset(s->downsample_state, 0, sizeof(s->downsample_state));

  s->init_flag = kAgcInitFlag;
  s->default_config.target_level_dbfs = 3;
  s->default_config.compression_gain_db = 9;
  s->default_config.limiter_enable = 1;
  if (agc_set_config(s, s->default_config) != 0) {
    s->last_error = kAgcUnspecifiedError;
    return -1;
  }
  s->frame_energy_lp = s->target_energy;
  s->low_level_signal = 0;

  if (max_level <= min_level ||
      (static_cast<uint32_t>(max_level) & 0xFC000000u) != 0)
    return -1;
  return 0;
}

int agc_set_config(AgcState* s, AgcConfig config) {
  if (s == nullptr)
    return -1;
  if (s->init_flag != kAgcInitFlag) {
    s->last_error = kAgcUninitializedError;
    return -1;
  }
  if (config.limiter_enable != 0 && config.limiter_enable != 1) {
    s->last_error = kAgcBadParameterError;
    return -1;
  }
  s->limiter_enable = config.limiter_enable;
  s->compression_gain_db = config.compression_gain_db;
  if (config.target_level_dbfs < 0 || config.target_level_dbfs > 31) {
    s->last_error = kAgcBadParameterError;
    return -1;
  }
  s->target_level_dbfs = config.target_level_dbfs;
  if (s->mode == kAgcModeFixedDigital) {
    s->compression_gain_db =
        static_cast<int16_t>(s->compression_gain_db + config.target_level_dbfs);
  }

  // Thresholds of the analog adaptation.
  int16_t target = static_cast<int16_t>(
      4 + SplDivide32By16To16(5 * s->compression_gain_db + 5, 11));
  if (target < 4)
    target = 4;
  s->analog_target =
      s->mode == kAgcModeFixedDigital ? s->compression_gain_db : target;
  s->target_index = 20;
  s->target_energy = 13420950;
  s->start_upper_limit = 16895980;
  s->start_lower_limit = 10660640;
  s->upper_primary_limit = 21270780;
  s->lower_primary_limit = 8468050;
  s->upper_secondary_limit = 42440780;
  s->lower_secondary_limit = 4244080;
  s->upper_limit = s->start_upper_limit;
  s->lower_limit = s->start_lower_limit;

  if (agc_gain_table(s->digital.gain_table, s->compression_gain_db,
                     s->target_level_dbfs, s->limiter_enable,
                     s->analog_target) != 0)
    return -1;
  s->used_config = config;
  return 0;
}

int agc_get_config(AgcState* s, AgcConfig* config) {
  if (s == nullptr)
    return -1;
  if (config == nullptr) {
    s->last_error = kAgcNullPointerError;
    return -1;
  }
  if (s->init_flag != kAgcInitFlag) {
    s->last_error = kAgcUninitializedError;
    return -1;
  }
  *config = s->used_config;
  return 0;
}

int agc_add_mic(AgcState* s,
                int16_t* const* bands,
                size_t num_bands,
                size_t samples) {
  if (!FrameShapeOk(s, samples) ||
      !BandsOk(reinterpret_cast<const void* const*>(bands), num_bands))
    return -1;
  const int length = s->sample_rate == 8000 ? 8 : 16;

  // Slowly varying digital gain above the analog range.
  if (s->mic_vol > s->max_analog) {
    const int16_t above = static_cast<int16_t>(s->mic_vol - s->max_analog);
    const int16_t range = static_cast<int16_t>(s->max_level - s->max_analog);
    int32_t target = SplDivide32By16(31 * above, range);
    if (target > kAgcAnalogGainTableSize - 1)
      target = kAgcAnalogGainTableSize - 1;
    if (target < 0)
      target = 0;
    if (s->analog_gain_index < target)
      s->analog_gain_index++;
    else if (s->analog_gain_index > target)
      s->analog_gain_index--;
    const int32_t gain = AgcAnalogGainTable()[s->analog_gain_index];
    for (size_t b = 0; b < num_bands; ++b) {
      for (size_t n = 0; n < samples; ++n)
        bands[b][n] = SplSaturate16((bands[b][n] * gain) >> 12);
    }
  } else {
    s->analog_gain_index = 0;
  }

  const int row = s->in_queue > 0 ? 1 : 0;
  const int16_t* low = bands[0];
  for (int i = 0; i < 10; ++i) {
    int32_t peak = 0;
    for (int n = 0; n < length; ++n) {
      const int32_t x = low[i * length + n];
      if (x * x > peak)
        peak = x * x;
    }
    s->envelope[row][i] = peak;
  }
  for (int i = 0; i < 5; ++i) {
    int16_t block[16];
    if (s->sample_rate == 16000)
      nbr::SplDownsampleBy2(low + 32 * i, 32, block, s->downsample_state);
    else
      memcpy(block, low + 16 * i, sizeof(block));
    s->block_energy[row][i] = nbr::SplDotProductScaled(block, block, 16, 4);
  }
  s->in_queue = s->in_queue > 0 ? 2 : 1;
  agc_vad_process(&s->vad_mic, low, samples);
  return 0;
}

int agc_virtual_mic(AgcState* s,
                    int16_t* const* bands,
                    size_t num_bands,
                    size_t samples,
                    int32_t level_in,
                    int32_t* level_out) {
  if (!FrameShapeOk(s, samples) ||
      !BandsOk(reinterpret_cast<const void* const*>(bands), num_bands) ||
      level_out == nullptr)
    return -1;
  const uint16_t* gain_table = AgcVirtualMicGainTable();
  const uint16_t* suppression = AgcVirtualMicSuppressionTable();

  // Frames the digital AGC must not adapt to: quiet, or tonal/noisy.
  int16_t* low = bands[0];
  const int32_t limit = s->sample_rate == 8000 ? 5500 : 11000;
  int32_t energy = low[0] * low[0];
  int crossings = 0;
  for (size_t n = 1; n < samples; ++n) {
    if (energy < limit)
      energy += low[n] * low[n];
    if ((low[n - 1] < 0) != (low[n] < 0))
      crossings++;
  }
  if (energy < 500 || crossings <= 5)
    s->low_level_signal = 1;
  else if (crossings <= 15)
    s->low_level_signal = 0;
  else if (energy <= limit || crossings >= 20)
    s->low_level_signal = 1;
  else
    s->low_level_signal = 0;

  int32_t g = s->mic_vol < s->max_analog ? s->mic_vol : s->max_analog;
  if (level_in != s->mic_ref) {
    s->mic_ref = level_in;
    s->mic_vol = 127;
    *level_out = 127;
    s->mic_gain_index = 127;
    g = 127;
  }
  if (g > 255)
    g = 255;
  if (g < 0)
    g = 0;
  int32_t gain = g > 127 ? gain_table[g - 128] : suppression[127 - g];
  for (size_t n = 0; n < samples; ++n) {
    int32_t y = (low[n] * gain) >> 10;
    if (y > 32767 || y < -32768) {
      y = y > 0 ? 32767 : -32768;
      // Lower the virtual level one step per clipped sample (never below
      // the table's end).
      if (g > 0)
        g--;
      gain = g >= 127 ? gain_table[g - 127] : suppression[127 - g];
    }
    low[n] = static_cast<int16_t>(y);
    for (size_t b = 1; b < num_bands; ++b)
      bands[b][n] = SplSaturate16((bands[b][n] * gain) >> 10);
  }
  s->mic_gain_index = g;
  *level_out = g;
  return agc_add_mic(s, bands, num_bands, samples) == 0 ? 0 : -1;
}

int agc_add_farend(AgcState* s, const int16_t* samples, size_t count) {
  if (!FrameShapeOk(s, count) || samples == nullptr)
    return -1;
  return agc_digital_add_farend(&s->digital, samples, count);
}

int agc_process(AgcState* s,
                const int16_t* const* in,
                size_t num_bands,
                size_t samples,
                int16_t* const* out,
                int32_t level_in,
                int32_t* level_out,
                int16_t echo,
                uint8_t* saturation_warning) {
  if (!FrameShapeOk(s, samples) ||
      !BandsOk(reinterpret_cast<const void* const*>(in), num_bands) ||
      !BandsOk(reinterpret_cast<const void* const*>(out), num_bands) ||
      level_out == nullptr || saturation_warning == nullptr)
    return -1;
  *saturation_warning = 0;
  *level_out = level_in;
  if (agc_digital_process(&s->digital, in, num_bands, out, s->sample_rate,
                          s->low_level_signal) != 0)
    return -1;
  if (s->mode < kAgcModeFixedDigital &&
      (s->low_level_signal == 0 || s->mode != kAgcModeAdaptiveDigital)) {
    if (ProcessAnalog(s, level_in, level_out, s->vad_mic.log_ratio, echo,
                      saturation_warning) != 0)
      return -1;
  }
  if (s->in_queue > 1) {
    memcpy(s->envelope[0], s->envelope[1], sizeof(s->envelope[0]));
    memcpy(s->block_energy[0], s->block_energy[1], sizeof(s->block_energy[0]));
  }
  if (s->in_queue > 0)
    s->in_queue--;
  return 0;
}

}  // namespace nimbra
