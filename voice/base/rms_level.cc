#include "voice/base/rms_level.h"

#include <math.h>

namespace nbr {

namespace rms_level_internal {

// 10^(-127/10) x 2^30: mean squares at or below it read as level 127.
constexpr double kMinMeanSquare = 0.00021423966;
constexpr double kFullScaleSquare = 1073741824.0;  // 2^30 = 32768^2

}  // namespace rms_level_internal

void RmsLevel::Analyze(const int16_t* samples, size_t count) {
  if (samples == nullptr)
    return;
  double sum = 0.0;
  for (size_t i = 0; i < count; ++i) {
    const double v = samples[i];
    sum += v * v;
  }
  sum_square_ += sum;
  sample_count_ += count;
}

void RmsLevel::AnalyzeMuted(size_t count) {
  sample_count_ += count;
}

int RmsLevel::Average() {
  namespace internal = rms_level_internal;
  const double mean_square =
      sample_count_ > 0 ? sum_square_ / static_cast<double>(sample_count_)
                        : 0.0;
  sum_square_ = 0.0;
  sample_count_ = 0;
  if (mean_square <= internal::kMinMeanSquare)
    return 127;
  const double level =
      -10.0 * log10(mean_square / internal::kFullScaleSquare) + 0.5;
  return level < 0.0 ? 0 : static_cast<int>(level);
}

}  // namespace nbr
