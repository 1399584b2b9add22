#include "voice/aec/vexoaec/vexo_aec_comfort_noise.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "voice/base/voice_log.h"

namespace nbr {

namespace {

constexpr int32_t kCreationHangover = 100;
constexpr int32_t kResetHangover = 30;

void RestartGenerators(VexoAecComfortNoise* state) {
  const VexoAecComfortNoise fresh;
  memcpy(state->moduli, fresh.moduli, sizeof(state->moduli));
  memcpy(state->multipliers, fresh.multipliers, sizeof(state->multipliers));
  memcpy(state->seeds, fresh.seeds, sizeof(state->seeds));
  memcpy(state->phase_weights, fresh.phase_weights,
         sizeof(state->phase_weights));
}

bool ComfortHasArrays(const VexoAecComfortNoise* state) {
  return state != nullptr && state->bins > 0 && state->gains &&
         state->phasors && state->noisy && state->suppressed &&
         state->stage.bins == state->bins;
}

}  // namespace

VexoAecNsParams VexoAecComfortNoiseStageParams(int32_t fft_size) {
  VexoAecNsParams p;
  p.fft_size = fft_size;
  p.warmup_blocks = 25;
  p.short_history = 4;
  p.long_history = 32;
  p.check_first_bin = 4;
  p.check_end_bin = 56;
  p.range_threshold = 10.0f;
  p.freq_center_weight = 0.4f;
  p.mag_smoothing = 0.9f;
  p.noise_smoothing = 0.92f;
  p.noise_rise = 0.02f;
  p.noise_jump = 0.03f;
  p.reserved_ratio = 2.0f;
  p.min_gain = 0.1f;
  p.unity_snr = 4.0f;
  p.floor_snr = 2.0f;
  return p;
}

int32_t vexo_aec_comfort_noise_create(const VexoAecComfortNoiseParams& params,
                                      VexoAecComfortNoise* state) {
  if (state == nullptr)
    return -1;
  *state = VexoAecComfortNoise();
  state->fft_size = params.fft_size;
  state->band_count = params.band_count;
  state->hangover = kCreationHangover;
  state->blocks_since_echo = kCreationHangover;
  state->stage_params = VexoAecComfortNoiseStageParams(params.fft_size);
  const int32_t bins = params.fft_size / 2 + 1;
  // The embedded stage refuses sizes it cannot work on (and logs why).
  if (params.fft_size < 2 ||
      vexo_aec_ns_create(state->stage_params, &state->stage) != 0) {
    nimbra::VoiceLogPrintf(
        nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogError,
        "[%s][VexoAecComfortNoise][::%s] fft size %d refused",
        nimbra::kVoiceLogModule, "vexo_aec_comfort_noise_create",
        params.fft_size);
    *state = VexoAecComfortNoise();
    return -1;
  }
  const size_t n = static_cast<size_t>(bins);
  state->gains.reset(new (std::nothrow) float[n]());
  state->phasors.reset(new (std::nothrow) std::complex<float>[n]());
  state->noisy.reset(new (std::nothrow) std::complex<float>[n]());
  state->suppressed.reset(new (std::nothrow) std::complex<float>[n]());
  state->bins = bins;
  if (!ComfortHasArrays(state)) {
    nimbra::VoiceLogPrintf(
        nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogError,
        "[%s][VexoAecComfortNoise][::%s] allocation failed",
        nimbra::kVoiceLogModule, "vexo_aec_comfort_noise_create");
    vexo_aec_ns_free(&state->stage);
    *state = VexoAecComfortNoise();
    return -1;
  }
  return 0;
}

int32_t vexo_aec_comfort_noise_reset(VexoAecComfortNoise* state) {
  if (!ComfortHasArrays(state))
    return -1;
  state->comfort_active = 0;
  state->hangover = kResetHangover;
  state->blocks_since_echo = kResetHangover;
  RestartGenerators(state);
  const size_t n = static_cast<size_t>(state->bins);
  std::fill(state->gains.get(), state->gains.get() + n, 0.0f);
  std::fill(state->phasors.get(), state->phasors.get() + n,
            std::complex<float>());
  std::fill(state->noisy.get(), state->noisy.get() + n, std::complex<float>());
  std::fill(state->suppressed.get(), state->suppressed.get() + n,
            std::complex<float>());
  vexo_aec_ns_reset(&state->stage);
  return 0;
}

int32_t vexo_aec_comfort_noise_process(std::complex<float>* spectrum,
                                       int32_t n,
                                       int32_t echo_state,
                                       VexoAecComfortNoise* state) {
  if (spectrum == nullptr || !ComfortHasArrays(state))
    return -1;
  if (n != state->bins)
    return 5;

  // 1. Echo now, or within the hangover.
  bool echo_recent;
  if (echo_state == 1 || echo_state == 2) {
    state->blocks_since_echo = 0;
    echo_recent = true;
  } else {
    echo_recent = state->blocks_since_echo < state->hangover;
    if (echo_recent)
      ++state->blocks_since_echo;
  }

  // 2. Random-phase noise of the current level added to every bin.
  int32_t* seed = state->seeds;
  const float* w = state->phase_weights;
  std::complex<float>* phasors = state->phasors.get();
  std::complex<float>* noisy = state->noisy.get();
  for (int i = 0; i < n; ++i) {
    seed[0] = state->multipliers[0] * seed[0] % state->moduli[0];
    seed[1] = state->multipliers[1] * seed[1] % state->moduli[1];
    seed[2] = state->multipliers[2] * seed[2] % state->moduli[2];
    const float phi = static_cast<float>(seed[2]) * w[2] +
                      (static_cast<float>(seed[1]) * w[1] +
                       static_cast<float>(seed[0]) * w[0]);
    phasors[i] =
        std::complex<float>(state->level * cosf(phi), state->level * sinf(phi));
    noisy[i] = std::complex<float>(spectrum[i].real() + phasors[i].real(),
                                   spectrum[i].imag() + phasors[i].imag());
  }

  // 3, 4. The embedded stage's gains on the noisy spectrum.
  float* gains = state->gains.get();
  const int32_t result =
      vexo_aec_ns_process(noisy, nullptr, gains, n, &state->stage);
  std::complex<float>* suppressed = state->suppressed.get();
  for (int i = 0; i < n; ++i)
    suppressed[i] = std::complex<float>(noisy[i].real() * gains[i],
                                        noisy[i].imag() * gains[i]);

  // 5. Acting while echo is recent and little speech remains.
  if (echo_recent) {
    const float f = state->stage_params.min_gain;
    const float threshold = f * f + 0.2f;
    int32_t speech_bins = 0;
    const int32_t end = std::min(state->band_count, n);
    for (int i = 2; i < end; ++i)
      speech_bins += gains[i] > threshold;
    if (speech_bins <= 5) {
      state->level =
          std::min(state->level + state->level_step, state->level_max);
      if (state->comfort_active) {
        memcpy(spectrum, suppressed, n * sizeof(std::complex<float>));
      } else {
        for (int i = 0; i < n; ++i)
          spectrum[i] = std::complex<float>(
              0.5f * spectrum[i].real() + 0.5f * suppressed[i].real(),
              0.5f * spectrum[i].imag() + 0.5f * suppressed[i].imag());
      }
      state->comfort_active = 1;
      return result;
    }
    state->level =
        std::max(state->level - 10.0f * state->level_step, state->level_min);
  }

  // 6. Not acting: the level sinks; one mixed block after acting.
  state->level = std::max(state->level - state->level_step, state->level_min);
  if (state->comfort_active) {
    for (int i = 0; i < n; ++i)
      spectrum[i] = std::complex<float>(
          0.5f * spectrum[i].real() + 0.5f * suppressed[i].real(),
          0.5f * spectrum[i].imag() + 0.5f * suppressed[i].imag());
  }
  state->comfort_active = 0;
  return result;
}

int32_t vexo_aec_comfort_noise_free(VexoAecComfortNoise* state) {
  if (state == nullptr)
    return 0;
  vexo_aec_ns_free(&state->stage);
  state->gains.reset();
  state->phasors.reset();
  state->noisy.reset();
  state->suppressed.reset();
  state->bins = 0;
  return 0;
}

}  // namespace nbr
