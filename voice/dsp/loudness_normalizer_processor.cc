#include "voice/dsp/loudness_normalizer_processor.h"

#include <math.h>

#include <exception>
#include <new>

#include "voice/dsp/dsp_log.h"
#include "voice/dsp/node_frame.h"

namespace nbr {

namespace {

constexpr float kLoudnormToFloat = 1.0f / 32768.0f;

}  // namespace

std::unique_ptr<LoudnessNormalizerProcessor> CreateLoudnessNormalizer(
    int32_t sample_rate,
    int32_t channels) {
  if (sample_rate < 1 ||
      sample_rate > LoudnessNormalizerProcessor::kMaxSampleRate ||
      channels < 1 || channels > LoudnessNormalizerProcessor::kMaxChannels) {
    LogDspError("LoudnessNormalizerProcessor", "CreateLoudnessNormalizer",
                "refused, rate=%d channels=%d", sample_rate, channels);
    return nullptr;
  }
  std::unique_ptr<LoudnessNormalizerProcessor> p(
      new (std::nothrow) LoudnessNormalizerProcessor(sample_rate, channels));
  if (p == nullptr) {
    LogDspError("LoudnessNormalizerProcessor", "CreateLoudnessNormalizer",
                "allocation failed");
    return nullptr;
  }
  std::lock_guard<std::recursive_mutex> lock(p->mutex_);
  p->agc_ = loudness_agc_create(static_cast<size_t>(channels),
                                static_cast<float>(sample_rate));
  if (p->agc_ == nullptr) {
    return nullptr;
  }
  p->set_config(LoudnormConfig());
  if (!p->AllocateBuffersLocked()) {
    return nullptr;
  }
  p->limiter_ = limiter_create(static_cast<size_t>(channels),
                               static_cast<float>(sample_rate));
  if (p->limiter_ == nullptr) {
    return nullptr;
  }
  limiter_set_param(p->limiter_, 2, 0.0002f);
  limiter_set_param(p->limiter_, 3, 0.3f);
  return p;
}

LoudnessNormalizerProcessor::LoudnessNormalizerProcessor(int32_t sample_rate,
                                                         int32_t channels)
    : sample_rate_(sample_rate), channels_(channels) {}

LoudnessNormalizerProcessor::~LoudnessNormalizerProcessor() {
  loudness_agc_free(agc_);
  limiter_free(limiter_);
}

bool LoudnessNormalizerProcessor::AllocateBuffersLocked() {
  try {
    buffers_.assign(static_cast<size_t>(channels_),
                    std::vector<float>(static_cast<size_t>(buffer_frames_)));
    pointers_.resize(buffers_.size());
  } catch (const std::exception&) {
    buffers_.clear();
    pointers_.clear();
    LogDspError("LoudnessNormalizerProcessor", "process",
                "buffers not allocated, channels=%d frames=%d", channels_,
                buffer_frames_);
    return false;
  }
  for (size_t c = 0; c < buffers_.size(); ++c) {
    pointers_[c] = buffers_[c].data();
  }
  return true;
}

void LoudnessNormalizerProcessor::set_config(const LoudnormConfig& config) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  config_ = config;
  if (agc_ == nullptr) {
    return;
  }
  const float window = static_cast<float>(config_.window_duration);
  if (fabsf(window - loudness_agc_window(agc_)) > 0.001f) {
    loudness_agc_set_window(agc_, window);
  }
  loudness_agc_set_param(agc_, 0, static_cast<float>(config_.target_loudness));
  loudness_agc_set_param(agc_, 1, static_cast<float>(config_.noise_level));
  loudness_agc_set_param(agc_, 2, static_cast<float>(config_.peak_limit));
  loudness_agc_set_param(agc_, 3, static_cast<float>(config_.max_gain));
  loudness_agc_set_param(agc_, 4, static_cast<float>(config_.min_gain));
  loudness_agc_set_param(agc_, 6, static_cast<float>(config_.gain_decrease));
  loudness_agc_set_param(agc_, 5, static_cast<float>(config_.gain_increase));
}

void LoudnessNormalizerProcessor::process(NBRAudioFrame* frame) {
  int16_t* samples = NodeFrameWritable(frame);
  if (samples == nullptr) {
    return;
  }
  const int32_t rate = frame->sample_rate_hz();
  const int32_t channels = static_cast<int32_t>(frame->num_channels());
  const size_t n = frame->samples_per_channel();
  if (rate < 1 || rate > kMaxSampleRate || channels > kMaxChannels ||
      n > static_cast<size_t>(INT32_MAX)) {
    LogDspErrorOnce(&bad_frame_logged_, "LoudnessNormalizerProcessor",
                    "process", "frame refused, rate=%d channels=%d frames=%zu",
                    rate, channels, n);
    return;
  }
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  bool allocate = buffers_.size() != static_cast<size_t>(channels_);
  if (rate != sample_rate_ || channels != channels_ || agc_ == nullptr ||
      limiter_ == nullptr) {
    buffers_.clear();
    sample_rate_ = rate;
    channels_ = channels;
    loudness_agc_free(agc_);
    agc_ = loudness_agc_create(static_cast<size_t>(channels),
                               static_cast<float>(rate));
    set_config(config_);
    limiter_free(limiter_);
    limiter_ =
        limiter_create(static_cast<size_t>(channels), static_cast<float>(rate));
    allocate = true;
  }
  if (static_cast<int32_t>(n) > buffer_frames_) {
    buffer_frames_ = static_cast<int32_t>(n);
    allocate = true;
  }
  if (allocate && !AllocateBuffersLocked()) {
    return;
  }
  if (agc_ == nullptr || limiter_ == nullptr) {
    LogDspErrorOnce(&bad_frame_logged_, "LoudnessNormalizerProcessor",
                    "process", "no AGC or limiter, frame left as it came");
    return;
  }
  const size_t c_count = static_cast<size_t>(channels_);
  for (size_t c = 0; c < c_count; ++c) {
    float* x = pointers_[c];
    for (size_t i = 0; i < n; ++i) {
      x[i] = static_cast<float>(samples[i * c_count + c]) * kLoudnormToFloat;
    }
  }
  loudness_agc_process(agc_, pointers_.data(), pointers_.data(), n);
  limiter_process(limiter_, pointers_.data(), pointers_.data(), n);
  for (size_t c = 0; c < c_count; ++c) {
    const float* x = pointers_[c];
    for (size_t i = 0; i < n; ++i) {
      float v = x[i] * 32768.0f;
      v = v > 32767.0f ? 32767.0f : (v < -32768.0f ? -32768.0f : v);
      samples[i * c_count + c] = static_cast<int16_t>(v);
    }
  }
}

int32_t LoudnessNormalizerProcessor::sample_rate() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return sample_rate_;
}

int32_t LoudnessNormalizerProcessor::channels() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return channels_;
}

int32_t LoudnessNormalizerProcessor::buffer_frames() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return buffer_frames_;
}

float LoudnessNormalizerProcessor::agc_window() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return loudness_agc_window(agc_);
}

float LoudnessNormalizerProcessor::agc_gain() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return agc_ != nullptr ? agc_->gain : 1.0f;
}

float LoudnessNormalizerProcessor::limiter_param(int id) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return limiter_get_param(limiter_, id);
}

}  // namespace nbr
