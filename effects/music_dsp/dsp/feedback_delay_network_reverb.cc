#include "effects/music_dsp/dsp/feedback_delay_network_reverb.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "effects/music_dsp/dsp/pan_width_tail.h"

namespace Melodan {
namespace VuzezAVO {
namespace DSP {

namespace {

constexpr int32_t kModulatedCount = 4;
constexpr int32_t kModulatedCapacity = 1024;
constexpr float kMaximumModulationMs = 10.0f;
// The read delay reaches the maximum delay plus the depth.
constexpr double kModulatedReachMs = 2.0 * kMaximumModulationMs;
constexpr float kShortestDecaySeconds = 0.001f;
constexpr float kLongestDecaySeconds = 10000.0f;
constexpr float kLowestDampingHz = 1.0f;
constexpr float kLowestWetFilterHz = 20.0f;
constexpr float kHighestWetFilterHz = 20000.0f;
// With a very short low decay and a long high one the shelf gain overflows
// while the line gain underflows to 0; the cap keeps their product 0
// instead of NaN.
constexpr float kLargestShelfGain = 1e30f;

FeedbackDelayNetworkConfiguration makeDefaultConfiguration() {
  static const float
      kMatrix[kFeedbackDelayNetworkLines][kFeedbackDelayNetworkLines] = {
          {0.79590f, 0.44428f, 0.36474f, -0.17339f, 0.02298f, 0.06723f,
           -0.02365f, -0.00845f, 0.00349f, 0.01112f, 0.01572f, 0.00190f},
          {-0.58623f, 0.42943f, 0.66234f, -0.16235f, 0.01215f, 0.07925f,
           -0.00831f, -0.00222f, 0.01631f, 0.00514f, 0.00720f, 0.00565f},
          {0.05538f, -0.59778f, 0.24006f, -0.73695f, -0.11187f, 0.14889f,
           0.04173f, 0.03136f, 0.03676f, -0.00707f, -0.00329f, -0.00681f},
          {0.12088f, -0.48925f, 0.53901f, 0.51620f, 0.42308f, 0.03397f,
           -0.06975f, -0.03042f, -0.05236f, 0.00522f, 0.01737f, -0.00264f},
          {-0.05835f, 0.11429f, -0.25912f, -0.12158f, 0.52616f, 0.76387f,
           -0.19132f, -0.04661f, -0.02597f, 0.02601f, 0.03364f, 0.00269f},
          {0.03910f, -0.08285f, 0.11192f, 0.33865f, -0.70054f, 0.60568f,
           0.07339f, -0.02683f, 0.01189f, 0.01769f, 0.01455f, 0.00389f},
          {0.01004f, 0.03378f, -0.01362f, 0.03622f, 0.19796f, 0.11436f,
           0.90820f, 0.25907f, 0.22112f, -0.02263f, -0.04917f, -0.03498f},
          {0.00701f, -0.01216f, 0.00668f, 0.05423f, -0.01561f, -0.00578f,
           -0.33358f, 0.55594f, 0.74241f, 0.15695f, 0.00278f, -0.01934f},
          {-0.00115f, -0.01428f, -0.00667f, -0.00688f, 0.02438f, -0.03562f,
           0.09876f, -0.73012f, 0.49671f, 0.45426f, -0.02277f, 0.03766f},
          {-0.00691f, -0.00487f, -0.00591f, -0.01505f, -0.00797f, -0.01916f,
           0.05543f, 0.27761f, -0.34239f, 0.79321f, 0.26076f, 0.32356f},
          {0.00035f, -0.00725f, -0.00681f, 0.00164f, 0.00656f, -0.01070f,
           0.03026f, -0.08664f, 0.17401f, -0.37162f, 0.53407f, 0.73329f},
          {0.00842f, -0.00041f, 0.00955f, 0.00476f, 0.00844f, 0.02584f,
           -0.03041f, 0.03597f, -0.02250f, 0.00129f, -0.80117f, 0.59538f},
      };
  static const int32_t kLengths[kFeedbackDelayNetworkLines] = {
      2027, 2153, 2293, 2437, 2593, 2767, 2939, 3121, 3329, 3541, 3769, 4013};
  FeedbackDelayNetworkConfiguration configuration;
  for (int32_t i = 0; i < kFeedbackDelayNetworkLines; ++i) {
    const bool even = i % 2 == 0;
    configuration.inputGainsLeft[i] = even ? 1.0f : 0.0f;
    configuration.outputGainsLeft[i] = even ? 1.0f : 0.0f;
    configuration.inputGainsRight[i] = even ? 0.0f : 1.0f;
    configuration.outputGainsRight[i] = even ? 0.0f : 1.0f;
    configuration.delayLengths[i] = kLengths[i];
    for (int32_t j = 0; j < kFeedbackDelayNetworkLines; ++j)
      configuration.feedbackMatrix[i][j] = kMatrix[i][j];
  }
  return configuration;
}

int32_t modulatedSlot(int32_t line) {
  switch (line) {
    case 0:
      return 0;
    case 3:
      return 1;
    case 6:
      return 2;
    case 9:
      return 3;
    default:
      return -1;
  }
}

}  // namespace

const FeedbackDelayNetworkConfiguration&
defaultFeedbackDelayNetworkConfiguration() {
  static const FeedbackDelayNetworkConfiguration configuration =
      makeDefaultConfiguration();
  return configuration;
}

FeedbackDelayNetworkReverb::FeedbackDelayNetworkReverb()
    : configuration_(defaultFeedbackDelayNetworkConfiguration()),
      damping_(kFeedbackDelayNetworkLines, OnePoleFilter(HighShelf)),
      lowPassLeft_(LowPass, 0),
      lowPassRight_(LowPass, 0),
      highPassLeft_(HighPass, 0),
      highPassRight_(HighPass, 0) {
  lines_.reserve(kFeedbackDelayNetworkLines);
  for (int32_t i = 0; i < kFeedbackDelayNetworkLines; ++i)
    lines_.emplace_back(configuration_.delayLengths[i] - 1);
  const ModulatedDelayLine prototype(kModulatedCapacity);
  modulated_.assign(kModulatedCount, prototype);
  for (ModulatedDelayLine& line : modulated_) {
    line.oscillatorRateHz = 0.0f;
    line.maximumDelayMs = 0.0f;
    line.depthMs = 0.0f;
    line.maximumDelaySamples = 0.0f;
    line.depthSamples = 0.0f;
    line.phaseIncrement = 0.0f;
    line.sampleRate = 1.0;
  }
  for (OnePoleFilter& filter : damping_)
    filter.setSampleRate(1.0);
  for (StateVariableFilter* filter :
       {&lowPassLeft_, &lowPassRight_, &highPassLeft_, &highPassRight_}) {
    filter->setSampleRate(1.0);
  }
  updateLineGains();
}

void FeedbackDelayNetworkReverb::prepare(double sampleRate) {
  if (!(sampleRate > 0.0) || !std::isfinite(sampleRate))
    return;
  sampleRate_ = sampleRate;
  // 1024 samples hold the 20 ms the read delay can reach only up to
  // 51.2 kHz; faster rates get longer modulated delays.
  const double needed = std::ceil(kModulatedReachMs * sampleRate / 1000.0) + 2;
  for (ModulatedDelayLine& line : modulated_) {
    if (needed > line.line.length())
      line.line = InterpolatingDelayLine(static_cast<int32_t>(needed));
    line.sampleRate = sampleRate;
    line.phaseIncrement =
        static_cast<float>(line.oscillatorRateHz / sampleRate);
    line.maximumDelaySamples =
        static_cast<float>(line.maximumDelayMs * sampleRate / 1000.0);
    line.depthSamples = static_cast<float>(line.depthMs * sampleRate / 1000.0);
  }
  for (OnePoleFilter& filter : damping_)
    filter.setSampleRate(sampleRate);
  for (StateVariableFilter* filter :
       {&lowPassLeft_, &lowPassRight_, &highPassLeft_, &highPassRight_}) {
    filter->setSampleRate(sampleRate);
  }
  updateLineGains();
}

void FeedbackDelayNetworkReverb::reset() {
  for (AudioDelayLine& line : lines_)
    line.clear();
  previous_.fill(0.0f);
  current_.fill(0.0f);
  for (ModulatedDelayLine& line : modulated_) {
    line.line.clear();
    line.phase = 0.0f;
    line.delayClamped = false;
  }
  for (StateVariableFilter* filter :
       {&lowPassLeft_, &lowPassRight_, &highPassLeft_, &highPassRight_}) {
    filter->reset();
  }
  for (OnePoleFilter& filter : damping_)
    filter.reset();
}

void FeedbackDelayNetworkReverb::updateLineGains() {
  for (int32_t i = 0; i < kFeedbackDelayNetworkLines; ++i) {
    damping_[i].setCutoff(dampingFrequency_);
    const double seconds = configuration_.delayLengths[i] / sampleRate_;
    const double lowDb = -60.0 / (lowDecaySeconds_ / seconds);
    const double highDb = -60.0 / (highDecaySeconds_ / seconds);
    lineGains_[i] = static_cast<float>(std::pow(10.0, lowDb / 20.0));
    shelfGains_[i] =
        static_cast<float>(std::min(std::pow(10.0, (highDb - lowDb) / 20.0),
                                    static_cast<double>(kLargestShelfGain)));
    damping_[i].setGain(shelfGains_[i]);
  }
}

void FeedbackDelayNetworkReverb::setDecayTime(float seconds) {
  if (std::isnan(seconds))
    return;
  seconds = std::clamp(seconds, kShortestDecaySeconds, kLongestDecaySeconds);
  if (seconds == lowDecaySeconds_)
    return;
  lowDecaySeconds_ = seconds;
  updateLineGains();
}

void FeedbackDelayNetworkReverb::setHighFrequencyDecayTime(float seconds) {
  if (std::isnan(seconds))
    return;
  seconds = std::clamp(seconds, kShortestDecaySeconds, kLongestDecaySeconds);
  if (seconds == highDecaySeconds_)
    return;
  highDecaySeconds_ = seconds;
  updateLineGains();
}

void FeedbackDelayNetworkReverb::setDamping(float normalised) {
  setDampingFrequency(12000.0f * std::pow(2.0f, -4.0f * normalised));
}

void FeedbackDelayNetworkReverb::setDampingFrequency(float hz) {
  if (std::isnan(hz))
    return;
  hz = std::max(hz, kLowestDampingHz);
  if (hz == dampingFrequency_)
    return;
  dampingFrequency_ = hz;
  updateLineGains();
}

void FeedbackDelayNetworkReverb::setModulationDepth(float x) {
  if (std::isnan(x) || x == modulationDepthRequest_)
    return;
  modulationDepthRequest_ = x;
  const float ms = std::clamp(2.0f * x, 0.0f, kMaximumModulationMs);
  for (ModulatedDelayLine& line : modulated_) {
    line.maximumDelayMs = ms;
    line.depthMs = ms;
    line.maximumDelaySamples =
        static_cast<float>(line.sampleRate * ms / 1000.0);
    line.depthSamples = line.maximumDelaySamples;
  }
}

void FeedbackDelayNetworkReverb::setModulationRate(float hz) {
  if (!std::isfinite(hz))
    return;
  hz = std::max(hz, 0.0f);
  if (hz == modulationRate_)
    return;
  modulationRate_ = hz;
  for (ModulatedDelayLine& line : modulated_) {
    line.oscillatorRateHz = hz;
    line.phaseIncrement = static_cast<float>(hz / line.sampleRate);
  }
}

void FeedbackDelayNetworkReverb::setWetLevel(float level) {
  if (std::isfinite(level))
    wetLevel_ = level;
}

void FeedbackDelayNetworkReverb::setWidth(float width) {
  if (std::isfinite(width))
    width_ = width;
}

void FeedbackDelayNetworkReverb::setMix(float mix) {
  if (std::isfinite(mix))
    mix_ = mix;
}

void FeedbackDelayNetworkReverb::setLowPassFrequency(float hz) {
  if (std::isnan(hz))
    return;
  hz = std::clamp(hz, kLowestWetFilterHz, kHighestWetFilterHz);
  lowPassLeft_.setCutoff(hz);
  lowPassRight_.setCutoff(hz);
}

void FeedbackDelayNetworkReverb::setHighPassFrequency(float hz) {
  if (std::isnan(hz))
    return;
  hz = std::clamp(hz, kLowestWetFilterHz, kHighestWetFilterHz);
  highPassLeft_.setCutoff(hz);
  highPassRight_.setCutoff(hz);
}

void FeedbackDelayNetworkReverb::setLowPassQ(float q) {
  // Q <= 0 would give a negative damping, an unstable filter.
  if (!(q > 0.0f) || !std::isfinite(q))
    return;
  lowPassLeft_.setDampingCoefficient(1.0f / (2.0f * q));
  lowPassRight_.setDampingCoefficient(1.0f / (2.0f * q));
}

void FeedbackDelayNetworkReverb::setHighPassQ(float q) {
  if (!(q > 0.0f) || !std::isfinite(q))
    return;
  highPassLeft_.setDampingCoefficient(1.0f / (2.0f * q));
  highPassRight_.setDampingCoefficient(1.0f / (2.0f * q));
}

float FeedbackDelayNetworkReverb::modulatedRead(int32_t line, float v) {
  const int32_t slot = modulatedSlot(line);
  if (slot < 0)
    return v;
  ModulatedDelayLine& delay = modulated_[slot];
  const float read = delay.line.readAtDelay(v, delay.modulatedDelay());
  delay.line.write(v);
  delay.advancePhase();
  return read;
}

float FeedbackDelayNetworkReverb::lineStep(int32_t line, float input) {
  float v = input;
  if (frozen_ == 0)
    v = damping_[line].process(v) * lineGains_[line];
  v = modulatedRead(line, v);
  current_[line] = lines_[line].process(v);
  return current_[line];
}

std::pair<float, float> FeedbackDelayNetworkReverb::processStereo(float left,
                                                                  float right) {
  float wetLeft = 0.0f;
  float wetRight = 0.0f;
  for (int32_t i = 0; i < kFeedbackDelayNetworkLines; ++i) {
    const auto& row = configuration_.feedbackMatrix[i];
    float f = 0.0f;
    for (int32_t j = 0; j < kFeedbackDelayNetworkLines; ++j)
      f += row[j] * previous_[j];
    lineStep(i, configuration_.inputGainsLeft[i] * left +
                    configuration_.inputGainsRight[i] * right + f);
    wetLeft += f * configuration_.outputGainsLeft[i];
    wetRight += f * configuration_.outputGainsRight[i];
  }
  previous_ = current_;
  if (lowPassBypassed_ == 0) {
    wetLeft = lowPassLeft_.processSample(wetLeft);
    wetRight = lowPassRight_.processSample(wetRight);
  }
  if (highPassBypassed_ == 0) {
    wetLeft = highPassLeft_.processSample(wetLeft);
    wetRight = highPassRight_.processSample(wetRight);
  }
  const std::pair<float, float> wet =
      applyStereoWidth({wetLeft, wetRight}, width_);
  return {(1.0f - mix_) * left + wetLevel_ * mix_ * wet.first,
          (1.0f - mix_) * right + wetLevel_ * mix_ * wet.second};
}

float FeedbackDelayNetworkReverb::processMono(float x) {
  float wet = 0.0f;
  for (int32_t i = 0; i < kFeedbackDelayNetworkLines; ++i) {
    const auto& row = configuration_.feedbackMatrix[i];
    float f = 0.0f;
    for (int32_t j = 0; j < kFeedbackDelayNetworkLines; ++j)
      f += row[j] * previous_[j];
    lineStep(i, x + f);
    wet += f;
  }
  previous_ = current_;
  if (lowPassBypassed_ == 0)
    wet = lowPassLeft_.processSample(wet);
  if (highPassBypassed_ == 0)
    wet = highPassLeft_.processSample(wet);
  return (1.0f - mix_) * x + wetLevel_ * mix_ * wet;
}

}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan
