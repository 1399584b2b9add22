#include "voice/aec/live/mel_filter_bank.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "voice/base/voice_log.h"

namespace nbr {

namespace {

// Single-precision forms of 200/3, 1000 / (200/3) and ln 6.4 / 27.
constexpr float kSlaneyHzPerMel = 66.666664f;
constexpr float kSlaneyBreakMel = 15.000001f;
constexpr float kSlaneyLogStep = 0.068751775f;

// Weights at or below this magnitude are not stored.
constexpr float kMelWeightFloor = 0.00000001f;

void LogUnusableMelBankOnce(int sample_rate,
                            int fft_size,
                            int mel_bands,
                            float fmin,
                            float fmax) {
  static std::atomic<bool> logged{false};
  if (!logged.exchange(true)) {
    nimbra::VoiceLogPrintf(
        nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogError,
        "[%s][%s][::%s] settings unusable: sample_rate=%d fft_size=%d "
        "mel_bands=%d fmin=%g fmax=%g",
        nimbra::kVoiceLogModule, "MelFilterBank", "MelFilterBank", sample_rate,
        fft_size, mel_bands, static_cast<double>(fmin),
        static_cast<double>(fmax));
  }
}

}  // namespace

MelFilterBank::MelFilterBank(int sample_rate,
                             int fft_size,
                             int mel_bands,
                             bool slaney_norm,
                             bool hz_triangles,
                             float fmin,
                             float fmax,
                             int mel_scale)
    : hz_triangles_(hz_triangles),
      slaney_norm_(slaney_norm),
      mel_bands_(mel_bands),
      fmin_(fmin),
      fmax_(fmax < 0.000001f ? static_cast<float>(sample_rate / 2) : fmax),
      sample_rate_(sample_rate),
      fft_size_(fft_size),
      mel_scale_(mel_scale) {
  if (!SettingsUsable()) {
    LogUnusableMelBankOnce(sample_rate, fft_size, mel_bands, fmin, fmax);
    return;
  }
  Build();
}

bool MelFilterBank::SettingsUsable() const {
  return sample_rate_ > 0 && fft_size_ >= 2 && mel_bands_ >= 1 &&
         std::isfinite(fmin_) && std::isfinite(fmax_) && fmin_ >= 0.0f &&
         fmax_ > fmin_;
}

float MelFilterBank::HzToMel(float frequency) const {
  switch (mel_scale_) {
    case 2:
      return static_cast<float>(
          1127.0 * std::log(1.0 + static_cast<double>(frequency) / 700.0));
    case 1:
      return static_cast<float>(
          2595.0 * std::log10(1.0 + static_cast<double>(frequency) / 700.0));
    default:
      if (frequency < 1000.0f) {
        return frequency / kSlaneyHzPerMel;
      }
      return static_cast<float>(
          std::log(static_cast<double>(frequency) / 1000.0) / kSlaneyLogStep +
          kSlaneyBreakMel);
  }
}

float MelFilterBank::MelToHz(float mel) const {
  switch (mel_scale_) {
    case 2:
      return static_cast<float>(
          700.0 * (std::exp(static_cast<double>(mel) / 1127.0) - 1.0));
    case 1:
      return static_cast<float>(
          700.0 * (std::pow(10.0, static_cast<double>(mel) / 2595.0) - 1.0));
    default:
      if (mel < kSlaneyBreakMel) {
        return mel * kSlaneyHzPerMel;
      }
      // In double precision: single-precision powers put the top edge of a
      // 0..8000 Hz bank at 8000.002 Hz and give the Nyquist bin a stray weight.
      return static_cast<float>(
          1000.0 * std::exp((static_cast<double>(mel) - kSlaneyBreakMel) *
                            static_cast<double>(kSlaneyLogStep)));
  }
}

std::vector<float> MelFilterBank::BandEdgesHz() const {
  std::vector<float> edges;
  if (!SettingsUsable()) {
    return edges;
  }
  const float lo = HzToMel(fmin_);
  const float hi = HzToMel(fmax_);
  const float step = (hi - lo) / static_cast<float>(mel_bands_ + 1);
  edges.resize(static_cast<size_t>(mel_bands_) + 2);
  for (size_t j = 0; j < edges.size(); ++j) {
    edges[j] = MelToHz(static_cast<float>(j) * step + lo);
  }
  return edges;
}

void MelFilterBank::Build() {
  const size_t bins = bin_count();
  const size_t bands = static_cast<size_t>(mel_bands_);
  const float bin_step =
      static_cast<float>(sample_rate_ * 0.5 / (fft_size_ / 2));

  const float lo = HzToMel(fmin_);
  const float hi = HzToMel(fmax_);
  const float step = (hi - lo) / static_cast<float>(mel_bands_ + 1);
  std::vector<float> edges(bands + 2);
  for (size_t j = 0; j < edges.size(); ++j) {
    edges[j] = static_cast<float>(j) * step + lo;
    if (hz_triangles_) {
      edges[j] = MelToHz(edges[j]);
    }
  }
  std::vector<float> freqs(bins);
  for (size_t k = 0; k < bins; ++k) {
    freqs[k] = static_cast<float>(k) * bin_step;
    if (!hz_triangles_) {
      freqs[k] = HzToMel(freqs[k]);
    }
  }
  std::vector<float> diffs(bands + 1);
  for (size_t j = 0; j <= bands; ++j) {
    diffs[j] = edges[j + 1] - edges[j];
  }

  // Dense bands x bins matrix, only for the construction.
  std::vector<float> dense(bands * bins, 0.0f);
  for (size_t b = 0; b < bands; ++b) {
    const float norm = slaney_norm_ ? 2.0f / (edges[b + 2] - edges[b]) : 1.0f;
    for (size_t k = 0; k < bins; ++k) {
      const float lower = (freqs[k] - edges[b]) / diffs[b];
      const float upper = (edges[b + 2] - freqs[k]) / diffs[b + 1];
      float w = std::max(0.0f, std::min(lower, upper));
      if (slaney_norm_) {
        w *= norm;
      }
      dense[b * bins + k] = w;
    }
  }
  for (size_t k = 0; k < bins; ++k) {
    for (size_t b = 0; b < bands; ++b) {
      const float w = dense[b * bins + k];
      if (std::fabs(w) > kMelWeightFloor) {
        weights_.push_back(
            {static_cast<int32_t>(k), static_cast<int32_t>(b), w});
      }
    }
  }
  weight_count_ = static_cast<int32_t>(weights_.size());
}

std::vector<float> MelFilterBank::Apply(const float* spectrum,
                                        size_t count) const {
  std::vector<float> out(mel_bands_ > 0 ? static_cast<size_t>(mel_bands_) : 0,
                         0.0f);
  if (spectrum == nullptr || count != bin_count()) {
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true)) {
      nimbra::VoiceLogPrintf(
          nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogError,
          "[%s][%s][::%s] spectrum of %zu bins, expected %zu",
          nimbra::kVoiceLogModule, "MelFilterBank", "Apply", count,
          static_cast<size_t>(bin_count()));
    }
    return out;
  }
  for (const MelWeight& w : weights_) {
    out[static_cast<size_t>(w.band)] +=
        spectrum[static_cast<size_t>(w.bin)] * w.weight;
  }
  return out;
}

}  // namespace nbr
