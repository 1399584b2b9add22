#include "effects/vorpa/pitch_detector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace Vorpa {

namespace {

constexpr size_t kCandidateRoom = 100;
constexpr size_t kTroughRoom = 512;
constexpr size_t kMaximumTroughs = 100;
constexpr size_t kShortestLag = 30;
constexpr double kLogA4 = 6.0867747269123065;         // ln 440
constexpr double kLogSemitone = 0.05776226504666215;  // ln 2 / 12

// The Beta(1, 10) distribution function, the threshold prior.
float thresholdPrior(float t) {
  if (t <= 0.0f)
    return 0.0f;
  if (t >= 1.0f)
    return 1.0f;
  return regularizedIncompleteBeta(1.0f, 10.0f, t);
}

}  // namespace

float regularizedIncompleteBeta(float a, float b, float x) {
  if (!(x >= 0.0f && x <= 1.0f))
    return std::numeric_limits<float>::quiet_NaN();
  if (x > (a + 1.0f) / (a + b + 2.0f))
    return 1.0f - regularizedIncompleteBeta(b, a, 1.0f - x);
  // The fraction runs in double: its stopping test (1e-8) lies below float
  // resolution.
  const double da = a, db = b, dx = x;
  const double front =
      std::exp(std::log(1.0 - dx) * db + std::log(dx) * da -
               (std::lgamma(da) + std::lgamma(db) - std::lgamma(da + db))) /
      da;
  constexpr double kTiny = 1e-30;
  double f = 1.0, c = 1.0, d = 0.0;
  for (int i = 0; i <= 200; ++i) {
    const int m = i / 2;
    double numerator;
    if (i == 0) {
      numerator = 1.0;
    } else if (i % 2 == 0) {
      numerator = (m * (db - m) * dx) / ((da + 2.0 * m - 1.0) * (da + 2.0 * m));
    } else {
      numerator = -((da + m) * (da + db + m) * dx) /
                  ((da + 2.0 * m) * (da + 2.0 * m + 1.0));
    }
    d = 1.0 + numerator * d;
    if (std::fabs(d) < kTiny)
      d = kTiny;
    d = 1.0 / d;
    c = 1.0 + numerator / c;
    if (std::fabs(c) < kTiny)
      c = kTiny;
    const double cd = c * d;
    f *= cd;
    if (std::fabs(1.0 - cd) < 1e-8)
      return static_cast<float>(front * (f - 1.0));
  }
  return std::numeric_limits<float>::quiet_NaN();
}

FftCorrelator::FftCorrelator(size_t n)
    : n_(n),
      padded_(2 * n, 0.0f),
      reversed_(2 * n, 0.0f),
      spectrum_(n + 1),
      reversedSpectrum_(n + 1),
      output_(2 * n, 0.0f) {
  fft_.prepare(static_cast<int32_t>(2 * n));
}

void FftCorrelator::autocorrelate(const float* x, float* r) {
  for (size_t i = 0; i < n_; ++i) {
    padded_[i] = x[i];
    reversed_[i] = x[n_ - 1 - i];
  }
  fft_.forwardReal(padded_.data(), spectrum_.data());
  fft_.forwardReal(reversed_.data(), reversedSpectrum_.data());
  for (size_t k = 0; k <= n_; ++k)
    spectrum_[k] *= reversedSpectrum_[k];
  fft_.inverseReal(spectrum_.data(), output_.data());
  for (size_t tau = 0; tau < n_; ++tau)
    r[tau] = output_[n_ - 1 - tau];
}

DifferenceFunction::DifferenceFunction(size_t n)
    : n_(n),
      autocorrelation_(2 * n, 0.0f),
      correlator_(n),
      difference_(2 * n, 0.0f) {}

const float* DifferenceFunction::compute(const float* x) {
  correlator_.autocorrelate(x, autocorrelation_.data());
  float sum = 0.0f;
  for (size_t i = 0; i < n_; ++i) {
    const size_t tau = n_ - 1 - i;
    sum += x[tau] * x[tau] + x[i] * x[i];
    difference_[tau] =
        (sum - 2.0f * autocorrelation_[tau]) / static_cast<float>(i + 1);
  }
  return difference_.data();
}

YinAnalyser::YinAnalyser(size_t n, size_t maximumTroughs)
    : n_(n),
      normalised_(2 * n, 0.0f),
      difference_(n),
      maximumTroughs_(maximumTroughs) {
  troughValues_.reserve(kTroughRoom);
  troughLags_.reserve(kTroughRoom);
}

bool YinAnalyser::analyse(const float* x,
                          std::vector<float>* lags,
                          std::vector<float>* probabilities) {
  const float* d = difference_.compute(x);
  float* c = normalised_.data();
  const size_t half = n_ / 2;
  c[0] = 1.0f;
  if (n_ >= 4) {
    float total = 0.0f;
    for (size_t tau = 1; tau < half; ++tau) {
      total += d[tau];
      c[tau] = static_cast<float>(tau) * d[tau] / total;
    }
  }
  troughValues_.clear();
  troughLags_.clear();
  for (size_t k = half >= 1 ? half - 1 : 0; k >= kShortestLag && k + 1 <= n_;
       --k) {
    if (c[k] < c[k - 1] && c[k] < c[k + 1]) {
      const std::pair<float, float> vertex = parabolaVertex(
          static_cast<float>(k - 1), c[k - 1], static_cast<float>(k), c[k],
          static_cast<float>(k + 1), c[k + 1]);
      const float lag = vertex.first;
      const float value = vertex.second;
      const size_t p = static_cast<size_t>(
          std::lower_bound(troughValues_.begin(), troughValues_.end(), value) -
          troughValues_.begin());
      troughValues_.resize(p);
      troughLags_.resize(p);
      if (troughValues_.size() < maximumTroughs_) {
        troughValues_.push_back(value);
        troughLags_.push_back(lag);
      }
    }
  }
  bool overflow = false;
  const size_t m = troughValues_.size();
  for (size_t i = 0; i < m; ++i) {
    const float upper = i + 1 < m ? thresholdPrior(troughValues_[i + 1]) : 1.0f;
    const float probability = upper - thresholdPrior(troughValues_[i]);
    if (lags->size() >= kCandidateRoom) {
      overflow = true;
      continue;
    }
    lags->push_back(troughLags_[i]);
    probabilities->push_back(probability);
  }
  return overflow;
}

namespace {

void checkPitchRate(int32_t rate) {
  switch (rate) {
    case 16000:
    case 22050:
    case 24000:
    case 32000:
    case 44100:
    case 48000:
      return;
    default:
      throw std::logic_error(
          "Not allowed sample rate for VODU Pitch Detector, only  44100, "
          "48000, 22050, 24000, 32000, 16000 are allowed");
  }
}

PitchDetectorSettings checkedSettings(const PitchDetectorSettings& settings) {
  checkPitchRate(settings.sampleRate);
  PitchDetectorSettings checked = settings;
  // At least a frame of 4 analysis samples (two when decimated).
  checked.frameSize = std::max<uint64_t>(settings.frameSize, 8);
  if (checked.hop == 0 || checked.hop > checked.frameSize)
    checked.hop = checked.frameSize;
  return checked;
}

bool decimatesAt(int32_t rate) {
  return rate > 25000;
}

}  // namespace

PitchDetector::PitchDetector(const PitchDetectorSettings& requested)
    : tracker_(checkedSettings(requested)),
      n_(decimatesAt(requested.sampleRate)
             ? static_cast<size_t>(checkedSettings(requested).frameSize / 2)
             : static_cast<size_t>(checkedSettings(requested).frameSize)),
      settings_(checkedSettings(requested)),
      decimate_(decimatesAt(requested.sampleRate)),
      yin_(n_, kMaximumTroughs),
      decimated_(n_, 0.0f),
      frameSize_(static_cast<size_t>(settings_.frameSize)),
      hop_(static_cast<size_t>(settings_.hop)),
      input_(2 * frameSize_, 0.0f),
      fallback_(settings_.fallback == 1),
      timeHop_(decimate_ ? settings_.hop / 2 : settings_.hop) {
  if (decimate_)
    settings_.sampleRate /= 2;
  lags_.reserve(kCandidateRoom);
  probabilities_.reserve(kCandidateRoom);
}

namespace {

PitchDetectorSettings withFrame(uint64_t frameSize,
                                int32_t fallback,
                                const PitchDetectorSettings& settings) {
  PitchDetectorSettings changed = settings;
  changed.frameSize = frameSize;
  changed.fallback = fallback;
  return changed;
}

}  // namespace

PitchDetector::PitchDetector(uint64_t frameSize,
                             int32_t fallback,
                             const PitchDetectorSettings& settings)
    : PitchDetector(withFrame(frameSize, fallback, settings)) {
  timeHop_ = frameSize_ / 4;
}

float PitchDetector::process(const float* samples, int64_t count) {
  if (count == -1)
    count = static_cast<int64_t>(frameSize_);
  return process(samples, count, nullptr);
}

void PitchDetector::reset() {
  std::fill(input_.begin(), input_.end(), 0.0f);
  std::fill(decimated_.begin(), decimated_.end(), 0.0f);
  fill_ = 0;
  lastF0_ = -1.0f;
  tracker_.clear();
  lags_.clear();
  probabilities_.clear();
}

float PitchDetector::process(const float* samples,
                             int64_t count,
                             ResultList* out) {
  if (count <= 0 || samples == nullptr)
    return lastF0_;
  for (int64_t s = 0; s < count; ++s) {
    input_[fill_++] = samples[s];
    if (fill_ < frameSize_)
      continue;
    lastF0_ = analyse(input_.data());
    fill_ -= hop_;
    if (hop_ < frameSize_) {
      std::memmove(input_.data(), input_.data() + hop_,
                   sizeof(float) * (frameSize_ - hop_));
    }
    if (out != nullptr) {
      const int64_t ticks = static_cast<int64_t>(timeHop_ * frameCounter_);
      out->emplace_back(
          static_cast<float>(ticks) / static_cast<float>(settings_.sampleRate),
          lastF0_);
      ++frameCounter_;
    }
  }
  return lastF0_;
}

float PitchDetector::analyse(const float* frame) {
  lags_.clear();
  probabilities_.clear();
  const float* x = frame;
  if (decimate_) {
    for (size_t j = 0; j + 1 < n_; ++j) {
      decimated_[j] = 0.25f * frame[2 * j] + 0.5f * frame[2 * j + 1] +
                      0.25f * frame[2 * j + 2];
    }
    decimated_[n_ - 1] = 0.0f;
    x = decimated_.data();
  }
  const size_t half = frameSize_ / 2;
  float energy = 0.0f;
  for (size_t i = 0; i < half; ++i)
    energy += frame[i] * frame[i];
  const float rms = std::sqrt(energy / static_cast<float>(half));
  const float level = settings_.lowAmplitudeLevel;
  const float weight =
      level <= rms ? 1.0f : (0.01f * level + rms) / (1.01f * level);

  yin_.analyse(x, &lags_, &probabilities_);

  const float rate = static_cast<float>(settings_.sampleRate);
  for (size_t i = 0; i < lags_.size(); ++i) {
    probabilities_[i] *= weight;
    const float logRatio = std::log(rate / lags_[i]);
    lags_[i] = static_cast<float>(
        69.0 + (static_cast<double>(logRatio) - kLogA4) / kLogSemitone);
  }
  strongestPitch_ = -1.0f;
  strongestProbability_ = 0.0f;
  for (size_t i = 0; i < lags_.size(); ++i) {
    if (probabilities_[i] > strongestProbability_) {
      strongestProbability_ = probabilities_[i];
      strongestPitch_ = lags_[i];
    }
  }
  auto prune = [this](float floor) {
    size_t kept = 0;
    for (size_t i = 0; i < lags_.size(); ++i) {
      if (probabilities_[i] > floor) {
        lags_[kept] = lags_[i];
        probabilities_[kept] = probabilities_[i];
        ++kept;
      }
    }
    lags_.resize(kept);
    probabilities_.resize(kept);
  };
  prune(1e-8f);
  if (lags_.size() > 4)
    prune(1e-4f);

  float f0 = tracker_.track(lags_.data(), probabilities_.data(), lags_.size());
  if (f0 == -1.0f && fallback_) {
    f0 = static_cast<double>(strongestProbability_) > 1e-8 ? strongestPitch_
                                                           : -1.0f;
  }
  return f0;
}

float hannWindowValue(int64_t i, int64_t n) {
  return (1.0f - std::cos(static_cast<float>(i) * 6.2831855f /
                          static_cast<float>(n))) *
         0.5f;
}

float pitchDivergence(const float* p, const float* q, size_t count) {
  float sum = 0.0f;
  for (size_t i = 0; i < count; ++i) {
    if (p[i] >= 0.001f)
      sum += p[i] * std::log(p[i] / std::max(q[i], 0.001f));
  }
  return sum;
}

int32_t pitchClassOf(float midi) {
  return static_cast<int32_t>(midi + 0.5f) % 12;
}

float pitchCloseness(float a, float b, float width) {
  return std::max(0.0f, (width - std::fabs(a - b)) / width);
}

float int16SampleToFloat(int16_t sample) {
  return static_cast<float>(sample) / 32767.0f;
}

float hzToMidi(float hz) {
  return static_cast<float>(69.0 + (std::log(hz) - kLogA4) / kLogSemitone);
}

std::pair<float, float> parabolaVertex(float x0,
                                       float y0,
                                       float x1,
                                       float y1,
                                       float x2,
                                       float y2) {
  // Relative to the middle point: y = y1 + p u + q u^2.
  const float u0 = x0 - x1;
  const float u2 = x2 - x1;
  const float s0 = (y0 - y1) / u0;
  const float s2 = (y2 - y1) / u2;
  const float q = (s0 - s2) / (u0 - u2);
  if (q == 0.0f || !std::isfinite(q))
    return {x1, y1};
  const float p = s0 - q * u0;
  const float u = -p / (2.0f * q);
  return {x1 + u, y1 - p * p / (4.0f * q)};
}

}  // namespace Vorpa
