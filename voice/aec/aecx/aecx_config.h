/*
 * AecxConfig: the plain configuration record of the AEC3 canceller.
 *
 * The voice pre-processor default-constructs one, applies its AEC settings
 * with ApplyAecxOverrides() and hands it to the processor. The processor and
 * every component it creates keep their own copy, taken at construction; a
 * new configuration means a new processor. The record holds only plain
 * fields (no pointers, no strings), so copies are member-wise and
 * independent.
 *
 * Fields documented as "carried" are kept in every copy with their defaults;
 * the components that hold a copy decide on any further use.
 */
#ifndef VOICE_AEC_AECX_AECX_CONFIG_H_
#define VOICE_AEC_AECX_AECX_CONFIG_H_

#include <stdint.h>

namespace nbr {

struct AecxConfig {
  // Delay estimation and render delay buffer sizing.
  struct Delay {
    Delay() = default;
    Delay(const Delay&) = default;
    Delay& operator=(const Delay&) = default;

    // Initial delay of the render delay buffer; its constructing reset
    // clears it again.
    int64_t default_delay_blocks = 5;
    // Decimation of the render delay buffer's history; 4 or 8.
    int64_t down_sampling_factor = 8;
    // Sizes the decimated history: (160 / factor) * (7 * count + 11).
    int64_t matched_filter_count = 7;
    int64_t delay_group_value_4 = 32;  // carried
    int64_t delay_group_value_5 = 1;   // carried
    // Length of the capture delay line in samples; 0 = no delay.
    int64_t capture_delay_samples = 0;
    float delay_group_ratio_1 = 0.7f;  // carried
    float delay_group_ratio_2 = 0.2f;  // carried
    int32_t delay_group_count_1 = 5;   // carried
    int32_t delay_group_count_2 = 20;  // carried
  };

  // Echo path model, estimators and canceller state.
  struct EchoPath {
    EchoPath() = default;
    EchoPath(const EchoPath&) = default;
    EchoPath& operator=(const EchoPath&) = default;

    // 2: bit spectra from bin 11 in steps of 3; otherwise from bin 32 in
    // steps of 4.
    int32_t delay_estimator_variant = 1;
    // Candidate lags of the echo delay estimators, at most 80.
    int32_t delay_lag_count = 80;
    // 3: the alternative echo path replaces the subtractor.
    int32_t echo_remover_mode = 2;
    // Partitions of the NLMS filter.
    int32_t filter_length_a = 4;
    // Partitions of the stage-wise filter.
    int32_t filter_length_b = 3;
    int64_t echo_path_count_1 = 250;
    // Length of the canceller's initial phase.
    float initial_seconds = 2.5f;
    // The initial phase lasts 500 blocks instead.
    bool conservative_start = false;
    float erle_min = 1.0f;
    float erle_max_low = 4.0f;
    float erle_max_high = 1.5f;
    bool erle_onset_detection = true;
    int64_t echo_path_count_2 = 1;  // carried
    float echo_path_gain_1 = 1.0f;
    float echo_path_gain_2 = 0.83f;  // carried
    // Adds a reverberation tail to the echo power fed to the ERLE tracker.
    bool echo_audibility_flag = true;
    bool echo_path_flag_2 = true;  // carried
    // The canceller state never enters transparent mode.
    bool bounded_erl = false;
    // Render activity threshold (amplitude).
    float active_render_limit = 100.0f;
    float render_limit_2 = 150.0f;  // carried
    float render_limit_3 = 20.0f;   // carried
    bool echo_path_flag_3 = false;  // carried
    bool echo_path_flag_4 = false;  // carried
  };

  // Render noise floor of the residual echo estimator.
  struct NoiseFloor {
    NoiseFloor() = default;
    NoiseFloor(const NoiseFloor&) = default;
    NoiseFloor& operator=(const NoiseFloor&) = default;

    int32_t noise_floor_hold = 50;
    float min_noise_floor_power = 1638400.0f;
    float stationary_gate_slope = 10.0f;
    float noise_floor_value_4 = 27509.42f;  // carried
    float noise_floor_value_5 = 0.3f;       // carried
    int64_t noise_floor_window_1 = 1;       // carried
    int64_t noise_floor_window_2 = 1;       // carried
    int64_t noise_floor_window_3 = 10;      // carried
    int64_t noise_floor_window_4 = 10;      // carried
    float noise_floor_gain_1 = 1.0f;        // carried
    float noise_floor_gain_2 = 0.001f;      // carried
  };

  // Echo suppressor gain and its dominant near-end detector.
  struct Suppressor {
    Suppressor() = default;
    Suppressor(const Suppressor&) = default;
    Suppressor& operator=(const Suppressor&) = default;

    int64_t suppressor_count_1 = 4;
    float suppressor_ratio_1 = 0.25f;
    float suppressor_ratio_2 = 0.8f;
    float suppressor_level = 30.0f;
    int32_t suppressor_hold = 20;
    int32_t suppressor_trigger = 3;
    bool suppressor_flag_1 = true;
    float suppressor_gain_1 = 1.0f;
    float suppressor_gain_2 = 0.1f;
    float suppressor_floor = 0.00001f;  // carried
    bool suppressor_flag_2 = false;     // carried
    bool suppressor_flag_3 = false;     // carried
  };

  AecxConfig() = default;
  AecxConfig(const AecxConfig&) = default;
  AecxConfig& operator=(const AecxConfig&) = default;

  // The render bands carry up to two channels.
  bool two_channel_render = false;
  // Background-music AEC level, handed to the front delay estimator.
  int32_t bgm_aec_level = 0;
  // Frames over which the render delay buffer measures its minimum fill.
  int64_t excess_render_interval_blocks = 250;
  // Minimum fill above which the render delay buffer realigns.
  int64_t max_excess_render_blocks = 8;
  // Handed to the transform object's option setter.
  bool fft_option = false;

  Delay delay;
  EchoPath echo_path;
  NoiseFloor noise_floor;
  Suppressor suppressor;
};

// The pre-processor's AEC settings that shape the record.
struct AecxOverrides {
  // The flag that follows the enable flag in the pre-processor's settings.
  bool fft_option = false;
  bool two_channel_render = false;
  int32_t aec_delay_mode = 0;
  int32_t aec_level = 0;
  int32_t bgm_aec_level = 0;
};

// Applies the pre-processor's settings to `config`: the two flags, the delay
// estimation and filter shape chosen by the delay mode (mode 2 also delays
// the capture by 320 samples), echo remover mode 0 at AEC level 0, and the
// background-music level. Fields the settings do not shape keep their
// values.
void ApplyAecxOverrides(const AecxOverrides& overrides, AecxConfig* config);

}  // namespace nbr

#endif  // VOICE_AEC_AECX_AECX_CONFIG_H_
