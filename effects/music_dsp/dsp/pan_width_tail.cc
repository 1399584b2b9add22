#include "effects/music_dsp/dsp/pan_width_tail.h"

#include <array>
#include <cmath>
#include <limits>

namespace Melodan {
namespace VuzezAVO {
namespace DSP {

namespace {

constexpr int32_t kPanTableSize = 128;

// One sine period; built on first use (a function-local static, so no order
// of initialisation across files matters).
const std::array<double, kPanTableSize + 1>& panTable() {
  static const std::array<double, kPanTableSize + 1> table = [] {
    std::array<double, kPanTableSize + 1> t{};
    const double pi = static_cast<double>(3.1415927410125732f);
    for (int32_t i = 0; i <= kPanTableSize; ++i)
      t[i] = std::sin(static_cast<double>(i) / kPanTableSize * 2.0 * pi);
    return t;
  }();
  return table;
}

float clampUnitInterval(float x) {
  if (!(x > 0.0f))
    return 0.0f;
  return x < 1.0f ? x : 1.0f;
}

}  // namespace

std::pair<float, float> equalPowerPan(float pan) {
  const std::array<double, kPanTableSize + 1>& t = panTable();
  const double x = 32.0 * clampUnitInterval(pan);
  const int32_t i = static_cast<int32_t>(x);
  const double f = x - i;
  const double root2 = static_cast<double>(1.41421354f);
  const double left = root2 * (t[32 + i] + f * (t[33 + i] - t[32 + i]));
  const double right = root2 * (t[i] + f * (t[i + 1] - t[i]));
  return {static_cast<float>(left), static_cast<float>(right)};
}

std::pair<float, float> applyStereoWidth(std::pair<float, float> leftRight,
                                         float width) {
  const float mid = (leftRight.first + leftRight.second) * 0.5f *
                    clampUnitInterval(2.0f - width);
  const float side =
      (leftRight.first - leftRight.second) * 0.5f * clampUnitInterval(width);
  return {mid + side, mid - side};
}

int32_t echoTailLength(int32_t delaySamples,
                       float feedback,
                       float thresholdDb) {
  constexpr int32_t kEndless = std::numeric_limits<int32_t>::max();
  const float level = std::pow(10.0f, thresholdDb / 20.0f);
  const float l = std::log10(level);
  float divisor;
  if (feedback == 0.0f) {
    divisor = -std::numeric_limits<float>::max();
  } else {
    // A negative gain repeats with alternating sign: its tail is that of
    // |g|; |g| >= 1 never decays.
    const float magnitude = std::fabs(feedback);
    if (!std::isfinite(magnitude) || magnitude >= 1.0f)
      return kEndless;
    divisor = std::log10(magnitude);
    if (divisor == 0.0f)
      return kEndless;
  }
  const float tail = (l / divisor + 1.0f) * static_cast<float>(delaySamples);
  if (std::isnan(tail))
    return kEndless;
  // 2^31 is the first float beyond the int range.
  if (tail >= 2147483648.0f)
    return kEndless;
  if (tail <= -2147483648.0f)
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(tail);
}

}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan
