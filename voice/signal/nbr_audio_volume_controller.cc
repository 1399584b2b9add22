#include "voice/signal/nbr_audio_volume_controller.h"

#include <float.h>
#include <math.h>

#include <algorithm>
#include <cmath>

#include "voice/base/sample_conversions.h"

namespace nbr {

NBRAudioVolumeController::NBRAudioVolumeController()
    : limiter_(
          std::make_unique<AudioLimiter>(48000, "NBRAudioVolumeController")),
      work_(new float[kWorkSamples]()) {}

NBRAudioVolumeController::~NBRAudioVolumeController() = default;

float NBRAudioVolumeController::SetGain(float gain) {
  gain_ = (gain >= 0.0f) ? gain : 0.0f;  // NaN compares false
  // An infinite gain would turn silence into NaN (0 x inf); the largest
  // finite one saturates every other sample just the same.
  if (std::isinf(gain_))
    gain_ = FLT_MAX;
  return gain_;
}

void NBRAudioVolumeController::SetSampleRate(int sample_rate) {
  sample_rate_ = sample_rate;
  limiter_->SetSampleRate(static_cast<size_t>(std::max(sample_rate, 0)));
}

void NBRAudioVolumeController::ProcessSamples(int16_t* samples,
                                              size_t samples_per_channel,
                                              size_t channels,
                                              int sample_rate) {
  if (samples == nullptr || gain_ == 1.0f)
    return;
  const size_t n = samples_per_channel;
  const size_t count = n * channels;
  if (gain_ < 1.0f || channels > kMaxChannels ||
      n > kLimiterMaxSamplesPerChannel) {
    for (size_t i = 0; i < count; ++i)
      samples[i] = nimbra::FloatS16ToS16Sample(samples[i] * gain_);
    return;
  }
  if (sample_rate != sample_rate_)
    SetSampleRate(sample_rate);
  float* channel_pointers[kMaxChannels] = {};
  for (size_t c = 0; c < channels; ++c) {
    float* block = work_.get() + c * n;
    channel_pointers[c] = block;
    for (size_t i = 0; i < n; ++i)
      block[i] = samples[i * channels + c] * gain_;
  }
  AudioFrameView view;
  view.channels = channel_pointers;
  view.num_channels = channels;
  view.samples_per_channel = n;
  // A view the limiter cannot frame comes back untouched: the saturating
  // scaling below is then all that applies.
  limiter_->Process(view, nullptr);
  for (size_t c = 0; c < channels; ++c) {
    const float* block = channel_pointers[c];
    for (size_t i = 0; i < n; ++i)
      samples[i * channels + c] = nimbra::FloatS16ToS16Sample(block[i]);
  }
}

void NBRAudioVolumeController::ProcessFrame(NBRAudioFrame* frame) {
  if (frame == nullptr || frame->muted() ||
      frame->format() != NBRAudioFrame::kInt16) {
    return;
  }
  const size_t count = frame->samples_per_channel() * frame->num_channels();
  if (frame->data() == nullptr || frame->capacity() < count * sizeof(int16_t))
    return;
  ProcessSamples(frame->mutable_data(), frame->samples_per_channel(),
                 frame->num_channels(), frame->sample_rate_hz());
}

}  // namespace nbr
