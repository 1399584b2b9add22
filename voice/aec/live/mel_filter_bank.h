/*
 * MelFilterBank: a triangular mel filter bank kept as a sparse list of its
 * non-zero weights. Apply turns a spectrum of fft_size / 2 + 1 bins (power or
 * magnitude) into mel_bands band values with one multiply-add per stored
 * weight. The neural speech model builds one bank (16 kHz, 512 points, 64
 * bands, Slaney scale, triangles in Hz, Slaney normalisation) and keeps a copy
 * of its weights.
 *
 * Settings the bank cannot be built from (a non-positive rate, an FFT size
 * below 2, no bands, a frequency range that is empty, negative or not finite)
 * leave the weight list empty and are logged once; Apply then gives zeros.
 * Immutable after construction, so any thread may read it.
 */
#ifndef VOICE_AEC_LIVE_MEL_FILTER_BANK_H_
#define VOICE_AEC_LIVE_MEL_FILTER_BANK_H_

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace nbr {

struct MelWeight {
  int32_t bin;
  int32_t band;
  float weight;
};

class MelFilterBank {
 public:
  // mel_scale: 0 Slaney, 1 HTK, 2 natural logarithm; any other value is
  // Slaney. fmax below 0.000001 means sample_rate / 2 (integer division).
  MelFilterBank(int sample_rate,
                int fft_size,
                int mel_bands,
                bool slaney_norm,
                bool hz_triangles,
                float fmin,
                float fmax,
                int mel_scale);

  // Band values of `spectrum` (`count` must be fft_size / 2 + 1): each band
  // is the sum of spectrum[bin] x weight over its weights. A spectrum of
  // another length gives mel_bands zeros (logged once).
  std::vector<float> Apply(const float* spectrum, size_t count) const;

  float HzToMel(float frequency) const;
  float MelToHz(float mel) const;

  // The mel_bands + 2 band edges in Hz, from fmin to fmax.
  std::vector<float> BandEdgesHz() const;

  int32_t weight_count() const { return weight_count_; }
  const std::vector<MelWeight>& weights() const { return weights_; }
  std::vector<MelWeight> CopyWeights() const { return weights_; }

  bool hz_triangles() const { return hz_triangles_; }
  bool slaney_norm() const { return slaney_norm_; }
  int32_t mel_bands() const { return mel_bands_; }
  float fmin() const { return fmin_; }
  // The highest edge actually used (sample_rate / 2 for an fmax of 0).
  float fmax() const { return fmax_; }
  int32_t sample_rate() const { return sample_rate_; }
  int32_t fft_size() const { return fft_size_; }
  int32_t mel_scale() const { return mel_scale_; }
  size_t bin_count() const {
    return fft_size_ >= 2 ? static_cast<size_t>(fft_size_ / 2 + 1) : 0;
  }

 private:
  bool SettingsUsable() const;
  void Build();

  int32_t weight_count_ = 0;
  std::vector<MelWeight> weights_;
  bool hz_triangles_;
  bool slaney_norm_;
  int32_t mel_bands_;
  float fmin_;
  float fmax_;
  int32_t sample_rate_;
  int32_t fft_size_;
  int32_t mel_scale_;
};

}  // namespace nbr

#endif  // VOICE_AEC_LIVE_MEL_FILTER_BANK_H_
