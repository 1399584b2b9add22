#include "base/rtc/random.h"

#include <cmath>

namespace rtc {

namespace {
constexpr double kTwoToMinus64 = 5.421010862427522e-20;  // 2^-64
constexpr double kPi = 3.14159265358979323846;
}  // namespace

Random::Random(uint64_t seed) : state_(seed) {}

uint32_t Random::RandUpTo(uint32_t t) {
  const uint64_t x = static_cast<uint32_t>(NextOutput());
  return static_cast<uint32_t>((x * (static_cast<uint64_t>(t) + 1)) >> 32);
}

int32_t Random::Rand(int32_t low, int32_t high) {
  const uint64_t x = static_cast<uint32_t>(NextOutput());
  const uint64_t range = static_cast<uint64_t>(static_cast<uint32_t>(high) -
                                               static_cast<uint32_t>(low)) +
                         1;
  return static_cast<int32_t>(static_cast<int64_t>(low) +
                              static_cast<int64_t>((x * range) >> 32));
}

float Random::RandFloat() {
  // Doubles just below 1 round up to 1.0f; keep the result below 1.
  const float value = static_cast<float>(RandDouble());
  return value < 1.0f ? value : std::nextafter(1.0f, 0.0f);
}

double Random::RandDouble() {
  return static_cast<double>(NextOutput() - 1) * kTwoToMinus64;
}

bool Random::RandBool() {
  return (NextOutput() >> 31) & 1;
}

double Random::Gaussian(double mean, double standard_deviation) {
  const double u1 = static_cast<double>(NextOutput()) * kTwoToMinus64;
  const double u2 = static_cast<double>(NextOutput()) * kTwoToMinus64;
  return mean + standard_deviation * std::sqrt(-2 * std::log(u1)) *
                    std::cos(2 * kPi * u2);
}

double Random::Exponential(double lambda) {
  const double uniform = static_cast<double>(NextOutput() - 1) * kTwoToMinus64;
  return -std::log(uniform) / lambda;
}

}  // namespace rtc
