#include "voice/aec/aecx/comfort_noise_source.h"

#include <math.h>
#include <string.h>

#include "voice/aec/aecx/canceller_state.h"
#include "voice/base/voice_log.h"

namespace nbr {

namespace {

// sqrt(2) * sin(2 * pi * j / 32): a random phase among 32 with magnitude
// sqrt(2) for the real part; the imaginary part reads 8 entries further.
constexpr float kComfortPhaseTable[32] = {
    0.0000000f,  0.2758994f,  0.5411961f,  0.7856950f,  1.0000000f,
    1.1758756f,  1.3065630f,  1.3870398f,  1.4142137f,  1.3870398f,
    1.3065630f,  1.1758756f,  1.0000000f,  0.7856950f,  0.5411961f,
    0.2758994f,  0.0000000f,  -0.2758994f, -0.5411961f, -0.7856950f,
    -1.0000000f, -1.1758756f, -1.3065630f, -1.3870398f, -1.4142137f,
    -1.3870398f, -1.3065630f, -1.1758756f, -1.0000000f, -0.7856950f,
    -0.5411961f, -0.2758994f};

constexpr float kComfortMinLevel = 440.0f;
constexpr float kComfortFloorStart = 1000000.0f;

}  // namespace

ComfortNoiseSource::ComfortNoiseSource(int simd)
    : simd_(simd), initial_estimate_(new float[kBins]()) {
  memset(noise_, 0, sizeof(noise_));
  for (float& v : floor_estimate_)
    v = kComfortFloorStart;
}

ComfortNoiseSource::~ComfortNoiseSource() = default;

void ComfortNoiseSource::Generate(const CancellerState& state,
                                  const float* y2,
                                  float* n_low,
                                  float* n_high) {
  if (!y2 || !n_low || !n_high) {
    nimbra::VoiceLogPrintf(nimbra::GetVoiceLogHandler(), 0,
                           nimbra::kVoiceLogError,
                           "[%s][ComfortNoiseSource][::Generate] null spectrum",
                           nimbra::kVoiceLogModule);
    return;
  }
  const int32_t u = updates_;
  if (!state.saturated()) {
    for (int k = 0; k < kBins; ++k)
      noise_[k] += 0.1f * (y2[k] - noise_[k]);
    if (u > 50) {
      for (int k = 0; k < kBins; ++k) {
        if (noise_[k] < floor_estimate_[k])
          floor_estimate_[k] = 0.9f * noise_[k] + 0.1f * floor_estimate_[k];
        floor_estimate_[k] *= 1.0002f;
      }
    }
    if (initial_estimate_) {
      updates_ = u + 1;
      if (u == kInitialUpdates - 1) {
        initial_estimate_.reset();
      } else {
        float* init = initial_estimate_.get();
        for (int k = 0; k < kBins; ++k) {
          if (init[k] < floor_estimate_[k])
            init[k] += 0.001f * (floor_estimate_[k] - init[k]);
          else
            init[k] = floor_estimate_[k];
        }
      }
    }
  }

  for (int k = 0; k < kBins; ++k) {
    if (floor_estimate_[k] < kComfortMinLevel)
      floor_estimate_[k] = kComfortMinLevel;
  }
  if (initial_estimate_) {
    float* init = initial_estimate_.get();
    for (int k = 0; k < kBins; ++k) {
      if (init[k] < kComfortMinLevel)
        init[k] = kComfortMinLevel;
    }
  }

  const float* estimate =
      initial_estimate_ ? initial_estimate_.get() : floor_estimate_;
  float amplitude[kBins];
  for (int k = 0; k < kBins; ++k)
    amplitude[k] = sqrtf(estimate[k]);
  float high_sum = 0.0f;
  for (int k = 128; k < kBins; ++k)
    high_sum += amplitude[k];
  const float high = high_sum / 129.0f;

  float* low_re = n_low;
  float* low_im = n_low + kBins;
  float* high_re = n_high;
  float* high_im = n_high + kBins;
  low_re[0] = low_im[0] = high_re[0] = high_im[0] = 0.0f;
  low_re[kBins - 1] = low_im[kBins - 1] = 0.0f;
  high_re[kBins - 1] = high_im[kBins - 1] = 0.0f;

  // Linear congruential generator kept to 31 bits; unsigned arithmetic so
  // the wrap is defined.
  uint32_t s = static_cast<uint32_t>(seed_);
  for (int k = 1; k < kBins - 1; ++k) {
    s = (s * 69069u + 1u) & 0x7fffffffu;
    const int i = static_cast<int>(s >> 26);
    const float re = kComfortPhaseTable[i];
    const float im = kComfortPhaseTable[(i + 8) & 31];
    low_re[k] = amplitude[k] * re;
    low_im[k] = amplitude[k] * im;
    high_re[k] = high * re;
    high_im[k] = high * im;
  }
  seed_ = static_cast<int32_t>(s);
  (void)simd_;
}

}  // namespace nbr
