#include "voice/effects/audio_spatializer.h"

#include <math.h>

namespace nbr {

namespace audio_spatializer_internal {

constexpr int32_t kRenderRate = 48000;
// The limiter holds peaks 6 dB below a full scale of 32768.
constexpr float kLimiterThresholdDb = -6.0f;
constexpr float kLimiterFullScale = 32768.0f;

}  // namespace audio_spatializer_internal

AudioSpatializer::AudioSpatializer(size_t channels,
                                   size_t samples_per_channel,
                                   int32_t sample_rate)
    : channels_(static_cast<int64_t>(channels)),
      capacity_(static_cast<int64_t>(samples_per_channel)),
      frame_count_(static_cast<int64_t>(samples_per_channel)),
      sample_rate_(sample_rate),
      mono_(2 * samples_per_channel, 0.0f),
      stereo_((channels > 2 ? channels : 2) * samples_per_channel, 0.0f),
      limited_(stereo_.size(), 0.0f),
      pcm_(2 * samples_per_channel, 0) {
  using namespace audio_spatializer_internal;
  if (sample_rate == kRenderRate)
    renderer_ = spatial_renderer_create(0.0f);
  limiter_ = limiter_create(
      2, static_cast<float>(sample_rate > 0 ? sample_rate : kRenderRate));
  limiter_set_param(limiter_, 1, kLimiterThresholdDb);
  limiter_set_param(limiter_, 5, kLimiterFullScale);
}

AudioSpatializer::~AudioSpatializer() {
  // Whatever the rate now: a renderer made when the rate left 48000 is
  // freed too, and with the last one the shared tables.
  spatial_renderer_free(renderer_);
  limiter_free(limiter_);
}

void AudioSpatializer::SetDirection(float x, float y, float z) {
  const float values[3] = {x, y, z};
  for (int i = 0; i < 3; ++i) {
    if (isfinite(values[i]))
      direction_[i] = values[i];
  }
}

void AudioSpatializer::SetDirectivityAngle(float degrees) {
  if (isfinite(degrees))
    directivity_angle_ = degrees;
}

void AudioSpatializer::SetSampleRate(int32_t rate) {
  using audio_spatializer_internal::kRenderRate;
  if (rate != sample_rate_ && sample_rate_ == kRenderRate) {
    spatial_renderer_free(renderer_);
    renderer_ = spatial_renderer_create(0.0f);
  }
  sample_rate_ = rate;
}

void AudioSpatializer::RenderMono(const float* mono) {
  if (mono == nullptr)
    return;
  target_azimuth_ = direction_[1];
  if (target_azimuth_ - smoothed_azimuth_ > 180.0f)
    smoothed_azimuth_ += 360.0f;
  else if (target_azimuth_ - smoothed_azimuth_ < -180.0f)
    smoothed_azimuth_ -= 360.0f;
  if (target_azimuth_ > smoothed_azimuth_ + kMaxAzimuthStep)
    smoothed_azimuth_ += kMaxAzimuthStep;
  else if (target_azimuth_ < smoothed_azimuth_ - kMaxAzimuthStep)
    smoothed_azimuth_ -= kMaxAzimuthStep;
  else
    smoothed_azimuth_ = target_azimuth_;
  if (sample_rate_ != audio_spatializer_internal::kRenderRate ||
      renderer_ == nullptr)
    return;
  const int64_t n = frame_count_ < capacity_ ? frame_count_ : capacity_;
  spatial_renderer_set_azimuth(renderer_, smoothed_azimuth_);
  spatial_renderer_set_directivity_angle(renderer_, directivity_angle_);
  spatial_renderer_process(renderer_, mono, stereo_.data(),
                           stereo_.data() + capacity_, n);
}

void AudioSpatializer::ProcessFrame(NBRAudioFrame* frame) {
  using audio_spatializer_internal::kRenderRate;
  if (frame == nullptr)
    return;
  const int32_t rate = frame->sample_rate_hz();
  SetSampleRate(rate);
  const int64_t n = static_cast<int64_t>(frame->samples_per_channel());
  const size_t in_channels = frame->num_channels();
  // Only what was rendered goes out: another rate, a frame larger than the
  // buffers, an empty or non-int16 frame stays as it came.
  if (rate != kRenderRate || renderer_ == nullptr || n <= 0 || n > capacity_ ||
      in_channels == 0 || frame->data() == nullptr ||
      frame->capacity() < static_cast<size_t>(n) * in_channels * 2)
    return;
  frame_count_ = n;
  const int16_t* in = frame->data();
  if (in_channels == 2) {
    for (int64_t i = 0; i < n; ++i)
      mono_[i] = (static_cast<float>(in[2 * i]) + in[2 * i + 1]) * 0.5f;
  } else {
    for (int64_t i = 0; i < n; ++i)
      mono_[i] = in[i];
  }
  RenderMono(mono_.data());
  float* out_ch[2] = {stereo_.data(), stereo_.data() + capacity_};
  float* lim_ch[2] = {limited_.data(), limited_.data() + capacity_};
  if (limiter_ != nullptr) {
    limiter_process(limiter_, out_ch, lim_ch, static_cast<size_t>(n));
  } else {
    for (int c = 0; c < 2; ++c) {
      for (int64_t i = 0; i < n; ++i)
        lim_ch[c][i] = out_ch[c][i];
    }
  }
  for (int64_t i = 0; i < n; ++i) {
    for (int c = 0; c < 2; ++c) {
      // Limited below full scale; the clamp keeps a failed limiter safe.
      float v = lim_ch[c][i];
      v = v > 32767.0f ? 32767.0f : (v < -32768.0f ? -32768.0f : v);
      if (v != v)
        v = 0.0f;
      pcm_[2 * i + c] = static_cast<int16_t>(v);
    }
  }
  frame->UpdateData(pcm_.data(), static_cast<size_t>(n) * 2 * sizeof(int16_t),
                    NBRAudioFrame::kInt16, rate, 2);
}

}  // namespace nbr
