#include "voice/aec/aecx/aecx_config.h"

namespace nbr {

void ApplyAecxOverrides(const AecxOverrides& overrides, AecxConfig* config) {
  if (config == nullptr)
    return;
  config->fft_option = overrides.fft_option;
  config->two_channel_render = overrides.two_channel_render;

  AecxConfig::EchoPath& path = config->echo_path;
  const int32_t mode = overrides.aec_delay_mode;
  int32_t variant = 1;
  int32_t lags = 80;
  int32_t remover_mode = 2;
  int32_t length_a = 4;
  int32_t length_b = 3;
  int64_t capture_delay = 0;
  if (mode == 3) {
    variant = 3;
    lags = 10;
    remover_mode = 1;
    length_b = 20;
  } else if (mode == 2) {
    variant = 2;
    lags = 30;
    remover_mode = 3;
    capture_delay = 320;
  } else if (mode <= 1) {
    variant = mode;
    length_a = 8;
  }
  path.delay_estimator_variant = variant;
  path.delay_lag_count = lags;
  path.echo_remover_mode = remover_mode;
  path.filter_length_a = length_a;
  path.filter_length_b = length_b;
  config->delay.capture_delay_samples = capture_delay;

  if (overrides.aec_level == 0)
    path.echo_remover_mode = 0;
  config->bgm_aec_level = overrides.bgm_aec_level;
}

}  // namespace nbr
