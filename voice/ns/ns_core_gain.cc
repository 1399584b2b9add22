// Gain step of the classic noise suppressor: Wiener or Bark gain, policy
// floor, start-up blend, level statistics and the upper-band gain.
#include <math.h>
#include <string.h>

#include <algorithm>

#include "voice/base/voice_log.h"
#include "voice/ns/ns_core.h"
#include "voice/ns/ns_core_internal.h"

namespace nimbra {
namespace {

constexpr int kNsGainFrameLimit = 1000;
constexpr float kNsLogInterval = 1200.0f;
constexpr int kNsLevelBins = 32;
constexpr float kNsWienerComplement = 0.0199999809f;

float ClampGain(float v, float lo, float hi) {
  return std::min(std::max(v, lo), hi);
}

}  // namespace

void WebRtcNs_ProcessCore(NsCoreState* state,
                          size_t band_count,
                          float* power_in,
                          float* high_band_gain) {
  if (!NsCoreCheckFrame(state, power_in, "WebRtcNs_ProcessCore")) {
    return;
  }
  NsCoreState* s = state;
  const int n = static_cast<int>(s->bin_count);
  if (s->signal_energy == 0.0f) {
    for (int i = 0; i < kNsMaxBins; ++i) {
      s->smoothed_gain[i] = 1.0f;
    }
    return;
  }
  const float* power = NsCoreSanitizePower(s, power_in);
  if (s->gain_frame_counter < kNsGainFrameLimit) {
    ++s->gain_frame_counter;
  }
  s->log_frame_counter += 1.0f;

  float speech = 0.0f;
  float noise_sum = 0.0f;
  for (int i = 0; i < kNsLevelBins && i < n; ++i) {
    speech += power[i];
    noise_sum += s->noise[i] * s->noise[i];
  }
  s->speech_level = 0.98f * s->speech_level + 0.02f * speech;
  s->noise_level = 0.98f * s->noise_level + 0.02f * noise_sum;

  const int64_t b = s->block_index;
  const bool startup = b < kNsStartupBlocks;
  float magn[kNsMaxBins] = {0.0f};
  if (startup || s->bark_gain == 0) {
    for (int i = 0; i < n; ++i) {
      magn[i] = sqrtf(power[i]);
      if (startup) {
        s->initial_magnitude[i] += magn[i];
      }
    }
  }

  float gain[kNsMaxBins];
  if (s->bark_gain == 1) {
    BarkPostFilterGain(s->noise, s->gain_frame_counter, &s->post_filter, power,
                       gain);
  } else {
    for (int i = 0; i < n; ++i) {
      const float post = magn[i] > s->noise[i]
                             ? magn[i] / (s->noise[i] + 0.0001f) - 1.0f
                             : 0.0f;
      const float prior = 0.98f * s->previous_processed_magnitude[i] /
                              (s->previous_noise[i] + 0.0001f) *
                              s->smoothed_gain[i] +
                          kNsWienerComplement * post;
      gain[i] = prior / (s->overdrive + prior);
    }
  }

  const float bound = s->denoise_bound;
  const float bf = static_cast<float>(b);
  for (int i = 0; i < n; ++i) {
    float g = gain[i];
    if (s->policy == 5 && s->external_voice < 0.45f) {
      g = bound;
    } else {
      g = ClampGain(g, bound, 1.0f);
    }
    if (startup) {
      const float t = ClampGain(
          (s->initial_magnitude[i] - s->overdrive * s->parametric_noise[i]) /
              (s->initial_magnitude[i] + 0.0001f),
          bound, 1.0f);
      g = (g * bf + t * (kNsStartupBlocks - bf)) /
          static_cast<float>(kNsStartupBlocks);
    }
    s->smoothed_gain[i] = g;
  }

  float gain_sum = 0.0f;
  for (int i = 0; i < kNsLevelBins && i < n; ++i) {
    gain_sum += s->smoothed_gain[i];
  }
  s->average_gain = 0.98f * s->average_gain + 0.02f * gain_sum * 0.03125f;

  if (s->bark_gain == 0) {
    memcpy(s->previous_processed_magnitude, magn,
           sizeof(float) * static_cast<size_t>(n));
  }
  memcpy(s->previous_noise, s->noise, sizeof(float) * static_cast<size_t>(n));

  if (s->log_frame_counter > kNsLogInterval) {
    VoiceLogPrintf(GetVoiceLogHandler(), 0, kVoiceLogWarning,
                   "[%s][%s][::%s] slevel=%f, noiseLevel=%f, avgGain=%f, "
                   "factor=%f",
                   kVoiceLogModule, "WebRTC_NSCore", "WebRtcNs_ProcessCore",
                   static_cast<double>(s->speech_level),
                   static_cast<double>(s->noise_level),
                   static_cast<double>(s->average_gain),
                   static_cast<double>(s->log_factor));
    s->log_frame_counter = 0.0f;
  }

  if (band_count >= 2 && high_band_gain != nullptr) {
    const int d = n / 4;
    float p_sum = 0.0f;
    float g_sum = 0.0f;
    for (int i = n - 1 - d; i <= n - 2; ++i) {
      p_sum += s->speech_probability[i];
      g_sum += s->smoothed_gain[i];
    }
    const float p_hb = p_sum / static_cast<float>(d);
    const float g_hb = g_sum / static_cast<float>(d);
    const float m = 0.5f * (1.0f + tanhf(2.0f * p_hb - 1.0f));
    const float g =
        p_hb < 0.5f ? 0.5f * m + 0.5f * g_hb : 0.25f * m + 0.75f * g_hb;
    *high_band_gain = ClampGain(g, bound, 1.0f);
  }
}

}  // namespace nimbra
