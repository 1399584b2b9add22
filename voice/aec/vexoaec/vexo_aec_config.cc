#include "voice/aec/vexoaec/vexo_aec_config.h"

#include <algorithm>

#include "voice/base/voice_log.h"

namespace nbr {

namespace {

// Noise suppressor stage tables, indexed by ns_level - 1.
constexpr float kNsRangeThreshold[3] = {8.0f, 10.0f, 12.0f};
constexpr float kNsMagSmoothing[3] = {0.7f, 0.7f, 0.8f};
constexpr float kNsNoiseRise[3] = {0.01f, 0.02f, 0.02f};
constexpr float kNsNoiseJump[3] = {0.01f, 0.03f, 0.1f};
constexpr float kNsMinGain[3] = {0.6f, 0.5f, 0.2f};
constexpr float kNsUnitySnr[3] = {4.0f, 4.0f, 6.0f};

// Echo suppressor tables, indexed by suppression_profile - 1.
constexpr int32_t kSupRatioTracking[4] = {0, 0, 1, 1};
constexpr float kSupPathGain[4] = {0.1f, 0.2f, 0.2f, 0.2f};
constexpr float kSupBandFloor[4] = {0.0f, 0.2f, 0.2f, 0.2f};
constexpr float kSupBandCeiling[4] = {0.5f, 0.9f, 0.98f, 0.98f};
constexpr int32_t kSupMuteCountdown[4] = {1, 32, 64, 64};
constexpr int32_t kSupMuteHold[4] = {1, 8, 16, 16};

constexpr int32_t kBandEdges960[8] = {15, 30, 60, 100, 160, 240, 320, 481};
constexpr int32_t kBandEdges320[5] = {15, 30, 60, 100, 161};

// Window lengths in ms for E <= 1 and for E >= 2.
constexpr int32_t kWindowsLowMs[VexoAecConfig::kWindowCount] = {40, 60, 60, 40,
                                                                40, 40, 40};
constexpr int32_t kWindowsHighMs[VexoAecConfig::kWindowCount] = {40, 80, 80, 60,
                                                                 40, 0,  0};

// The echo suppressor's working band: grows with the windows the linear
// filter has, and covers the whole spectrum once it reaches the top.
int32_t SuppressorBandLimit(const int32_t* blocks, int32_t fft_size) {
  int32_t limit = 0;
  if (blocks[1] > 0) {
    limit = 160;
    if (blocks[3] > 0) {
      limit = 240;
      if (blocks[0] > 0)
        limit = blocks[5] > 0 ? 480 : 320;
    }
  }
  if (limit >= fft_size / 2)
    limit = fft_size / 2 + 1;
  return limit;
}

}  // namespace

int32_t VexoAecBuildConfig(const VexoAecSettings& settings,
                           int32_t /*frame_ms*/,
                           VexoAecConfig* config) {
  if (config == nullptr) {
    nimbra::VoiceLogPrintf(nimbra::GetVoiceLogHandler(), 0,
                           nimbra::kVoiceLogError,
                           "[%s][VexoAecConfig][::VexoAecBuildConfig] "
                           "null config",
                           nimbra::kVoiceLogModule);
    return -1;
  }
  const int32_t e0 = std::min(std::max(settings.aec_level, -1), 4);
  const int32_t e = settings.aec_enable != 0 ? e0 : -1;
  const int32_t a = std::min(std::max(settings.ans_level, 0), 3);
  const int32_t rate = settings.sample_rate_hz;

  config->sample_rate_hz = rate;
  config->capture_channels = settings.capture_channels;
  config->render_channels = settings.render_channels;
  config->output_channels = settings.output_channels;
  if (rate != 16000 && rate != 48000)
    return 1;

  const int32_t profile = e <= 1 ? 1 : e;
  const int32_t ns_level = a != 0 ? a : 1;
  const bool wide = rate == 48000;

  config->delay_estimation_enable = e >= 0;
  config->linear_filter_enable = e >= 0;
  config->echo_suppressor_enable = e >= 1;
  config->noise_suppressor_enable = a != 0 ? settings.ans_enable : 0;
  config->comfort_noise_enable = e >= 3;
  config->residual_limiter_enable = e == 3 && wide;
  config->aec_level = e;
  config->suppression_profile = profile;
  config->ns_level = ns_level;
  config->reserved_10 = 0;
  config->two_mic_select = settings.two_mic_select;
  config->reserved_12 = 1;
  config->reserved_13 = 2;
  config->frame_length = wide ? 480 : 160;
  config->initial_delay = 1;
  const int32_t delay_ms = settings.delay_mode >= 1 && settings.delay_mode <= 3
                               ? 400 * settings.delay_mode
                               : 800;
  config->max_delay_samples = delay_ms * rate / 1000;
  config->fft_size = wide ? 960 : 320;
  config->hop_length = wide ? 480 : 160;
  const int32_t fft_size = config->fft_size;
  const int32_t hop = config->hop_length;

  const int32_t* windows_ms = e <= 1 ? kWindowsLowMs : kWindowsHighMs;
  int32_t blocks[VexoAecConfig::kWindowCount];
  for (int i = 0; i < VexoAecConfig::kWindowCount; ++i) {
    config->window_lengths[i] =
        windows_ms[i] == 40 ? rate / 25 : windows_ms[i] * rate / 1000;
    blocks[i] = config->window_lengths[i] / hop;
  }

  VexoAecDelayParams& delay = config->delay;
  delay.sample_rate_hz = rate;
  delay.hop_length = hop;
  delay.initial_delay_blocks = config->initial_delay / hop;
  delay.max_lag_blocks = config->max_delay_samples / hop;
  delay.analysis_size = 320;
  delay.first_bin = 2;
  delay.end_bin = e == 0 || e == 1 ? 20 : 72;
  delay.vote_threshold = 4;
  delay.lag_offset = 1;
  delay.hysteresis = 1;
  delay.decimation = 1;

  VexoAecFilterParams& filter = config->filter;
  filter.fft_size = fft_size;
  filter.hop_length = hop;
  filter.short_taps = blocks[0];
  for (int g = 0; g < VexoAecFilterParams::kGroups; ++g)
    filter.group_taps[g] = blocks[g + 1];

  const int n = ns_level - 1;
  VexoAecNsParams& ns = config->ns;
  ns.fft_size = fft_size;
  ns.warmup_blocks = 25;
  ns.short_history = 4;
  ns.long_history = 32;
  ns.check_first_bin = 4;
  ns.check_end_bin = 56;
  ns.range_threshold = kNsRangeThreshold[n];
  ns.freq_center_weight = 0.6f;
  ns.mag_smoothing = kNsMagSmoothing[n];
  ns.noise_smoothing = 0.92f;
  ns.noise_rise = kNsNoiseRise[n];
  ns.noise_jump = kNsNoiseJump[n];
  ns.reserved_ratio = 2.0f;
  ns.min_gain = kNsMinGain[n];
  ns.unity_snr = kNsUnitySnr[n];
  ns.floor_snr = 2.0f;

  const int p = profile - 1;
  VexoAecSuppressorParams& sup = config->suppressor;
  sup.fft_size = fft_size;
  sup.mute_countdown = kSupMuteCountdown[p];
  sup.mute_hold = kSupMuteHold[p];
  sup.render_history_blocks = (rate / 25) / hop;
  sup.active_bins = SuppressorBandLimit(blocks, fft_size);
  const int32_t* edges = wide ? kBandEdges960 : kBandEdges320;
  const int32_t band_count = wide ? 8 : 5;
  sup.active_bands = 0;
  for (int b = 0; b < band_count; ++b)
    sup.active_bands += edges[b] <= sup.active_bins;
  sup.reserved = 0;
  sup.ratio_tracking = kSupRatioTracking[p];
  sup.initial_path_gain = kSupPathGain[p];
  sup.ratio_reference = kSupPathGain[p];
  sup.band_floor = kSupBandFloor[p];
  sup.band_ceiling = kSupBandCeiling[p];
  sup.band_count = band_count;
  for (int b = 0; b < band_count; ++b) {
    sup.band_edges[b] = edges[b];
    sup.band_exponents[b] = 1.0f;
  }

  config->comfort_noise.fft_size = fft_size;
  config->comfort_noise.band_count = fft_size < 320 ? fft_size / 2 + 1 : 160;
  return 0;
}

}  // namespace nbr
