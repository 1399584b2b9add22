#include "voice/ns/denoiser_frame.h"

#include <cmath>
#include <cstring>
#include <new>

#include "voice/ns/denoiser_features.h"
#include "voice/ns/denoiser_pitch.h"

namespace nbr {

namespace {

constexpr double kFramePi = 3.14159265358979323846;
constexpr int kUpperGainFirstBin = 81;

// y = x + m0; m0 = m1 + (1.99599 y - 2 x); m1 = x - 0.996 y, formed in
// double precision: (1 - 2z^-1 + z^-2) / (1 - 1.99599z^-1 + 0.996z^-2).
void DenoiserHighPass(float* x, int n, float* mem) {
  const double a0 = 1.99599f;
  const double a1 = 0.996f;
  for (int i = 0; i < n; ++i) {
    const float xi = x[i];
    const float yi = static_cast<float>(static_cast<double>(xi) + mem[0]);
    mem[0] =
        static_cast<float>(static_cast<double>(mem[1]) + (a0 * yi - 2.0 * xi));
    mem[1] = static_cast<float>(static_cast<double>(xi) - a1 * yi);
    x[i] = yi;
  }
}

void WindowedSpectrum(const float* window_samples, DenoiserBin* spectrum) {
  float w[kDenoiserWindowSize];
  std::memcpy(w, window_samples, sizeof(w));
  ApplyDenoiserWindow(w);
  DenoiserForwardTransform(w, spectrum);
}

}  // namespace

DenoiserState* CreateDenoiserState() {
  DenoiserState* state = new (std::nothrow) DenoiserState;
  if (state != nullptr) {
    InitDenoiserState(state);
  }
  return state;
}

int InitDenoiserState(DenoiserState* state) {
  std::memset(state, 0, sizeof(*state));
  return 0;
}

void DestroyDenoiserState(DenoiserState* state) {
  delete state;
}

size_t GetDenoiserStateSize() {
  return sizeof(DenoiserState);
}

float ComputeUpperBandGain(const float* bin_gains) {
  float sum = 0.f;
  for (int k = kUpperGainFirstBin; k < kDenoiserBinCount; ++k) {
    sum += bin_gains[k];
  }
  return sum / static_cast<float>(kDenoiserBinCount - kUpperGainFirstBin);
}

int32_t ComputeDenoiserActivity(const DenoiserBin* spectrum,
                                const float* bin_gains,
                                bool silent) {
  if (silent) {
    return 1;
  }
  float magnitude = 0.f;
  float gain_sum = 0.f;
  for (int k = 0; k < kDenoiserBinCount; ++k) {
    magnitude += std::sqrt(spectrum[k].re * spectrum[k].re +
                           spectrum[k].im * spectrum[k].im);
    gain_sum += bin_gains[k];
  }
  const float mean_gain = gain_sum / kDenoiserBinCount;
  if (magnitude > 200.f) {
    return 0;
  }
  if (magnitude > 100.f && mean_gain > 0.09f) {
    return 0;
  }
  return 1;
}

int16_t DenoiserSampleToInt16(float value) {
  if (value > 32767.f) {
    return 32767;
  }
  if (value < -32768.f) {
    return -32768;
  }
  if (!(value == value)) {
    return 0;
  }
  return static_cast<int16_t>(value);
}

float DenoiseFrame(DenoiserState* state,
                   const DenoiserWeights* weights,
                   const int16_t* const* input,
                   int band_count,
                   int16_t* const* output,
                   float* input_energy,
                   float* output_energy,
                   int32_t level,
                   int32_t* activity) {
  if (band_count < 1 || state == nullptr || weights == nullptr) {
    return 0.f;
  }
  float bin_gains[kDenoiserBinCount] = {};
  bin_gains[0] = 1.f;
  float voice_probability = 0.f;

  // Band 0.
  float x[kDenoiserFrameSize];
  for (int i = 0; i < kDenoiserFrameSize; ++i) {
    x[i] = static_cast<float>(input[0][i]);
  }
  float in_energy = 0.f;
  for (int i = 0; i < kDenoiserFrameSize; ++i) {
    in_energy += state->analysis_memory[i] * state->analysis_memory[i];
  }
  *input_energy += in_energy;
  DenoiserHighPass(x, kDenoiserFrameSize, state->high_pass_memory);

  float window[kDenoiserWindowSize];
  std::memcpy(window, state->analysis_memory, sizeof(state->analysis_memory));
  std::memcpy(window + kDenoiserFrameSize, x, sizeof(x));
  std::memcpy(state->analysis_memory, x, sizeof(x));
  DenoiserBin spectrum[kDenoiserBinCount];
  WindowedSpectrum(window, spectrum);
  float ex[kDenoiserBandCount];
  ComputeBandEnergy(spectrum, ex);

  float* pitch_buffer = state->pitch_buffer;
  std::memmove(pitch_buffer, pitch_buffer + kDenoiserFrameSize,
               sizeof(float) * (kDenoiserPitchBufferSize - kDenoiserFrameSize));
  std::memcpy(pitch_buffer + kDenoiserPitchBufferSize - kDenoiserFrameSize, x,
              sizeof(x));

  float decimated[kDenoiserPitchBufferSize / 2];
  const float* pitch_channels[1] = {pitch_buffer};
  PitchDownsample(pitch_channels, kDenoiserPitchBufferSize, 1, decimated);
  const int lag = PitchSearch(decimated + kDenoiserMaxPeriod / 2, decimated,
                              kDenoiserWindowSize, 196);
  int period = kDenoiserMaxPeriod - lag;
  const float pitch_gain = RemoveDoubling(
      decimated, kDenoiserMaxPeriod, kDenoiserMinPeriod, kDenoiserWindowSize,
      &period, state->last_pitch_period, state->last_pitch_gain);
  state->last_pitch_period = period;
  state->last_pitch_gain = pitch_gain;

  DenoiserBin pitch_spectrum[kDenoiserBinCount];
  WindowedSpectrum(pitch_buffer + kDenoiserMaxPeriod - period, pitch_spectrum);
  float ep[kDenoiserBandCount];
  float exp[kDenoiserBandCount];
  ComputeBandEnergy(pitch_spectrum, ep);
  ComputeBandCorrelation(spectrum, pitch_spectrum, exp);
  for (int b = 0; b < kDenoiserBandCount; ++b) {
    exp[b] = static_cast<float>(
        exp[b] / std::sqrt(0.001 + static_cast<double>(ex[b]) * ep[b]));
  }

  float features[kDenoiserFeatureCount];
  const bool silent = ComputeDenoiserFeatures(state, ex, exp, period, features);
  if (!silent) {
    float gains[kDenoiserBandCount];
    RunDenoiserNetwork(*weights, state->network_state, features, gains,
                       &voice_probability);
    PitchFilter(spectrum, pitch_spectrum, ex, ep, exp, gains);
    InterpolateBandGain(gains, bin_gains);
    if (level >= 2) {
      for (int k = 0; k < kDenoiserBinCount; ++k) {
        const double a = bin_gains[k];
        bin_gains[k] = static_cast<float>(a * std::sin(a * kFramePi / 2));
      }
    }
    for (int k = 0; k < kDenoiserBinCount; ++k) {
      spectrum[k].re *= bin_gains[k];
      spectrum[k].im *= bin_gains[k];
    }
  }
  *activity = ComputeDenoiserActivity(spectrum, bin_gains, silent);

  float frame[kDenoiserWindowSize];
  DenoiserInverseTransform(spectrum, frame);
  ApplyDenoiserWindow(frame);
  float out[kDenoiserFrameSize];
  float out_energy = 0.f;
  for (int k = 0; k < kDenoiserFrameSize; ++k) {
    out[k] = frame[k] + state->synthesis_memory[k];
    out_energy += out[k] * out[k];
  }
  std::memcpy(state->synthesis_memory, frame + kDenoiserFrameSize,
              sizeof(state->synthesis_memory));
  *output_energy += out_energy;
  for (int k = 0; k < kDenoiserFrameSize; ++k) {
    output[0][k] = DenoiserSampleToInt16(out[k]);
  }

  // Bands 1 and up: one gain from the top half of band 0's bin gains.
  if (band_count > 1) {
    const float gu = ComputeUpperBandGain(bin_gains);
    float t = gu;
    if (level == 2) {
      t = gu *
          static_cast<float>(std::sin(static_cast<double>(gu) * kFramePi / 3));
    }
    for (int band = 1; band < band_count; ++band) {
      for (int k = 0; k < kDenoiserFrameSize; ++k) {
        output[band][k] =
            level >= 3
                ? 0
                : DenoiserSampleToInt16(static_cast<float>(input[band][k]) * t);
      }
    }
  }
  return voice_probability;
}

}  // namespace nbr
