/*
 * The parameter record of one VexoAEC canceller and the builder that fills
 * it from the live echo canceller's ten plain settings.
 *
 * VexoAecBuildConfig is a pure function: it derives the effective echo
 * level E (aec_level limited to -1..4, -1 when echo cancellation is off),
 * the noise suppression level (ans_level limited to 0..3) and from them the
 * stage switches, frame and FFT sizes, window lengths and one parameter
 * sub-record per stage, taken from fixed tables. Every stage copies the
 * sub-record it is given at creation; a new configuration means a new
 * canceller.
 *
 * Only 16000 and 48000 Hz are supported; any other rate returns 1 after
 * writing the four copied fields (rate and channel counts) and nothing else.
 */
#ifndef VOICE_AEC_VEXOAEC_VEXO_AEC_CONFIG_H_
#define VOICE_AEC_VEXOAEC_VEXO_AEC_CONFIG_H_

#include <stdint.h>

namespace nbr {

// The wrapper's description of the canceller it wants (ten int32, in order).
struct VexoAecSettings {
  int32_t sample_rate_hz = 0;    // 16000 or 48000
  int32_t capture_channels = 0;  // 1 or 2
  int32_t render_channels = 0;   // 1
  int32_t output_channels = 0;   // equal to capture_channels
  int32_t delay_mode = 0;        // 1, 2, 3: 400, 800, 1200 ms; else 800 ms
  int32_t aec_enable = 0;
  int32_t aec_level = 0;  // requested echo level, -1..4 used
  int32_t ans_enable = 0;
  int32_t ans_level = 0;       // requested noise suppression level, 0..3
  int32_t two_mic_select = 0;  // 1: two-microphone selection mode
};

// Delay estimator (eleven int32, in order).
struct VexoAecDelayParams {
  int32_t sample_rate_hz = 0;
  int32_t hop_length = 0;
  int32_t initial_delay_blocks = 0;
  int32_t max_lag_blocks = 0;
  int32_t analysis_size = 0;
  int32_t first_bin = 0;
  int32_t end_bin = 0;
  int32_t vote_threshold = 0;
  int32_t lag_offset = 0;
  int32_t hysteresis = 0;
  int32_t decimation = 0;
};

// Linear adaptive filter: the seven window lengths in blocks, the first
// being the short filter's taps, the other six the taps of the bin groups.
struct VexoAecFilterParams {
  static constexpr int kGroups = 6;

  int32_t fft_size = 0;
  int32_t hop_length = 0;
  int32_t short_taps = 0;
  int32_t group_taps[kGroups] = {};
};

// Noise estimator and suppression gain (six int32, then ten floats).
struct VexoAecNsParams {
  int32_t fft_size = 0;
  int32_t warmup_blocks = 0;
  int32_t short_history = 0;
  int32_t long_history = 0;
  int32_t check_first_bin = 0;
  int32_t check_end_bin = 0;
  float range_threshold = 0.0f;
  float freq_center_weight = 0.0f;
  float mag_smoothing = 0.0f;
  float noise_smoothing = 0.0f;
  float noise_rise = 0.0f;
  float noise_jump = 0.0f;
  float reserved_ratio = 0.0f;  // 2.0, carried, read by nothing
  float min_gain = 0.0f;
  float unity_snr = 0.0f;
  float floor_snr = 0.0f;
};

// Residual echo suppressor.
struct VexoAecSuppressorParams {
  static constexpr int kMaxBands = 16;

  int32_t fft_size = 0;
  int32_t mute_countdown = 0;
  int32_t mute_hold = 0;
  int32_t render_history_blocks = 0;
  int32_t active_bins = 0;
  int32_t active_bands = 0;
  int32_t reserved = 0;
  int32_t ratio_tracking = 0;
  float initial_path_gain = 0.0f;
  float ratio_reference = 0.0f;
  float band_floor = 0.0f;
  float band_ceiling = 0.0f;
  int32_t band_count = 0;
  int32_t band_edges[kMaxBands] = {};
  float band_exponents[kMaxBands] = {};
};

// Comfort noise stage.
struct VexoAecComfortNoiseParams {
  int32_t fft_size = 0;
  int32_t band_count = 0;  // bins 2 .. band_count - 1 are tested for speech
};

struct VexoAecConfig {
  static constexpr int kWindowCount = 7;

  int32_t delay_estimation_enable = 0;
  int32_t linear_filter_enable = 0;
  int32_t echo_suppressor_enable = 0;
  int32_t noise_suppressor_enable = 0;
  int32_t comfort_noise_enable = 0;
  int32_t residual_limiter_enable = 0;
  int32_t aec_level = 0;            // effective echo level E, -1..4
  int32_t suppression_profile = 0;  // 1 for E <= 1, else E
  int32_t ns_level = 0;             // 1..3
  int32_t reserved_10 = 0;
  int32_t two_mic_select = 0;
  int32_t reserved_12 = 0;  // 1
  int32_t reserved_13 = 0;  // 2
  int32_t sample_rate_hz = 0;
  int32_t frame_length = 0;  // 160 or 480
  int32_t capture_channels = 0;
  int32_t render_channels = 0;
  int32_t output_channels = 0;
  int32_t reserved_19 = 0;    // never written by the builder
  int32_t initial_delay = 0;  // in samples
  int32_t max_delay_samples = 0;
  int32_t fft_size = 0;                       // 320 or 960
  int32_t hop_length = 0;                     // 160 or 480
  int32_t window_lengths[kWindowCount] = {};  // in samples
  VexoAecDelayParams delay;
  VexoAecFilterParams filter;
  VexoAecNsParams ns;
  VexoAecSuppressorParams suppressor;
  VexoAecComfortNoiseParams comfort_noise;
};

// Fills `config` from `settings`. `frame_ms` is not read (the wrapper passes
// 10). Returns 0, or 1 when the rate is neither 16000 nor 48000; -1 for a
// null `config` (logged).
int32_t VexoAecBuildConfig(const VexoAecSettings& settings,
                           int32_t frame_ms,
                           VexoAecConfig* config);

}  // namespace nbr

#endif  // VOICE_AEC_VEXOAEC_VEXO_AEC_CONFIG_H_
