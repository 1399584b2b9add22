// The audio engine's loudness-normalisation settings, copied by value: the
// headset-monitor switch, the aux switch, then the vocal and aux values.
#ifndef BASE_MEDIA_VAE_LOUDNORM_SETTINGS_H_
#define BASE_MEDIA_VAE_LOUDNORM_SETTINGS_H_

#include <stdint.h>

struct VaeLoudnormSettings {
  bool monitor_enabled = false;
  bool enabled = false;
  int32_t vocal_target_loudness = -16;
  int32_t aux_target_loudness = -20;
  int32_t vocal_noise_level = -40;
  int32_t vocal_peak_limit = -1;
  int32_t vocal_max_gain = 20;
  int32_t vocal_min_gain = -10;
  int32_t vocal_gain_increase = 3;
  int32_t vocal_gain_decrease = -3;
  int32_t vocal_window_duration = 30;
  int32_t aux_max_gain = 6;
  int32_t aux_min_gain = -12;
};

#endif  // BASE_MEDIA_VAE_LOUDNORM_SETTINGS_H_
