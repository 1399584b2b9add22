#include "voice/ns/ns_core.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>

#include "voice/base/voice_log.h"
#include "voice/ns/ns_core_internal.h"

namespace nimbra {
namespace {

const char kNsCoreClass[] = "WebRTC_NSCore";

struct NsPolicyRow {
  float overdrive;
  float denoise_bound;
  int32_t floor_db;
  int32_t vad_coupling;
};

const NsPolicyRow kNsPolicies[6] = {
    {1.0f, 0.5f, -10, 0},   {1.0f, 0.25f, -25, 0},  {1.1f, 0.125f, -50, 0},
    {1.25f, 0.09f, -70, 0}, {1.25f, 0.09f, -70, 1}, {1.25f, 0.09f, -70, 1},
};

void ApplyNsPolicy(NsCoreState* state, int policy) {
  const NsPolicyRow& row = kNsPolicies[policy];
  state->policy = policy;
  state->overdrive = row.overdrive;
  state->denoise_bound = row.denoise_bound;
  state->post_filter.floor_db = row.floor_db;
  state->vad_coupling = row.vad_coupling;
}

std::atomic<bool> g_ns_core_uninitialised_logged{false};

void LogNsCoreUninitialised(const char* function) {
  if (!g_ns_core_uninitialised_logged.exchange(true)) {
    VoiceLogPrintf(GetVoiceLogHandler(), 0, kVoiceLogError,
                   "[%s][%s][::%s] state is null or not initialised",
                   kVoiceLogModule, kNsCoreClass, function);
  }
}

}  // namespace

NsCoreState* NsCoreCreate() {
  // calloc leaves the initialised flag (and the post-filter's bank) zero.
  return static_cast<NsCoreState*>(calloc(1, sizeof(NsCoreState)));
}

void NsCoreFree(NsCoreState* state) {
  if (state == nullptr) {
    return;
  }
  BarkPostFilterRelease(&state->post_filter);
  free(state);
}

int NsCoreInit(NsCoreState* state, int sample_rate) {
  if (state == nullptr || (sample_rate != 8000 && sample_rate != 16000 &&
                           sample_rate != 32000 && sample_rate != 48000)) {
    return -1;
  }
  NsCoreState& s = *state;
  s.sample_rate = static_cast<uint32_t>(sample_rate);
  s.window_shift = 0;
  if (sample_rate == 8000) {
    s.block_length = 80;
    s.analysis_length = 128;
  } else {
    s.block_length = 160;
    s.analysis_length = 256;
  }
  s.bin_count = s.analysis_length / 2 + 1;

  memset(s.quantile, 0, sizeof(s.quantile));
  for (int i = 0; i < kNsQuantileTrackers * kNsMaxBins; ++i) {
    s.density[i] = 0.3f;
    s.log_quantile[i] = 8.0f;
  }
  for (int k = 0; k < kNsQuantileTrackers; ++k) {
    s.tracker_counter[k] = static_cast<int32_t>(
        floorf(static_cast<float>(kNsQuantileUpdates) *
               static_cast<float>(k + 1) / static_cast<float>(3)));
  }
  s.update_counter = 0;

  for (int i = 0; i < kNsMaxBins; ++i) {
    s.smoothed_gain[i] = 1.0f;
    s.log_lrt[i] = 0.5f;
  }
  s.policy = 0;
  s.prior_speech_probability = 0.5f;
  memset(s.previous_analysed_magnitude, 0,
         sizeof(s.previous_analysed_magnitude));
  memset(s.previous_processed_magnitude, 0,
         sizeof(s.previous_processed_magnitude));
  memset(s.noise, 0, sizeof(s.noise));
  memset(s.previous_noise, 0, sizeof(s.previous_noise));
  memset(s.slow_noise, 0, sizeof(s.slow_noise));
  memset(s.pause_average, 0, sizeof(s.pause_average));
  memset(s.speech_probability, 0, sizeof(s.speech_probability));
  memset(s.initial_magnitude, 0, sizeof(s.initial_magnitude));
  memset(s.parametric_noise, 0, sizeof(s.parametric_noise));

  const float features[7] = {0.5f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f, 0.0f};
  memcpy(s.features, features, sizeof(s.features));
  memset(s.histogram_lrt, 0, sizeof(s.histogram_lrt));
  memset(s.histogram_flatness, 0, sizeof(s.histogram_flatness));
  memset(s.histogram_difference, 0, sizeof(s.histogram_difference));
  s.block_index = -1;
  const int32_t model[4] = {2, kNsFeatureWindow, 0, kNsFeatureWindow};
  memcpy(s.model_update, model, sizeof(s.model_update));
  const float prior_model[7] = {0.5f, 0.5f, 1.0f, 0.5f, 1.0f, 0.0f, 0.0f};
  memcpy(s.prior_model, prior_model, sizeof(s.prior_model));
  s.signal_energy = 0.0f;
  s.magnitude_sum = 0.0f;
  s.white_noise_level = 0.0f;
  s.pink_numerator = 0.0f;
  s.pink_exponent = 0.0f;

  NsFeatureConstants& c = s.constants;
  c.bin_size_lrt = 0.1f;
  c.bin_size_flatness = 0.05f;
  c.bin_size_difference = 0.1f;
  c.lrt_range = 1.0f;
  c.threshold_factor_lrt = 1.2f;
  c.threshold_factor_flatness = 0.9f;
  c.threshold_factor_difference = 1.2f;
  c.flatness_peak_limit = 0.6f;
  c.flatness_peak_spacing = 0.1f;
  c.difference_peak_spacing = 0.2f;
  c.flatness_weight_limit = 0.5f;
  c.difference_weight_limit = 0.5f;
  c.lrt_fluctuation_limit = 0.05f;
  c.lrt_min = 0.2f;
  c.lrt_max = 1.0f;
  c.flatness_min = 0.1f;
  c.flatness_max = 0.95f;
  c.difference_min = 0.16f;
  c.difference_max = 1.0f;
  c.flatness_min_weight = 150;
  c.difference_min_weight = 150;

  s.mode = 0;
  s.bark_gain = 0;
  ApplyNsPolicy(&s, 0);
  s.initialized = 1;

  ImcraInit(&s.imcra);
  s.gain_frame_counter = 0;
  s.bark_gain = 0;
  // The post-filter always runs at the 16 kHz band and sets its own -50 dB
  // floor; the first policy call brings the floor in line with the policy.
  if (BarkPostFilterInit(&s.post_filter, 16000) != 0) {
    s.initialized = 0;
    return -1;
  }

  s.log_frame_counter = 0.0f;
  s.speech_level = 0.0f;
  s.noise_level = 0.0f;
  s.average_gain = 0.0f;
  s.log_factor = 0.0f;
  s.external_voice = 0.0f;
  memset(s.power_scratch, 0, sizeof(s.power_scratch));
  return 0;
}

int NsCoreSetPolicy(NsCoreState* state, int policy) {
  if (state == nullptr || static_cast<unsigned>(policy) > 5u) {
    return -1;
  }
  ApplyNsPolicy(state, policy);
  return 0;
}

int NsCoreSetMode(NsCoreState* state, int mode) {
  if (state == nullptr || static_cast<unsigned>(mode) > 1u) {
    return -1;
  }
  state->mode = mode;
  state->bark_gain = mode == 1 ? 1 : 0;
  return 0;
}

float NsCorePriorSpeechProbability(const NsCoreState* state) {
  if (state == nullptr || state->initialized != 1) {
    return -1.0f;
  }
  return state->prior_speech_probability;
}

const float* NsCoreNoiseEstimate(const NsCoreState* state) {
  if (state == nullptr || state->initialized != 1) {
    return nullptr;
  }
  return state->noise;
}

int NsCoreBinCount() {
  return kNsMaxBins;
}

bool NsCoreCheckFrame(const NsCoreState* state,
                      const float* power,
                      const char* function) {
  if (state == nullptr || state->initialized != 1 || power == nullptr) {
    LogNsCoreUninitialised(function);
    return false;
  }
  return true;
}

const float* NsCoreSanitizePower(NsCoreState* state, const float* power) {
  static std::atomic<bool> logged{false};
  bool replaced = false;
  for (uint32_t i = 0; i < state->bin_count; ++i) {
    const float v = power[i];
    // Also false for NaN; the upper test catches +inf.
    if (v >= 0.0f && v <= 3.0e38f) {
      state->power_scratch[i] = v;
    } else {
      state->power_scratch[i] = 0.0f;
      replaced = true;
    }
  }
  if (replaced && !logged.exchange(true)) {
    VoiceLogPrintf(GetVoiceLogHandler(), 0, kVoiceLogWarning,
                   "[%s][%s][::%s] negative or non-finite power taken as 0",
                   kVoiceLogModule, kNsCoreClass, "NsCoreAnalyze");
  }
  return state->power_scratch;
}

}  // namespace nimbra
