#include "voice/dsp/audio_spectrum_analyzer.h"

#include <string.h>

#include <cmath>

#include "voice/base/voice_log.h"

namespace nbr {
namespace {

constexpr char kSpectrumAnalyzerClass[] = "AudioSpectrumAnalyzer";
// 32767^2: a full-scale square wave reads 0 dB.
constexpr double kFullScalePower = 1073676289.0;

// The frame's interleaved int16 samples when its buffer holds its whole
// shape (samples per channel x channels), else null.
const int16_t* ReadableSamples(const NBRAudioFrame* frame) {
  if (frame == nullptr || frame->data() == nullptr ||
      frame->num_channels() == 0) {
    return nullptr;
  }
  const size_t needed =
      frame->samples_per_channel() * frame->num_channels() * sizeof(int16_t);
  if (needed > frame->capacity())
    return nullptr;
  return frame->data();
}

}  // namespace

AudioSpectrumAnalyzer::AudioSpectrumAnalyzer(int32_t fft_size, float smoothing)
    : fft_size_(fft_size < 0 ? 0 : fft_size),
      samples_(kMaxPending, 0.0f),
      spectrum_(static_cast<size_t>(fft_size_ / 2 + 1), 0.0f) {
  if (smoothing >= 0.0f && smoothing <= 1.0f)
    smoothing_ = smoothing;
  if (fft_size_ > 0) {
    auto fft = std::make_unique<WindowedFft>();
    if (fft->Init(fft_size_))
      fft_ = std::move(fft);
  }
  if (fft_ == nullptr) {
    nimbra::VoiceLogPrintf(nimbra::GetVoiceLogHandler(), 0,
                           nimbra::kVoiceLogWarning,
                           "[%s][%s][::%s] fft size %d unusable, no spectrum",
                           nimbra::kVoiceLogModule, kSpectrumAnalyzerClass,
                           "AudioSpectrumAnalyzer", static_cast<int>(fft_size));
  }
}

AudioSpectrumAnalyzer::~AudioSpectrumAnalyzer() = default;

int32_t AudioSpectrumAnalyzer::AddFrame(const NBRAudioFrame* frame) {
  const int16_t* in = ReadableSamples(frame);
  if (in == nullptr || fft_ == nullptr)
    return -1;
  const size_t frames = frame->samples_per_channel();
  const size_t channels = frame->num_channels();
  if (frames > static_cast<size_t>(kMaxPending - count_))
    return -1;
  float* store = samples_.data();
  for (size_t i = 0; i < frames; ++i)
    store[count_ + i] = static_cast<float>(in[i * channels]);
  count_ += static_cast<int32_t>(frames);
  const int32_t n = fft_size_;
  const size_t bins = static_cast<size_t>(n / 2 + 1);
  while (count_ >= n) {
    // The power overwrites the front of the block it was computed from.
    fft_->PowerSpectrum(store, store);
    for (size_t k = 0; k < bins; ++k) {
      spectrum_[k] = (1.0f - smoothing_) * spectrum_[k] + smoothing_ * store[k];
    }
    // Everything after the block moves to the front, so no sample is lost
    // even when the store held more than two blocks.
    memmove(store, store + n, static_cast<size_t>(count_ - n) * sizeof(float));
    count_ -= n;
  }
  return 0;
}

int32_t AudioSpectrumAnalyzer::UpdateActivityFromLevel(
    const NBRAudioFrame* frame) {
  const int16_t* in = ReadableSamples(frame);
  if (in == nullptr)
    return -1;
  const size_t frames = frame->samples_per_channel();
  const size_t channels = frame->num_channels();
  double sum = 0.0;
  for (size_t i = 0; i < frames; ++i) {
    const double v = in[i * channels];
    sum += v * v;
  }
  const double power =
      sum / (static_cast<double>(frames) + 1e-20) / kFullScalePower + 1e-20;
  const int32_t level = static_cast<int32_t>(10.0 * std::log10(power));
  activity_ = 0.9f * activity_ + (level > -30 ? 0.1f : 0.0f);
  return 0;
}

int32_t AudioSpectrumAnalyzer::UpdateActivityFromFlag(int32_t flag) {
  if (flag == -1) {
    activity_ = 0.0f;
    return 0;
  }
  if (flag != 0 && flag != 1)
    return -1;
  activity_ = 0.9f * activity_ + 0.1f * static_cast<float>(flag);
  return 0;
}

}  // namespace nbr
