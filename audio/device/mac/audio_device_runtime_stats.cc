#include "audio/device/mac/audio_device_runtime_stats.h"

namespace vexo {

AudioDeviceRuntimeStats::AudioDeviceRuntimeStats(
    AudioDeviceEventObserver* owner)
    : owner_(owner) {}

void AudioDeviceRuntimeStats::attach_audio_input(AudioInputTransport* sink) {
  std::lock_guard<std::mutex> lock(lock_);
  sink_ = sink;
}

void AudioDeviceRuntimeStats::dettach_audio_input() {
  std::lock_guard<std::mutex> lock(lock_);
  sink_ = nullptr;
}

void AudioDeviceRuntimeStats::attach_audio_output(
    AudioOutputTransport* source) {
  std::lock_guard<std::mutex> lock(lock_);
  source_ = source;
}

void AudioDeviceRuntimeStats::dettach_audio_output() {
  std::lock_guard<std::mutex> lock(lock_);
  source_ = nullptr;
}

void AudioDeviceRuntimeStats::reset_check_points(int32_t) {}

int32_t AudioDeviceRuntimeStats::RecordedDataIsAvailable(
    const void* samples,
    size_t samples_per_channel,
    size_t bytes_per_frame,
    size_t channels,
    uint32_t sample_rate,
    uint32_t total_delay_ms,
    int32_t clock_drift,
    uint32_t current_mic_level,
    bool key_pressed,
    uint32_t& new_mic_level,
    bool first) {
  std::lock_guard<std::mutex> lock(lock_);
  if (sink_ == nullptr)
    return 0;
  return sink_->RecordedDataIsAvailable(
      samples, samples_per_channel, bytes_per_frame, channels, sample_rate,
      total_delay_ms, clock_drift, current_mic_level, key_pressed,
      new_mic_level, first);
}

void AudioDeviceRuntimeStats::on_recording_state(bool started) {
  std::lock_guard<std::mutex> lock(lock_);
  if (sink_ != nullptr)
    sink_->on_recording_state(started);
}

int32_t AudioDeviceRuntimeStats::FillPlayoutData(size_t samples_per_channel,
                                                 size_t bytes_per_frame,
                                                 size_t channels,
                                                 uint32_t sample_rate,
                                                 void* buffer,
                                                 size_t& samples_out,
                                                 int64_t* elapsed_time_ms,
                                                 int64_t* ntp_time_ms,
                                                 bool first) {
  std::lock_guard<std::mutex> lock(lock_);
  if (source_ == nullptr) {
    samples_out = 0;
    return 0;
  }
  return source_->FillPlayoutData(samples_per_channel, bytes_per_frame,
                                  channels, sample_rate, buffer, samples_out,
                                  elapsed_time_ms, ntp_time_ms, first);
}

void AudioDeviceRuntimeStats::on_playout_state(bool started) {
  std::lock_guard<std::mutex> lock(lock_);
  if (source_ != nullptr)
    source_->on_playout_state(started);
}

}  // namespace vexo
