#include "effects/music_dsp/processors/limiter_processor.h"

#include <math.h>

#include <limits>

#include "effects/music_dsp/processors/block_bus_views.h"
#include "effects/music_dsp/processors/whole_state_setter.h"

namespace Melodan::VuzezAVO::Processors {

namespace {

constexpr float kLimiterSmoothingMs = 50.0f;

DSP::DynamicsSettings limiterEngineSettings() {
  DSP::DynamicsSettings settings;
  settings.ratio = std::numeric_limits<float>::max();
  settings.kneeDb = 0.5f;
  settings.attackMs = 0.001f;
  settings.makeUpDb = 0.0f;
  settings.stereoLink = true;
  return settings;
}

}  // namespace

LimiterProcessor::LimiterProcessor()
    : audioBuses_(AudioBusesPreset::InOutMonoOrStereo),
      engine_(limiterEngineSettings()) {
  using Mode = Parameter::ScalingMode;
  bypassIndex_ = parameters_.addBoolParameter("Bypass", false);
  inputGainIndex_ = parameters_.addFloatParameter("Input Gain dB", Mode::Linear,
                                                  0.0f, 24.0f, 0.0f, 1.0f);
  ceilingIndex_ = parameters_.addFloatParameter("Ceiling dB", Mode::Linear,
                                                -24.0f, 0.0f, -0.3f, 1.0f);
  releaseIndex_ = parameters_.addFloatParameter("Release", Mode::Linear, 1.0f,
                                                3000.0f, 500.0f, 1.0f);
  lookAheadIndex_ = parameters_.addFloatParameter(
      "Lookahead", Mode::Linear, 0.0f, kMaximumLookAheadMs, 0.0f, 1.0f);
  auditionIndex_ = parameters_.addBoolParameter("Audition Unity Gain", false);
}

LimiterProcessor::Settings LimiterProcessor::computeTargets() const {
  Settings targets;
  targets.inputGain =
      powf(10.0f, parameters_.at(inputGainIndex_).getPlainValue() / 20.0f);
  targets.ceilingDb = parameters_.at(ceilingIndex_).getPlainValue();
  targets.releaseMs = parameters_.at(releaseIndex_).getPlainValue();
  targets.lookAheadMs = parameters_.at(lookAheadIndex_).getPlainValue();
  targets.outputGain = parameters_.at(auditionIndex_).getBoolValue()
                           ? 1.0f / targets.inputGain
                           : 1.0f;
  return targets;
}

void LimiterProcessor::prepare(int32_t /*maximumBlockSize*/,
                               double sampleRate) {
  sampleRate_ = sampleRate;
  engine_.prepare(sampleRate);
  // Reserve the longest look-ahead once: a later change within it only
  // resizes inside the reserved storage.
  const float lookAhead = engine_.settings().lookAheadMs;
  engine_.setLookAhead(kMaximumLookAheadMs);
  engine_.setLookAhead(lookAhead);
  const float coefficient =
      DSP::smoothingCoefficient(kLimiterSmoothingMs, sampleRate);
  inputGainSmoother_.coefficient = coefficient;
  ceilingSmoother_.coefficient = coefficient;
  releaseSmoother_.coefficient = coefficient;
  outputGainSmoother_.coefficient = coefficient;
  resetToTargets();
}

void LimiterProcessor::reset() {
  resetToTargets();
}

void LimiterProcessor::resetToTargets() {
  target_ = computeTargets();
  current_ = target_;
  inputGainSmoother_.state = target_.inputGain;
  ceilingSmoother_.state = target_.ceilingDb;
  releaseSmoother_.state = target_.releaseMs;
  outputGainSmoother_.state = target_.outputGain;
  engine_.reset();
}

void LimiterProcessor::process(Core::Block& input, Core::Block& output) {
  parameters_.applyParameterChanges(input.parameterChanges);
  if (parameters_.at(bypassIndex_).getBoolValue()) {
    SignalPath::copyMainBusBounded(audioBuses_, input, output);
    return;
  }
  target_ = computeTargets();
  const Core::AudioBufferView in =
      SignalPath::boundedBusView(audioBuses_, input, 0, 0);
  const Core::AudioBufferView out =
      SignalPath::boundedBusView(audioBuses_, output, 1, 0);
  const int32_t n = in.numChannels;
  const int32_t m = out.numChannels;
  const int32_t frames = engineFrames(in, out);
  for (int32_t i = 0; i < frames; ++i) {
    current_.inputGain = inputGainSmoother_.step(target_.inputGain);
    current_.ceilingDb = ceilingSmoother_.step(target_.ceilingDb);
    current_.releaseMs = releaseSmoother_.step(target_.releaseMs);
    current_.outputGain = outputGainSmoother_.step(target_.outputGain);
    current_.lookAheadMs = target_.lookAheadMs;
    engine_.setThreshold(current_.ceilingDb);
    engine_.setRelease(current_.releaseMs);
    if (current_.lookAheadMs != engine_.settings().lookAheadMs) {
      engine_.setLookAhead(current_.lookAheadMs);
    }
    const float gain = current_.inputGain;
    const float outputGain = current_.outputGain;
    if (n == 2) {
      const std::pair<float, float> limited =
          engine_.processStereo(finiteOrZero(in.channels[0][i]) * gain,
                                finiteOrZero(in.channels[1][i]) * gain);
      if (m == 1) {
        out.channels[0][i] =
            (limited.first * outputGain + limited.second * outputGain) * 0.5f;
      } else if (m >= 2) {
        out.channels[0][i] = limited.first * outputGain;
        out.channels[1][i] = limited.second * outputGain;
      }
      continue;
    }
    const float y = engine_.processMono(monoEngineInput(in, i) * gain);
    for (int32_t c = 0; c < m; ++c) {
      out.channels[c][i] = y * outputGain;
    }
  }
}

int32_t LimiterProcessor::getLatencySamples() const {
  return static_cast<int32_t>(current_.lookAheadMs * sampleRate_ / 1000.0);
}

bool LimiterProcessor::setAudioBusesConfiguration(
    const AudioBusesConfiguration& configuration) {
  return audioBuses_.setActiveConfiguration(configuration);
}

Core::StateData LimiterProcessor::getState() const {
  return getBaseState(parameters_);
}

bool LimiterProcessor::setState(const Core::StateData& state) {
  return setWholeBaseState(state, parameters_);
}

}  // namespace Melodan::VuzezAVO::Processors
