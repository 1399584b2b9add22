#include "voice/dsp/audio_delay_processor.h"

#include <exception>

#include "voice/dsp/dsp_log.h"
#include "voice/dsp/node_frame.h"

namespace nbr {

namespace {

constexpr float kDelayToFloat = 1.0f / 32768.0f;

}  // namespace

AudioDelayProcessor::AudioDelayProcessor() {
  std::lock_guard<std::mutex> lock(mutex_);
  RebuildLineLocked(static_cast<size_t>(max_delay_));
  ReallocateBuffersLocked();
}

AudioDelayProcessor::~AudioDelayProcessor() {
  delay_line_free(line_);
}

bool AudioDelayProcessor::RebuildLineLocked(size_t capacity) {
  delay_line_free(line_);
  line_ = delay_line_create(static_cast<size_t>(channels_), capacity);
  return line_ != nullptr;
}

bool AudioDelayProcessor::ReallocateBuffersLocked() {
  try {
    buffers_.assign(static_cast<size_t>(channels_),
                    std::vector<float>(static_cast<size_t>(buffer_frames_)));
    pointers_.resize(buffers_.size());
  } catch (const std::exception&) {
    buffers_.clear();
    pointers_.clear();
    LogDspError("AudioDelayProcessor", "process_interleaved",
                "work buffers not allocated, channels=%d frames=%d", channels_,
                buffer_frames_);
    return false;
  }
  for (size_t c = 0; c < buffers_.size(); ++c) {
    pointers_[c] = buffers_[c].data();
  }
  return true;
}

void AudioDelayProcessor::set_delay_ms(int32_t ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (ms < 0) {
    LogDspError("AudioDelayProcessor", "set_delay_ms",
                "negative delay %d ms taken as 0", ms);
    ms = 0;
  }
  if (ms > delay_limit_ms_) {
    LogDspError("AudioDelayProcessor", "set_delay_ms",
                "delay %d ms above the limit of %d ms refused, keeping %d ms",
                ms, delay_limit_ms_, delay_ms_.load());
    return;
  }
  delay_ms_.store(ms, std::memory_order_relaxed);
}

void AudioDelayProcessor::set_delay_limit_ms(int32_t ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (ms < 0) {
    LogDspError("AudioDelayProcessor", "set_delay_limit_ms",
                "negative limit %d ms refused", ms);
    return;
  }
  delay_limit_ms_ = ms;
}

void AudioDelayProcessor::set_max_delay(int32_t samples) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (samples < 1) {
    LogDspError("AudioDelayProcessor", "set_max_delay", "capacity %d refused",
                samples);
    return;
  }
  if (samples == max_delay_ && line_ != nullptr) {
    return;
  }
  max_delay_ = samples;
  RebuildLineLocked(static_cast<size_t>(max_delay_));
}

int32_t AudioDelayProcessor::max_delay() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return max_delay_;
}

void AudioDelayProcessor::process_frame(NBRAudioFrame* frame) {
  int16_t* samples = NodeFrameWritable(frame);
  if (samples == nullptr) {
    return;
  }
  process_interleaved(samples, static_cast<int32_t>(frame->num_channels()),
                      frame->sample_rate_hz(),
                      static_cast<int32_t>(frame->samples_per_channel()));
}

void AudioDelayProcessor::process_interleaved(int16_t* samples,
                                              int32_t channels,
                                              int32_t sample_rate,
                                              int32_t frames) {
  if (samples == nullptr) {
    return;
  }
  if (channels < 1 || channels > kMaxChannels || sample_rate < 1 ||
      sample_rate > kMaxSampleRate || frames < 0) {
    LogDspErrorOnce(&bad_frame_logged_, "AudioDelayProcessor",
                    "process_interleaved",
                    "frame refused, channels=%d rate=%d frames=%d", channels,
                    sample_rate, frames);
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (channels != channels_) {
    channels_ = channels;
    RebuildLineLocked(static_cast<size_t>(max_delay_));
    ReallocateBuffersLocked();
  }
  // 64 bits: rate x delay passes int32 beyond about 44.7 s at 48 kHz. The
  // delay is at most the limit and the rate at most kMaxSampleRate, so d
  // fits int32 for any limit below 5592 s; larger products are capped.
  int64_t d = static_cast<int64_t>(sample_rate) * delay_ms_.load() / 1000;
  if (d > INT32_MAX - 1) {
    d = INT32_MAX - 1;
  }
  if (d > max_delay_) {
    max_delay_ = static_cast<int32_t>(d);
    RebuildLineLocked(static_cast<size_t>(max_delay_));
  }
  if (line_ == nullptr) {
    LogDspErrorOnce(
        &bad_frame_logged_, "AudioDelayProcessor", "process_interleaved",
        "no delay line for %d samples, frame left as it came", max_delay_);
    return;
  }
  delay_line_set_delay(line_, static_cast<size_t>(d));
  if (frames > buffer_frames_ || buffers_.size() != pointers_.size() ||
      buffers_.size() != static_cast<size_t>(channels_)) {
    if (frames > buffer_frames_) {
      buffer_frames_ = frames;
    }
    if (!ReallocateBuffersLocked()) {
      return;
    }
  }
  const size_t n = static_cast<size_t>(frames);
  const size_t c_count = static_cast<size_t>(channels_);
  for (size_t c = 0; c < c_count; ++c) {
    float* x = pointers_[c];
    for (size_t i = 0; i < n; ++i) {
      x[i] = static_cast<float>(samples[i * c_count + c]) * kDelayToFloat;
    }
  }
  delay_line_process(line_, pointers_.data(), n);
  for (size_t c = 0; c < c_count; ++c) {
    const float* x = pointers_[c];
    for (size_t i = 0; i < n; ++i) {
      samples[i * c_count + c] = static_cast<int16_t>(x[i] * 32768.0f);
    }
  }
}

}  // namespace nbr
