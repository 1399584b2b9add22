#include "voice/vad/vad_feature_extractor.h"

#include <math.h>

#include <algorithm>

#include "voice/vad/vad_lpc_analysis.h"

namespace nbr {

namespace {

constexpr float kHighPassNumerator[3] = {0.974827f, -1.949650f, 0.974827f};
constexpr float kHighPassDenominator[3] = {1.0f, -1.971999f, 0.972457f};

constexpr size_t kLpcOrder = 16;
constexpr size_t kPeakWindow = 240;  // a 10 ms piece and the 5 ms before it
constexpr size_t kSpectrumPoints = 512;
constexpr size_t kNyquistBin = kSpectrumPoints / 2;
constexpr double kBinHz = 16000.0 / kSpectrumPoints;  // 31.25
constexpr double kSilenceRms = 5.0;

// Lag-window weights 0.985^k applied to the autocorrelation.
constexpr double kLagWindow[kLpcOrder + 1] = {
    1.0,      0.985,    0.970225, 0.955672, 0.941337, 0.927217,
    0.913308, 0.899609, 0.886115, 0.872823, 0.85973,  0.846834,
    0.834132, 0.82162,  0.809296, 0.797156, 0.785199};

constexpr double kPi = 3.14159265358979323846;

}  // namespace

double FirstEnvelopePeakHz(const double* power) {
  // The first minimum of |A|^2 is the first maximum of the envelope.
  double prev = power[0];
  double cur = power[1];
  for (size_t k = 2; k < kNyquistBin; ++k) {
    const double next = power[k];
    if (cur < prev && cur < next) {
      const double e_prev = 1.0 / prev;
      const double e_cur = 1.0 / cur;
      const double e_next = 1.0 / next;
      const double offset =
          -0.5 * (e_next - e_prev) / (e_prev + e_next - 2.0 * e_cur);
      return (static_cast<double>(k - 1) + offset) * kBinHz;
    }
    prev = cur;
    cur = next;
  }
  if (power[kNyquistBin - 1] < power[kNyquistBin - 2] &&
      power[kNyquistBin - 1] < power[kNyquistBin]) {
    return kNyquistBin * kBinHz;
  }
  return 0.0;
}

VadFeatureExtractor::VadFeatureExtractor()
    : high_pass_(
          PoleZeroIir::Create(kHighPassNumerator, 2, kHighPassDenominator, 2)) {
  for (size_t n = 0; n < kPeakWindow; ++n)
    peak_window_[n] = sin(kPi * static_cast<double>(n) / (kPeakWindow - 1));
  for (size_t k = 0; k < kSpectrumPoints; ++k) {
    cos_table_[k] = cos(2.0 * kPi * static_cast<double>(k) / kSpectrumPoints);
    sin_table_[k] = sin(2.0 * kPi * static_cast<double>(k) / kSpectrumPoints);
  }
}

int VadFeatureExtractor::ComputeFeatures(const int16_t* chunk,
                                         size_t length,
                                         VadFeatures* features) {
  features->frame_count = 0;
  if (length != kChunkLength || !chunk)
    return -1;
  if (high_pass_->Filter(chunk, length, audio_ + fill_) != 0)
    return -1;
  fill_ += length;
  if (fill_ < kBufferLength)
    return 0;

  features->frame_count = 3;
  features->is_silent = false;
  bool silent = false;
  for (size_t k = 0; k < 3; ++k) {
    const float* piece = audio_ + kHistory + kChunkLength * k;
    double sum = 0.0;
    for (size_t n = 0; n < kChunkLength; ++n)
      sum += static_cast<double>(piece[n]) * piece[n];
    features->rms[k] = sqrt(sum / kChunkLength);
    silent = silent || features->rms[k] < kSilenceRms;
  }
  if (silent) {
    features->is_silent = true;
  } else {
    FindPitch(features);
    FindPeaks(features);
  }
  std::copy(audio_ + kBufferLength - kHistory, audio_ + kBufferLength, audio_);
  fill_ = kHistory;
  return 0;
}

void VadFeatureExtractor::FindPitch(VadFeatures* features) {
  double low_band[kPitchFrameLength];
  SplitLowBand(audio_ + kHistory, &split_state_, low_band);
  double lags[4];
  double gains[4];
  AnalyzePitch(low_band, &pitch_state_, lags, gains);

  double g[4];
  for (size_t n = 0; n < 4; ++n)
    g[n] = log(gains[n] + 1e-12);
  // Quarters of 7.5 ms to pieces of 10 ms.
  features->log_gain[0] = 5.0 / 6.0 * g[0] + 1.0 / 6.0 * log_old_gain_;
  features->log_gain[1] = 5.0 / 6.0 * g[1] + 1.0 / 6.0 * g[2];
  features->log_gain[2] = 0.5 * (g[2] + g[3]);
  log_old_gain_ = g[3];
  const double lag[3] = {5.0 / 6.0 * lags[0] + 1.0 / 6.0 * old_lag_,
                         5.0 / 6.0 * lags[1] + 1.0 / 6.0 * lags[2],
                         0.5 * (lags[2] + lags[3])};
  old_lag_ = lags[3];
  for (size_t n = 0; n < 3; ++n)
    features->pitch_hz[n] = 8000.0 / lag[n];
}

void VadFeatureExtractor::FindPeaks(VadFeatures* features) const {
  for (size_t i = 0; i < 3; ++i) {
    double w[kPeakWindow];
    for (size_t n = 0; n < kPeakWindow; ++n) {
      w[n] = audio_[kChunkLength * i + n] * peak_window_[n];
    }
    double r[kLpcOrder + 1];
    AutoCorrelation(r, w, kPeakWindow, kLpcOrder);
    r[0] *= 1.0001;
    for (size_t k = 0; k <= kLpcOrder; ++k)
      r[k] *= kLagWindow[k];
    double a[kLpcOrder + 1];
    double reflection[kLpcOrder];
    LevinsonDurbin(a, reflection, r, kLpcOrder);

    // |A(k)|^2 of the polynomial (as float) zero-padded to 512 points, for
    // bins 0..256.
    double power[kNyquistBin + 1];
    for (size_t k = 0; k <= kNyquistBin; ++k) {
      double re = 0.0;
      double im = 0.0;
      for (size_t n = 0; n <= kLpcOrder; ++n) {
        const double c = static_cast<float>(a[n]);
        const size_t phase = (k * n) % kSpectrumPoints;
        re += c * cos_table_[phase];
        im -= c * sin_table_[phase];
      }
      power[k] = re * re + im * im;
    }

    features->peak_hz[i] = FirstEnvelopePeakHz(power);
  }
}

}  // namespace nbr
