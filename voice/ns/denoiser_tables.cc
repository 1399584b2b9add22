#include "voice/ns/denoiser_tables.h"

#include <kissfft/kiss_fft.h>

#include <algorithm>
#include <cmath>

namespace nbr {

const int16_t kDenoiserBandEdges[kDenoiserBandCount] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12,
    14, 16, 18, 20, 22, 24, 26, 28, 32, 36, 40};

namespace {

constexpr double kDenoiserPi = 3.14159265358979323846;

struct DenoiserSharedTables {
  DenoiserTables tables;
  kiss_fft_cfg forward = nullptr;
  kiss_fft_cfg inverse = nullptr;
};

DenoiserSharedTables* BuildDenoiserSharedTables() {
  // Never freed: the tables serve every denoiser state of the process.
  DenoiserSharedTables* shared = new DenoiserSharedTables;
  shared->forward = kiss_fft_alloc(kDenoiserWindowSize, 0, nullptr, nullptr);
  shared->inverse = kiss_fft_alloc(kDenoiserWindowSize, 1, nullptr, nullptr);
  for (int i = 0; i < kDenoiserFrameSize; ++i) {
    const float inner = static_cast<float>(kDenoiserPi / 2) *
                        (static_cast<float>(i) + 0.5f) /
                        static_cast<float>(kDenoiserFrameSize);
    const double s = std::sin(static_cast<double>(inner));
    shared->tables.half_window[i] =
        static_cast<float>(std::sin(kDenoiserPi / 2 * s * s));
  }
  for (int i = 0; i < kDenoiserBandCount; ++i) {
    for (int j = 0; j < kDenoiserBandCount; ++j) {
      double v = std::cos((i + 0.5) * j * kDenoiserPi / kDenoiserBandCount);
      if (j == 0) {
        v *= std::sqrt(0.5);
      }
      shared->tables.dct_table[i][j] = static_cast<float>(v);
    }
  }
  return shared;
}

const DenoiserSharedTables& SharedDenoiserTables() {
  static const DenoiserSharedTables* shared = BuildDenoiserSharedTables();
  return *shared;
}

// Calls `fn(bin, frac, band)` for every bin of the 21 intervals.
template <typename Fn>
void ForEachBandBin(Fn fn) {
  for (int i = 0; i < kDenoiserBandCount - 1; ++i) {
    const int width = 4 * (kDenoiserBandEdges[i + 1] - kDenoiserBandEdges[i]);
    const int start = 4 * kDenoiserBandEdges[i];
    for (int j = 0; j < width; ++j) {
      const float frac = static_cast<float>(j) / static_cast<float>(width);
      fn(start + j, frac, i);
    }
  }
}

}  // namespace

void InitDenoiserTables() {
  (void)SharedDenoiserTables();
}

const DenoiserTables& GetDenoiserTables() {
  return SharedDenoiserTables().tables;
}

void DenoiserForwardTransform(const float* input, DenoiserBin* spectrum) {
  const DenoiserSharedTables& shared = SharedDenoiserTables();
  kiss_fft_cpx in[kDenoiserWindowSize];
  kiss_fft_cpx out[kDenoiserWindowSize];
  for (int n = 0; n < kDenoiserWindowSize; ++n) {
    in[n].r = input[n];
    in[n].i = 0.f;
  }
  kiss_fft(shared.forward, in, out);
  const float scale = 1.f / kDenoiserWindowSize;
  for (int k = 0; k < kDenoiserBinCount; ++k) {
    spectrum[k].re = out[k].r * scale;
    spectrum[k].im = out[k].i * scale;
  }
}

void DenoiserInverseTransform(const DenoiserBin* spectrum, float* output) {
  const DenoiserSharedTables& shared = SharedDenoiserTables();
  kiss_fft_cpx in[kDenoiserWindowSize];
  kiss_fft_cpx out[kDenoiserWindowSize];
  for (int k = 0; k < kDenoiserBinCount; ++k) {
    in[k].r = spectrum[k].re;
    in[k].i = spectrum[k].im;
  }
  for (int k = kDenoiserBinCount; k < kDenoiserWindowSize; ++k) {
    in[k].r = spectrum[kDenoiserWindowSize - k].re;
    in[k].i = -spectrum[kDenoiserWindowSize - k].im;
  }
  kiss_fft(shared.inverse, in, out);
  for (int n = 0; n < kDenoiserWindowSize; ++n) {
    output[n] = out[n].r;
  }
}

void ApplyDenoiserWindow(float* window) {
  const float* w = GetDenoiserTables().half_window;
  for (int i = 0; i < kDenoiserFrameSize; ++i) {
    window[i] *= w[i];
    window[kDenoiserWindowSize - 1 - i] *= w[i];
  }
}

void ComputeBandEnergy(const DenoiserBin* spectrum, float* band_energy) {
  for (int b = 0; b < kDenoiserBandCount; ++b) {
    band_energy[b] = 0.f;
  }
  ForEachBandBin([&](int bin, float frac, int band) {
    const float p = spectrum[bin].re * spectrum[bin].re +
                    spectrum[bin].im * spectrum[bin].im;
    band_energy[band] += (1.f - frac) * p;
    band_energy[band + 1] += frac * p;
  });
  band_energy[0] *= 2.f;
  band_energy[kDenoiserBandCount - 1] *= 2.f;
}

void ComputeBandCorrelation(const DenoiserBin* x,
                            const DenoiserBin* p,
                            float* band_correlation) {
  for (int b = 0; b < kDenoiserBandCount; ++b) {
    band_correlation[b] = 0.f;
  }
  ForEachBandBin([&](int bin, float frac, int band) {
    const float v = x[bin].re * p[bin].re + x[bin].im * p[bin].im;
    band_correlation[band] += (1.f - frac) * v;
    band_correlation[band + 1] += frac * v;
  });
  band_correlation[0] *= 2.f;
  band_correlation[kDenoiserBandCount - 1] *= 2.f;
}

void InterpolateBandGain(const float* band_values, float* bin_values) {
  ForEachBandBin([&](int bin, float frac, int band) {
    bin_values[bin] =
        (1.f - frac) * band_values[band] + frac * band_values[band + 1];
  });
  bin_values[kDenoiserBinCount - 1] = 0.f;
}

void PitchFilter(DenoiserBin* x,
                 const DenoiserBin* p,
                 const float* ex,
                 const float* ep,
                 const float* exp,
                 const float* g) {
  float r[kDenoiserBandCount];
  for (int b = 0; b < kDenoiserBandCount; ++b) {
    double rb;
    if (exp[b] > g[b]) {
      rb = 1.0;
    } else {
      const double e2 = static_cast<double>(exp[b]) * exp[b];
      const double g2 = static_cast<double>(g[b]) * g[b];
      rb = e2 * (1.0 - g2) / (0.001 + g2 * (1.0 - e2));
      rb = std::sqrt(std::min(1.0, std::max(0.0, rb)));
    }
    rb *= std::sqrt(static_cast<double>(ex[b]) / (1e-8 + ep[b]));
    r[b] = static_cast<float>(rb);
  }
  float rf[kDenoiserBinCount];
  InterpolateBandGain(r, rf);
  for (int k = 0; k < kDenoiserBinCount; ++k) {
    x[k].re += rf[k] * p[k].re;
    x[k].im += rf[k] * p[k].im;
  }
  float new_e[kDenoiserBandCount];
  ComputeBandEnergy(x, new_e);
  float norm[kDenoiserBandCount];
  for (int b = 0; b < kDenoiserBandCount; ++b) {
    norm[b] = static_cast<float>(
        std::sqrt(static_cast<double>(ex[b]) / (1e-8 + new_e[b])));
  }
  float normf[kDenoiserBinCount];
  InterpolateBandGain(norm, normf);
  for (int k = 0; k < kDenoiserBinCount; ++k) {
    x[k].re *= normf[k];
    x[k].im *= normf[k];
  }
}

}  // namespace nbr
