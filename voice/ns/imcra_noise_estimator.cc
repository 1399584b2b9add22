#include "voice/ns/imcra_noise_estimator.h"

#include <math.h>
#include <string.h>

#include <algorithm>

namespace nimbra {
namespace {

constexpr int kImcraMaxFrames = 2000;
constexpr int kImcraSettledFrame = 14;
constexpr float kImcraMinBias = 1.66f;
constexpr float kImcraGammaThreshold = 7.636f;  // gamma0 * Bmin
constexpr float kImcraZetaThreshold = 2.7722f;  // zeta0 * Bmin
constexpr float kImcraZeta0 = 1.67f;
constexpr float kImcraGamma1 = 3.0f;
constexpr float kImcraBiasCompensation = 1.4685f;

}  // namespace

void ImcraInit(ImcraNoiseEstimator* estimator) {
  memset(estimator, 0, sizeof(*estimator));
}

void ImcraRollSubwindow(ImcraNoiseEstimator* e) {
  constexpr size_t kRow = sizeof(float) * kImcraBinCount;
  ++e->subwindow_counter;
  if (e->frame_counter == kImcraSubwindowLength) {
    for (int s = 0; s < kImcraSubwindowCount; ++s) {
      memcpy(e->store[s], e->smoothed, kRow);
      memcpy(e->store2[s], e->smoothed2, kRow);
    }
  }
  if (e->subwindow_counter >= kImcraSubwindowLength) {
    e->subwindow_counter = 0;
    e->slot = (e->slot + 1) % kImcraSubwindowCount;
    memcpy(e->store[e->slot], e->running_minimum, kRow);
    memcpy(e->store2[e->slot], e->running_minimum2, kRow);
    for (int i = 0; i < kImcraBinCount; ++i) {
      float m1 = e->store[0][i];
      float m2 = e->store2[0][i];
      for (int s = 1; s < kImcraSubwindowCount; ++s) {
        m1 = std::min(m1, e->store[s][i]);
        m2 = std::min(m2, e->store2[s][i]);
      }
      e->minimum[i] = m1;
      e->minimum2[i] = m2;
    }
    memcpy(e->running_minimum, e->smoothed, kRow);
    memcpy(e->running_minimum2, e->smoothed2, kRow);
  }
}

void ImcraEstimate(const float* power, ImcraNoiseEstimator* e, float* noise) {
  constexpr int n = kImcraBinCount;
  if (e->frame_counter < kImcraMaxFrames) {
    ++e->frame_counter;
  }
  const int frame = e->frame_counter;

  float sf[n];
  sf[0] = 0.5f * power[0] + 0.25f * power[1];
  for (int i = 1; i < n - 1; ++i) {
    sf[i] = 0.25f * power[i - 1] + 0.5f * power[i] + 0.25f * power[i + 1];
  }
  sf[n - 1] = 0.25f * power[n - 2] + 0.5f * power[n - 1];

  if (frame == 1) {
    memcpy(e->smoothed, power, sizeof(e->smoothed));
    memcpy(e->smoothed2, power, sizeof(e->smoothed2));
    memcpy(e->noise_power, power, sizeof(e->noise_power));
  } else {
    for (int i = 0; i < n; ++i) {
      e->smoothed[i] = 0.9f * e->smoothed[i] + 0.1f * sf[i];
    }
  }

  const bool settled = frame > kImcraSettledFrame;
  for (int i = 0; i < n; ++i) {
    if (settled) {
      e->minimum[i] = std::min(e->minimum[i], e->smoothed[i]);
      e->running_minimum[i] = std::min(e->running_minimum[i], e->smoothed[i]);
    } else {
      e->minimum[i] = e->smoothed[i];
      e->running_minimum[i] = e->smoothed[i];
    }
  }

  float indicator[n];
  for (int i = 0; i < n; ++i) {
    indicator[i] = (power[i] < kImcraGammaThreshold * e->minimum[i] &&
                    e->smoothed[i] < kImcraZetaThreshold * e->minimum[i])
                       ? 1.0f
                       : 0.0f;
  }

  float sc[n];
  sc[0] = sf[0];
  sc[n - 1] = sf[n - 1];
  for (int i = 1; i < n - 1; ++i) {
    const float weight = 0.25f * indicator[i - 1] + 0.5f * indicator[i] +
                         0.25f * indicator[i + 1];
    if (indicator[i - 1] + indicator[i] + indicator[i + 1] == 0.0f) {
      sc[i] = e->smoothed2[i];
    } else {
      sc[i] = (0.25f * indicator[i - 1] * power[i - 1] +
               0.5f * indicator[i] * power[i] +
               0.25f * indicator[i + 1] * power[i + 1]) /
              weight;
    }
  }

  for (int i = 0; i < n; ++i) {
    if (settled) {
      e->smoothed2[i] = 0.9f * e->smoothed2[i] + 0.1f * sc[i];
      e->minimum2[i] = std::min(e->minimum2[i], e->smoothed2[i]);
      e->running_minimum2[i] =
          std::min(e->running_minimum2[i], e->smoothed2[i]);
    } else {
      e->smoothed2[i] = e->smoothed[i];
      e->minimum2[i] = e->smoothed[i];
      e->running_minimum2[i] = e->smoothed[i];
    }
  }

  ImcraRollSubwindow(e);

  for (int i = 0; i < n; ++i) {
    const float d = kImcraMinBias * e->minimum2[i] + 1e-20f;
    const float g = power[i] / d;
    const float z = e->smoothed[i] / d;
    float q;
    if (z < kImcraZeta0 && g > 1.0f && g < kImcraGamma1) {
      q = 0.5f * (kImcraGamma1 - g);
    } else if (g > kImcraGamma1 || z > kImcraZeta0) {
      q = 0.0f;
    } else {
      q = 1.0f;
    }
    const float p = 1.0f - q;
    const float a = 0.85f + 0.15f * p;
    e->noise_power[i] = a * e->noise_power[i] + (1.0f - a) * power[i];
    noise[i] =
        sqrtf(std::min(power[i], kImcraBiasCompensation * e->noise_power[i]));
  }
}

}  // namespace nimbra
