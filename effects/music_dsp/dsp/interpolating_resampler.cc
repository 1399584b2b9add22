#include "effects/music_dsp/dsp/interpolating_resampler.h"

#include <algorithm>
#include <cmath>

namespace Melodan {
namespace VuzezAVO {
namespace DSP {

namespace {

constexpr int32_t kResamplerLatency[] = {1, 2, 8, 12, 16, 16};
constexpr float kKernelEpsilon = 1.1920929e-7f;  // 2^-23
constexpr double kResamplerPi = 3.14159265358979323846;

bool usableRatio(double ratio) {
  return std::isfinite(ratio) && ratio > 0.0;
}

// c_k = 1 / prod_{j != k} (k - j) for the nodes 0 .. order.
template <int32_t kOrder>
struct LagrangeConstants {
  LagrangeConstants() {
    for (int32_t k = 0; k <= kOrder; ++k) {
      double product = 1.0;
      for (int32_t j = 0; j <= kOrder; ++j) {
        if (j != k)
          product *= static_cast<double>(k - j);
      }
      values[k] = static_cast<float>(1.0 / product);
    }
  }
  float values[kOrder + 1];
};

const float* lagrangeConstants(int32_t order) {
  static const LagrangeConstants<16> sixteen;
  static const LagrangeConstants<24> twentyFour;
  return order == 16 ? sixteen.values : twentyFour.values;
}

int32_t kernelOrder(int32_t type) {
  switch (type) {
    case Lagrange4:
      return 4;
    case Lagrange16:
      return 16;
    case Lagrange24:
      return 24;
    default:
      return 32;
  }
}

}  // namespace

InterpolatingResampler::InterpolatingResampler(int32_t type, double ratio)
    : type_(type) {
  setRatio(usableRatio(ratio) ? ratio : 1.0);
  ring_.fill(0.0f);
  gathered_.fill(0.0f);
  reset();
}

void InterpolatingResampler::setRatio(double ratio) {
  if (!usableRatio(ratio))
    return;
  ratio_ = ratio;
  step_ = 1.0 / ratio;
}

void InterpolatingResampler::write(float sample) {
  writeIndex_ = writeIndex_ + 1 >= kRingLength ? 0 : writeIndex_ + 1;
  ring_[writeIndex_] = sample;
}

void InterpolatingResampler::writeBlock(const float* input, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    write(input[i]);
}

float InterpolatingResampler::read() {
  if (type_ < Linear || type_ > Lanczos32)
    return 0.0f;
  const double whole = std::floor(readPosition_);
  fraction_ = static_cast<float>(readPosition_ - whole);
  // The position stays in [0, L), so whole + L - 1 is never negative.
  index0_ = (static_cast<int32_t>(whole) + kRingLength - 1) % kRingLength;
  index1_ = (index0_ + 1) % kRingLength;

  float value = 0.0f;
  if (type_ == Linear) {
    value = ring_[index0_] + (ring_[index1_] - ring_[index0_]) * fraction_;
  } else {
    const int32_t order = kernelOrder(type_);
    for (int32_t k = 0; k < order; ++k) {
      int32_t index = (index0_ - order + 1 + k) % kRingLength;
      if (index < 0)
        index += kRingLength;
      gathered_[k] = ring_[index];
    }
    gathered_[order] = ring_[index1_];
    if (fraction_ < kKernelEpsilon) {
      value = gathered_[order / 2];
    } else if (fraction_ > 1.0f - kKernelEpsilon) {
      value = gathered_[order / 2 + 1];
    } else if (order <= 24) {
      value = lagrange(order, static_cast<float>(order / 2) + fraction_);
    } else {
      value = windowedSinc(type_ == Lanczos32);
    }
  }

  double next = readPosition_ + step_;
  if (next >= kRingLength) {
    next -= kRingLength;
    // A step longer than the ring (an absurdly small ratio) still lands in
    // the ring.
    if (next >= kRingLength)
      next = std::fmod(next, static_cast<double>(kRingLength));
  }
  readPosition_ = next;
  positionAfterLastRead_ = next;
  return value;
}

float InterpolatingResampler::lagrange(int32_t order, float x) {
  const float* v = gathered_.data();
  if (order == 4) {
    const float a = x, b = x - 1.0f, c = x - 2.0f, d = x - 3.0f, e = x - 4.0f;
    return v[0] * (b * c * d * e / 24.0f) - v[1] * (a * c * d * e / 6.0f) +
           v[2] * (a * b * d * e / 4.0f) - v[3] * (a * b * c * e / 6.0f) +
           v[4] * (a * b * c * d / 24.0f);
  }
  const float* constants = lagrangeConstants(order);
  // prefix[k] = prod_{j<k} (x - j); the suffix product runs backwards.
  float prefix[25];
  prefix[0] = 1.0f;
  for (int32_t k = 1; k <= order; ++k)
    prefix[k] = prefix[k - 1] * (x - static_cast<float>(k - 1));
  float sum = 0.0f;
  float suffix = 1.0f;
  for (int32_t k = order; k >= 0; --k) {
    sum += v[k] * constants[k] * prefix[k] * suffix;
    suffix *= x - static_cast<float>(k);
  }
  return sum;
}

float InterpolatingResampler::windowedSinc(bool lanczos) {
  const double f = fraction_;
  float sum = 0.0f;
  for (int32_t k = 0; k <= 32; ++k) {
    const double h = 16.0 + f - k;
    float term = gathered_[k] / static_cast<float>(h);
    if (lanczos) {
      const double u = kResamplerPi * h / 16.0;
      term *= static_cast<float>(std::sin(u) / u);
    }
    sum += (k % 2 == 0) ? term : -term;
  }
  return static_cast<float>(std::sin(kResamplerPi * f) / kResamplerPi) * sum;
}

void InterpolatingResampler::process(const float* input,
                                     int32_t inputCount,
                                     float* output,
                                     int32_t outputCount) {
  if (ratio_ == 1.0) {
    if (inputCount > 0)
      std::copy(input, input + inputCount, output);
    return;
  }
  if (inputCount > 0)
    writeBlock(input, inputCount);
  for (int32_t i = 0; i < outputCount; ++i)
    output[i] = read();
}

int32_t InterpolatingResampler::latency() const {
  if (type_ < Linear || type_ > Lanczos32)
    return 0;
  return kResamplerLatency[type_];
}

float InterpolatingResampler::scaledLatency() const {
  return static_cast<float>(ratio_ * latency());
}

void InterpolatingResampler::reset() {
  writeIndex_ = -1;
  positionAfterLastRead_ = -step_;
  readPosition_ = 0.0;
  ring_.fill(0.0f);
}

}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan
