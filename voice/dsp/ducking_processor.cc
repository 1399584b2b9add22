#include "voice/dsp/ducking_processor.h"

#include <exception>

#include "voice/dsp/dsp_log.h"
#include "voice/dsp/node_frame.h"

namespace nbr {

namespace {

constexpr float kDuckingToFloat = 1.0f / 32768.0f;

}  // namespace

DuckingProcessor::DuckingProcessor() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  RebuildDuckerLocked();
  ReallocateLocked();
}

DuckingProcessor::~DuckingProcessor() {
  ducker_free(ducker_);
}

void DuckingProcessor::ApplyConfigLocked() {
  ducker_set_param(ducker_, 1, config_.speech_thres_dbfs);
  ducker_set_param(ducker_, 2, config_.gain_db);
  ducker_set_param(ducker_, 5, config_.hold_time_s);
  ducker_set_param(ducker_, 3, config_.attack_time_s);
  ducker_set_param(ducker_, 4, config_.release_time_s);
}

bool DuckingProcessor::RebuildDuckerLocked() {
  ducker_free(ducker_);
  ducker_ = ducker_create(static_cast<size_t>(channels_),
                          static_cast<float>(sample_rate_));
  if (ducker_ == nullptr) {
    return false;
  }
  ApplyConfigLocked();
  return true;
}

bool DuckingProcessor::ReallocateLocked() {
  try {
    const size_t frames = static_cast<size_t>(buffer_frames_);
    buffers_.assign(static_cast<size_t>(channels_), std::vector<float>(frames));
    pointers_.resize(buffers_.size());
    side_.assign(frames, 0.0f);
  } catch (const std::exception&) {
    buffers_.clear();
    pointers_.clear();
    side_.clear();
    LogDspError("DuckingProcessor", "process",
                "work buffers not allocated, channels=%d frames=%d", channels_,
                buffer_frames_);
    return false;
  }
  for (size_t c = 0; c < buffers_.size(); ++c) {
    pointers_[c] = buffers_[c].data();
  }
  return true;
}

void DuckingProcessor::set_config(const DuckingConfig& config) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  config_ = config;
  ApplyConfigLocked();
}

float DuckingProcessor::gain() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return ducker_ != nullptr ? ducker_->gain : 1.0f;
}

void DuckingProcessor::process(NBRAudioFrame* main, const NBRAudioFrame* side) {
  int16_t* samples = NodeFrameWritable(main);
  if (samples == nullptr) {
    return;
  }
  const int32_t channels = static_cast<int32_t>(main->num_channels());
  const int32_t rate = main->sample_rate_hz();
  const size_t n = main->samples_per_channel();
  if (rate < 1 || n > static_cast<size_t>(INT32_MAX)) {
    LogDspErrorOnce(&bad_frame_logged_, "DuckingProcessor", "process",
                    "main frame refused, rate=%d frames=%zu", rate, n);
    return;
  }
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  bool rebuild = ducker_ == nullptr;
  bool reallocate = buffers_.size() != static_cast<size_t>(channels_) ||
                    side_.size() != static_cast<size_t>(buffer_frames_);
  if (channels != channels_) {
    channels_ = channels;
    rebuild = reallocate = true;
  }
  if (rate != sample_rate_) {
    sample_rate_ = rate;
    rebuild = true;
  }
  if (static_cast<int32_t>(n) > buffer_frames_) {
    buffer_frames_ = static_cast<int32_t>(n);
    reallocate = true;
  }
  if (reallocate && !ReallocateLocked()) {
    return;
  }
  if (rebuild && !RebuildDuckerLocked()) {
    return;
  }

  // Mono side-chain over the main frame's length; what the side-chain frame
  // does not carry is silence.
  const int16_t* side_samples = NodeFrameReadable(side);
  size_t side_n = 0;
  size_t side_channels = 0;
  if (side_samples != nullptr) {
    side_channels = side->num_channels();
    side_n = side->samples_per_channel() < n ? side->samples_per_channel() : n;
  }
  for (size_t i = 0; i < side_n; ++i) {
    int64_t sum = 0;
    for (size_t c = 0; c < side_channels; ++c) {
      sum += side_samples[i * side_channels + c];
    }
    side_[i] = static_cast<float>(sum) / static_cast<float>(side_channels) *
               kDuckingToFloat;
  }
  for (size_t i = side_n; i < n; ++i) {
    side_[i] = 0.0f;
  }

  const size_t c_count = static_cast<size_t>(channels_);
  for (size_t c = 0; c < c_count; ++c) {
    float* x = pointers_[c];
    for (size_t i = 0; i < n; ++i) {
      x[i] = static_cast<float>(samples[i * c_count + c]) * kDuckingToFloat;
    }
  }
  ducker_process(ducker_, pointers_.data(), side_.data(), pointers_.data(), n);
  for (size_t c = 0; c < c_count; ++c) {
    const float* x = pointers_[c];
    for (size_t i = 0; i < n; ++i) {
      // A ducking gain above 0 dB may pass full scale: saturate.
      float v = x[i] * 32768.0f;
      v = v > 32767.0f ? 32767.0f : (v < -32768.0f ? -32768.0f : v);
      samples[i * c_count + c] = static_cast<int16_t>(v);
    }
  }
}

}  // namespace nbr
