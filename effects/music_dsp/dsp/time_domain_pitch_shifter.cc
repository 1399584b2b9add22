#include "effects/music_dsp/dsp/time_domain_pitch_shifter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "effects/music_dsp/dsp/waveform_tables.h"

namespace Melodan {
namespace VuzezAVO {
namespace DSP {

namespace {

constexpr float kIntegratorLeak = 1.0f / 4096.0f;  // 2^-12
constexpr int64_t kExactSumInterval = 4096;
constexpr int32_t kMaximumHalfWidth = 1 << 30;
constexpr double kMaximumHistoryFactor = 64.0;
constexpr int32_t kShortestOutputFrame = 2;

const char* const kQualityNames[] = {"Fastest", "Moderate", "HighQuality",
                                     "UltraHighQuality"};

int32_t checkedFrameLength(int32_t frameLength) {
  if (frameLength < 2 || frameLength % 2 != 0 ||
      frameLength > TimeDomainPitchShifter::kMaximumFrameLength) {
    throw std::invalid_argument(
        "TimeDomainPitchShifter: frame length must be even and in [2, 16384]");
  }
  return frameLength;
}

int32_t checkedHalfWidth(int32_t halfWidth) {
  if (halfWidth < 0 || halfWidth >= kMaximumHalfWidth)
    throw std::length_error("PitchMarkDetector: half-width out of range");
  return halfWidth;
}

int32_t historyLengthFor(int32_t frameLength, float lengthFactor) {
  double factor = std::isfinite(lengthFactor) ? lengthFactor : 2.0;
  factor = std::clamp(factor, 1.0, kMaximumHistoryFactor);
  return std::max(frameLength, static_cast<int32_t>(factor * frameLength));
}

}  // namespace

std::string pitchShiftQualityName(int32_t quality) {
  if (quality < Fastest || quality > UltraHighQuality)
    return "Unknown";
  return kQualityNames[quality];
}

int32_t pitchShiftQualityFromName(const std::string& name) {
  for (int32_t q = Fastest; q <= UltraHighQuality; ++q) {
    if (name == kQualityNames[q])
      return q;
  }
  return Moderate;
}

PitchMarkDetector::PitchMarkDetector(int32_t halfWidth)
    : halfWidth_(checkedHalfWidth(halfWidth)),
      windowLength_(2 * halfWidth_ + 1),
      ring_(static_cast<size_t>(windowLength_), 0.0f) {
  first_.initialise(kIntegratorLeak);
  second_.initialise(kIntegratorLeak);
}

bool PitchMarkDetector::process(float x) {
  const float y = second_.process(first_.process(x));
  sum_ += y - ring_[index_];
  ring_[index_] = y;
  ++counter_;
  if (counter_ < windowLength_) {
    index_ = index_ + 1 == windowLength_ ? 0 : index_ + 1;
    return false;
  }
  if (counter_ % kExactSumInterval == 0) {
    sum_ = 0.0;
    for (float v : ring_)
      sum_ += v;
  }
  const int64_t centre =
      (static_cast<int64_t>(index_) + 1 + halfWidth_) % windowLength_;
  residual_ = static_cast<float>(ring_[centre] - sum_ / windowLength_);
  index_ = index_ + 1 == windowLength_ ? 0 : index_ + 1;
  const bool mark = residual_ > 0.0f && previousResidual_ < 0.0f;
  previousResidual_ = residual_;
  return mark;
}

void PitchMarkDetector::reset() {
  counter_ = 0;
  std::fill(ring_.begin(), ring_.end(), 0.0f);
  index_ = 0;
  sum_ = 0.0;
  first_.reset();
  second_.reset();
  residual_ = 0.0f;
  previousResidual_ = 0.0f;
}

TimeDomainPitchShifter::TimeDomainPitchShifter(int32_t frameLength,
                                               int32_t halfWidth,
                                               int32_t interpolationType,
                                               int32_t quality,
                                               float pitchRatio,
                                               float lengthFactor)
    : frameLength_(checkedFrameLength(frameLength)),
      half_(frameLength_ / 2),
      halfWidth_(checkedHalfWidth(halfWidth)),
      historyLength_(historyLengthFor(frameLength_, lengthFactor)),
      window_(makeHannWindow(frameLength_)),
      history_(static_cast<size_t>(historyLength_), 0.0f),
      historyMarks_(static_cast<size_t>(historyLength_), 0),
      accumulator_(static_cast<size_t>(frameLength_), 0.0f),
      template_(static_cast<size_t>(frameLength_), 0.0f),
      templateMarks_(static_cast<size_t>(frameLength_), 0),
      windowed_(static_cast<size_t>(frameLength_), 0.0f),
      interpolationType_(interpolationType),
      quality_(quality),
      resampler_(interpolationType, 1.0),
      detector_(halfWidth_),
      outputFrame_(kOutputFrameCapacity, 0.0f) {
  pitchRatio_ = clampRatio(std::isnan(pitchRatio) ? 1.0f : pitchRatio);
  newLength_ = lengthForRatio(pitchRatio_);
  currentLength_ = newLength_;
  resamplingRatio_ = static_cast<float>(newLength_) / half_;
  resampler_.setRatio(resamplingRatio_);
}

float TimeDomainPitchShifter::clampRatio(float ratio) const {
  // The output frame and the resampler's ring hold 8192 samples, and the
  // stretch of the played frame needs two of them.
  const float lowest = static_cast<float>(half_) / kOutputFrameCapacity;
  const float highest = static_cast<float>(half_) / kShortestOutputFrame;
  return std::clamp(ratio, lowest, highest);
}

int32_t TimeDomainPitchShifter::lengthForRatio(float ratio) const {
  const double length = std::floor(half_ / static_cast<double>(ratio) + 0.5);
  return static_cast<int32_t>(
      std::clamp(length, static_cast<double>(kShortestOutputFrame),
                 static_cast<double>(kOutputFrameCapacity)));
}

void TimeDomainPitchShifter::setPitchRatio(float ratio) {
  if (std::isnan(ratio))
    return;
  ratio = clampRatio(ratio);
  if (ratio == pitchRatio_)
    return;
  pitchRatio_ = ratio;
  pending_ = true;
}

void TimeDomainPitchShifter::setInterpolationType(int32_t type) {
  interpolationType_ = type;
  resampler_.setType(type);
}

int32_t TimeDomainPitchShifter::latency() const {
  return historyLength_ + resampler_.latency();
}

void TimeDomainPitchShifter::reset() {
  std::fill(history_.begin(), history_.end(), 0.0f);
  std::fill(historyMarks_.begin(), historyMarks_.end(), 0);
  std::fill(accumulator_.begin(), accumulator_.end(), 0.0f);
  std::fill(template_.begin(), template_.end(), 0.0f);
  std::fill(templateMarks_.begin(), templateMarks_.end(), 0);
  std::fill(windowed_.begin(), windowed_.end(), 0.0f);
  std::fill(outputFrame_.begin(), outputFrame_.end(), 0.0f);
  writeIndex_ = 0;
  outputIndex_ = 0;
  resampler_.reset();
  detector_.reset();
}

float TimeDomainPitchShifter::processSample(float x) {
  if (outputIndex_ == 0) {
    currentLength_ = newLength_;
    if (pending_) {
      newLength_ = lengthForRatio(pitchRatio_);
      resamplingRatio_ = static_cast<float>(newLength_) / half_;
      resampler_.setRatio(resamplingRatio_);
      pending_ = false;
    }
  }
  history_[writeIndex_] = x;
  historyMarks_[writeIndex_] = detector_.process(x) ? 1 : 0;
  writeIndex_ = writeIndex_ + 1 == historyLength_ ? 0 : writeIndex_ + 1;

  float y;
  if (newLength_ == currentLength_) {
    y = outputFrame_[outputIndex_];
  } else {
    // The frame computed for the old length is stretched to the new one.
    const double t = static_cast<double>(outputIndex_) * (currentLength_ - 1) /
                     (newLength_ - 1);
    const int32_t i0 = std::min(static_cast<int32_t>(t), currentLength_ - 1);
    const int32_t i1 = std::min(i0 + 1, currentLength_ - 1);
    const float f = static_cast<float>(t - i0);
    y = outputFrame_[i0] + (outputFrame_[i1] - outputFrame_[i0]) * f;
  }
  ++outputIndex_;
  if (outputIndex_ < newLength_)
    return y;
  makeFrame();
  outputIndex_ = 0;
  return y;
}

bool TimeDomainPitchShifter::marked(int32_t j) const {
  return historyMarks_[(static_cast<int64_t>(markOffset_) + j) %
                       historyLength_] != 0;
}

float TimeDomainPitchShifter::correlation(int32_t j, int32_t i) const {
  const int64_t start = static_cast<int64_t>(writeIndex_) + j - i;
  float sum = 0.0f;
  for (int32_t k = 0; k < half_; ++k)
    sum += template_[k] * history_[(start + k) % historyLength_];
  return sum;
}

int32_t TimeDomainPitchShifter::searchOffset() const {
  int32_t i = -1;
  for (int32_t k = 0; k < frameLength_; ++k) {
    if (templateMarks_[k] != 0) {
      i = k;
      break;
    }
  }
  if (i < 0 || marked(i))
    return 0;
  const int64_t candidates =
      static_cast<int64_t>(historyLength_) - frameLength_ - halfWidth_;
  if (candidates < 1)
    return 0;
  const int32_t end = i + static_cast<int32_t>(candidates);
  const float worst = -static_cast<float>(frameLength_);

  if (quality_ == Fastest) {
    for (int32_t j = i; j < end; ++j) {
      if (marked(j))
        return j - i;
    }
    return 0;
  }
  if (quality_ == HighQuality || quality_ == UltraHighQuality) {
    const int32_t stepNegative = quality_ == HighQuality ? 16 : 8;
    const int32_t stepPositive = quality_ == HighQuality ? 8 : 4;
    float best = worst;
    int32_t bestJ = i;
    for (int32_t j = i; j < end;) {
      const float score = correlation(j, i);
      if (score > best) {
        best = score;
        bestJ = j;
      }
      j += score < 0.0f ? stepNegative : stepPositive;
    }
    const int32_t coarse = bestJ;
    const int32_t from = std::max(i, coarse - stepPositive / 2);
    const int32_t to = std::min(coarse + stepPositive / 2, end - 1);
    for (int32_t j = from; j <= to; ++j) {
      if (j == coarse)
        continue;
      const float score = correlation(j, i);
      if (score > best) {
        best = score;
        bestJ = j;
      }
    }
    return bestJ - i;
  }
  // Moderate, and every other value.
  float best = worst;
  int32_t bestJ = -1;
  for (int32_t j = i; j < end; ++j) {
    if (!marked(j))
      continue;
    const float score = correlation(j, i);
    if (score > best) {
      best = score;
      bestJ = j;
    }
  }
  return bestJ < 0 ? 0 : bestJ - i;
}

void TimeDomainPitchShifter::makeFrame() {
  markOffset_ = static_cast<int32_t>(
      (static_cast<int64_t>(writeIndex_) + halfWidth_) % historyLength_);
  const int32_t g = searchOffset();
  lastOffset_ = g;
  const int64_t start = static_cast<int64_t>(writeIndex_) + g;
  const int64_t markStart = static_cast<int64_t>(markOffset_) + g;
  for (int32_t k = 0; k < frameLength_; ++k) {
    const float sample = history_[(start + k) % historyLength_];
    if (k >= half_)
      template_[k - half_] = sample;
    windowed_[k] = window_[k] * sample;
    accumulator_[k] += windowed_[k];
    templateMarks_[k] |= historyMarks_[(markStart + k) % historyLength_];
  }
  resampler_.writeBlock(accumulator_.data(), half_);
  for (int32_t k = 0; k < newLength_; ++k)
    outputFrame_[k] = resampler_.read();
  std::copy(accumulator_.begin() + half_, accumulator_.end(),
            accumulator_.begin());
  std::fill(accumulator_.begin() + half_, accumulator_.end(), 0.0f);
  std::copy(templateMarks_.begin() + half_, templateMarks_.end(),
            templateMarks_.begin());
  std::fill(templateMarks_.begin() + half_, templateMarks_.end(), 0);
}

}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan
