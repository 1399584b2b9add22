#include "voice/base/rms_level.h"

#include <math.h>

namespace nbr {

namespace rms_level_internal {

// 10^(-127/10) x 32768^2: mean squares at or below it read as level 127.
constexpr float kMinMeanSquare = 0.00021423966f;
constexpr float kFullScaleSquare = 1073741824.0f;  // 32768^2

int LevelOf(float mean_square) {
  if (!(mean_square > kMinMeanSquare))
    return 127;
  return static_cast<int>(-10.0f * log10f(mean_square / kFullScaleSquare) +
                          0.5f);
}

}  // namespace rms_level_internal

void AudioRmsLevel::Reset() {
  sum_square_ = 0.0f;
  sample_count_ = 0;
  max_sum_square_ = 0.0f;
  block_size_ = 0;
}

void AudioRmsLevel::CheckBlockSize(size_t count) {
  if (count != block_size_) {
    Reset();
    block_size_ = count;
  }
}

void AudioRmsLevel::Analyze(const int16_t* samples, size_t count) {
  if (samples == nullptr || count == 0)
    return;
  CheckBlockSize(count);
  float s = 0.0f;
  for (size_t i = 0; i < count; ++i) {
    const float v = samples[i];
    s += v * v;
  }
  sum_square_ += s;
  sample_count_ += count;
  if (s > max_sum_square_)
    max_sum_square_ = s;
}

void AudioRmsLevel::AnalyzeMuted(size_t count) {
  CheckBlockSize(count);
  sample_count_ += count;
}

int AudioRmsLevel::Average() {
  const int level = sample_count_ == 0
                        ? 127
                        : rms_level_internal::LevelOf(
                              sum_square_ / static_cast<float>(sample_count_));
  Reset();
  return level;
}

AudioRmsLevel::Levels AudioRmsLevel::AverageAndPeak() {
  if (sample_count_ == 0) {
    Reset();
    return {127, 127};
  }
  const int peak = block_size_ == 0
                       ? 127
                       : rms_level_internal::LevelOf(
                             max_sum_square_ / static_cast<float>(block_size_));
  const int average = Average();
  return {average, peak};
}

}  // namespace nbr
