#include "voice/signal/audio_spectrum_analyzer.h"

#include <cmath>

namespace nbr {

AudioSpectrumAnalyzer::AudioSpectrumAnalyzer(size_t size, float alpha)
    : size_(size < 2 ? 2 : size),
      alpha_(alpha),
      spectrum_(size_ / 2 + 1, 0.0f),
      cos_table_(size_),
      sin_table_(size_) {
  pending_.reserve(kMaxPending);
  for (size_t i = 0; i < size_; ++i) {
    const double angle = 2.0 * 3.14159265358979323846 * i / size_;
    cos_table_[i] = static_cast<float>(std::cos(angle));
    sin_table_[i] = static_cast<float>(std::sin(angle));
  }
}

int32_t AudioSpectrumAnalyzer::UpdateSpectrum(const NBRAudioFrame* frame) {
  if (frame == nullptr || frame->data() == nullptr)
    return -1;
  const size_t spc = frame->samples_per_channel();
  if (pending_.size() + spc > kMaxPending)
    return -1;
  const size_t channels =
      frame->num_channels() == 0 ? 1 : frame->num_channels();
  const int16_t* samples = frame->data();
  for (size_t i = 0; i < spc; ++i)
    pending_.push_back(samples[i * channels] / 32768.0f);
  size_t used = 0;
  while (pending_.size() - used >= size_) {
    Analyze(pending_.data() + used);
    used += size_;
  }
  pending_.erase(pending_.begin(), pending_.begin() + used);
  return 0;
}

void AudioSpectrumAnalyzer::Analyze(const float* block) {
  for (size_t k = 0; k < spectrum_.size(); ++k) {
    double re = 0, im = 0;
    size_t index = 0;
    for (size_t n = 0; n < size_; ++n) {
      re += block[n] * cos_table_[index];
      im -= block[n] * sin_table_[index];
      index += k;
      if (index >= size_)
        index -= size_;
    }
    const float power = static_cast<float>(re * re + im * im);
    spectrum_[k] = (1.0f - alpha_) * spectrum_[k] + alpha_ * power;
  }
}

void AudioSpectrumAnalyzer::UpdateVad(const NBRAudioFrame* frame) {
  if (frame == nullptr || frame->data() == nullptr)
    return;
  const size_t spc = frame->samples_per_channel();
  const size_t channels =
      frame->num_channels() == 0 ? 1 : frame->num_channels();
  if (spc == 0)
    return;
  const int16_t* samples = frame->data();
  double sum = 0;
  for (size_t i = 0; i < spc; i += channels)
    sum += static_cast<double>(samples[i]) * samples[i];
  const double mean = sum / spc;
  const double db =
      mean > 0 ? 10.0 * std::log10(mean / (32767.0 * 32767.0)) : -1000.0;
  const int32_t level = static_cast<int32_t>(db);  // toward zero
  speech_estimate_ =
      level >= -29 ? 0.9f * speech_estimate_ + 0.1f : 0.9f * speech_estimate_;
}

std::pair<bool, float> AudioSpectrumAnalyzer::VadResult() const {
  return {speech_estimate_ >= 0.5f, speech_estimate_};
}

}  // namespace nbr
