#include "effects/music_dsp/dsp/interpolation.h"

#include <cmath>
#include <iterator>
#include <stdexcept>

namespace Melodan {
namespace VuzezAVO {
namespace DSP {

namespace {

constexpr const char* kZeroPointsText =
    "Can't construct LinearlyInterpolatingMap from zero points";

}  // namespace

std::string interpolationTypeName(int32_t type) {
  static const char* const names[] = {"Linear",     "Lagrange4", "Lagrange16",
                                      "Lagrange24", "Sinc32",    "Lanczos32"};
  if (type < 0 || type > 5)
    return "Unknown";
  return names[type];
}

int32_t interpolationTypeFromName(const std::string& name) {
  for (int32_t type = 0; type <= 5; ++type) {
    if (name == interpolationTypeName(type))
      return type;
  }
  return Lagrange16;
}

LinearlyInterpolatingMap::LinearlyInterpolatingMap(
    const std::map<double, double>& points)
    : points_(points) {
  if (points_.empty())
    throw std::invalid_argument(kZeroPointsText);
}

LinearlyInterpolatingMap::LinearlyInterpolatingMap(
    const std::vector<double>& values,
    double xMin,
    double xMax) {
  const size_t n = values.size();
  if (n == 0)
    throw std::invalid_argument(kZeroPointsText);
  if (n == 1) {
    points_[xMin] = values[0];
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    const double x = xMin + static_cast<double>(i) /
                                static_cast<double>(n - 1) * (xMax - xMin);
    points_[x] = values[i];
  }
}

double LinearlyInterpolatingMap::operator()(double x) const {
  // NaN compares false with every key, so a plain search would fall off the
  // front of the map; it gets the first point instead.
  if (std::isnan(x))
    return points_.begin()->second;
  auto upper = points_.lower_bound(x);
  if (upper == points_.begin())
    return upper->second;  // below or at the first key
  if (upper == points_.end())
    return std::prev(upper)->second;  // above the last key
  if (upper->first == x)
    return upper->second;
  auto lower = std::prev(upper);
  const double x0 = lower->first;
  const double y0 = lower->second;
  const double x1 = upper->first;
  const double y1 = upper->second;
  return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
}

float readTableWrapped(const float* table, int32_t n, float phase) {
  if (n < 1 || table == nullptr)
    return 0.0f;
  if (!std::isfinite(phase))
    return table[0];
  const float fraction = phase - std::floor(phase);
  float position = fraction * static_cast<float>(n);
  int32_t i = static_cast<int32_t>(position);
  if (i >= n) {
    // A fraction that rounded up to 1 is the start of the next cycle.
    i = 0;
    position = 0.0f;
  }
  int32_t j = i + 1;
  if (j >= n)
    j = 0;
  return table[i] + (table[j] - table[i]) * (position - static_cast<float>(i));
}

uint32_t nextPowerOfTwo(uint32_t v) {
  v -= 1;
  v |= v >> 1;
  v |= v >> 2;
  v |= v >> 4;
  v |= v >> 8;
  v |= v >> 16;
  return v + 1;
}

bool isPowerOfTwo(int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  return u != 0 && (u & (u - 1)) == 0;
}

bool approximatelyEqual(float a, float b) {
  return std::fabs(a - b) <= 0.00000011920929f;
}

}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan
