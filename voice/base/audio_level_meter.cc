#include "voice/base/audio_level_meter.h"

#include <math.h>
#include <stdlib.h>

#include <algorithm>

namespace nbr {

void AudioLevelMeter::Update(const int16_t* samples,
                             size_t count,
                             bool muted,
                             double duration_s) {
  if (samples == nullptr || count == 0)
    return;
  int32_t peak = 0;
  if (!muted) {
    for (size_t i = 0; i < count; ++i)
      peak = std::max(peak, abs(static_cast<int32_t>(samples[i])));
    peak = std::min(peak, 32767);  // -32768 counts as full scale
  }
  std::lock_guard<std::mutex> lock(mutex_);
  running_peak_ = std::max(running_peak_, peak);
  if (++peak_count_ >= kPeakUpdates) {
    published_peak_ = static_cast<int16_t>(running_peak_);
    running_peak_ /= 4;
    peak_count_ = 0;
  }
  const double ratio = peak / 32767.0;
  total_energy_ += ratio * ratio * duration_s;
  total_duration_ += duration_s;
}

void AudioLevelMeter::ComputeLevel(const NBRAudioFrame& frame,
                                   double duration_s) {
  const size_t count = frame.samples_per_channel() * frame.num_channels();
  if (frame.data() == nullptr || frame.capacity() < count * sizeof(int16_t))
    return;
  Update(frame.data(), count, frame.muted(), duration_s);
}

void AudioLevelMeter::UpdateRmsLevel(const int16_t* samples, size_t count) {
  double sum = 0.0;
  if (samples != nullptr) {
    for (size_t i = 0; i < count; ++i) {
      const double v = samples[i];
      sum += v * v;
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  rms_sum_ += sum;
  rms_samples_ += samples != nullptr ? count : 0;
  if (++rms_count_ < kRmsUpdates)
    return;
  const double mean_square =
      rms_samples_ > 0 ? rms_sum_ / static_cast<double>(rms_samples_) : 0.0;
  double level = 127.0;
  if (mean_square > 0.0) {
    level = -10.0 * log10(mean_square / 1073741824.0);
    level = std::min(127.0, std::max(0.0, level));
  }
  rms_level_db_ = level;
  rms_sum_ = 0.0;
  rms_samples_ = 0;
  rms_count_ = 0;
}

int16_t AudioLevelMeter::LevelFullRange() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return published_peak_;
}

double AudioLevelMeter::RmsLevelDb() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rms_level_db_;
}

double AudioLevelMeter::TotalEnergy() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return total_energy_;
}

double AudioLevelMeter::TotalDuration() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return total_duration_;
}

void AudioLevelMeter::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  running_peak_ = 0;
  published_peak_ = 0;
  peak_count_ = 0;
  total_energy_ = 0.0;
  total_duration_ = 0.0;
  rms_sum_ = 0.0;
  rms_samples_ = 0;
  rms_count_ = 0;
  rms_level_db_ = 127.0;
}

void AudioLevelMeter::ResetRms() {
  std::lock_guard<std::mutex> lock(mutex_);
  rms_sum_ = 0.0;
  rms_samples_ = 0;
  rms_count_ = 0;
  rms_level_db_ = 127.0;
}

}  // namespace nbr
