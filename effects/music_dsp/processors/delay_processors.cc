#include "effects/music_dsp/processors/delay_processors.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "effects/music_dsp/core/note_value.h"
#include "effects/music_dsp/dsp/dynamics_engine.h"
#include "effects/music_dsp/dsp/filter_types.h"
#include "effects/music_dsp/dsp/pan_width_tail.h"

namespace Melodan::VuzezAVO::Processors {

namespace {

using DelayScaling = Parameter::ScalingMode;

constexpr float kDelayProcessorSmoothingMs = 50.0f;
// Below this a rate or tempo counts as missing.
constexpr double kDelayProcessorEpsilon = 1.1920929e-7;

float dbToGain(float db) {
  return std::pow(10.0f, db / 20.0f);
}

void addEchoTapParameters(Parameters& parameters, int32_t tap) {
  const std::string prefix = "Tap " + std::to_string(tap) + " ";
  parameters.addBoolParameter(prefix + "Bypass", true);
  parameters.addFloatParameter(prefix + "Delay Time", DelayScaling::Linear,
                               0.001f, 1.0f, 0.001f, 1.0f);
  parameters.addFloatParameter(prefix + "Feedback", DelayScaling::Linear, 0.0f,
                               1.0f, 0.0f, 1.0f);
  parameters.addFloatParameter(prefix + "Gain dB", DelayScaling::Linear, -35.0f,
                               6.0f, 0.0f, 1.0f);
  parameters.addFloatParameter(prefix + "Pan", DelayScaling::Linear, -1.0f,
                               1.0f, 0.0f, 1.0f);
  parameters.addBoolParameter(prefix + "Sync", true);
}

void addEchoFilterParameters(Parameters& parameters,
                             const std::string& prefix,
                             float frequency) {
  parameters.addBoolParameter(prefix + " Is Active", false);
  parameters.addFloatParameter(prefix + " Frequency", DelayScaling::Logarithmic,
                               20.0f, 20000.0f, frequency, 1.0f);
  parameters.addFloatParameter(prefix + " Resonance", DelayScaling::Logarithmic,
                               0.1f, 20.0f, 1.0f, 1.0f);
}

}  // namespace

ChorusProcessor::ChorusProcessor()
    : core_(kLineLength), buses_(AudioBusesPreset::InOutMonoOrStereo) {
  parameters_.addBoolParameter("Bypass", false);
  parameters_.addFloatParameter("Delay", DelayScaling::Linear, 0.5f, 20.0f,
                                4.0f, 1.0f);
  parameters_.addFloatParameter("Rate", DelayScaling::Linear, 0.0f, 4.0f, 1.0f,
                                1.0f);
  parameters_.addFloatParameter("Depth", DelayScaling::Linear, 0.0f, 5.0f, 2.0f,
                                1.0f);
  parameters_.addFloatParameter("Stereo Phase Offset", DelayScaling::Linear,
                                0.0f, 1.0f, 1.0f, 1.0f);
  parameters_.addFloatParameter("Feedback", DelayScaling::Linear, 0.0f, 0.96f,
                                0.0f, 1.0f);
  parameters_.addFloatParameter("Wetness", DelayScaling::Linear, 0.0f, 1.0f,
                                1.0f, 1.0f);
}

void ChorusProcessor::readSettings() {
  target_.delayMs = parameters_.at(kDelayIndex).getPlainValue();
  target_.rateHz = parameters_.at(kRateIndex).getPlainValue();
  target_.depthMs = parameters_.at(kDepthIndex).getPlainValue();
  target_.stereoPhaseOffset =
      parameters_.at(kStereoPhaseOffsetIndex).getPlainValue();
  target_.feedback = parameters_.at(kFeedbackIndex).getPlainValue();
  target_.wetness = parameters_.at(kWetnessIndex).getPlainValue();
}

void ChorusProcessor::startSmoothers() {
  smoothers_[0].state = target_.delayMs;
  smoothers_[1].state = target_.depthMs;
  smoothers_[2].state = target_.stereoPhaseOffset;
  smoothers_[3].state = target_.wetness;
  current_ = target_;
}

void ChorusProcessor::prepare(int32_t /*maximumBlockSize*/, double sampleRate) {
  sampleRate_ = sampleRate;
  core_.setSampleRate(sampleRate);
  const float coefficient =
      DSP::smoothingCoefficient(0, kDelayProcessorSmoothingMs, sampleRate);
  for (SignalPath::ParameterSmoother& smoother : smoothers_) {
    smoother.coefficient = coefficient;
  }
  readSettings();
  core_.reset();
  startSmoothers();
}

void ChorusProcessor::reset() {
  readSettings();
  core_.reset();
  startSmoothers();
}

bool ChorusProcessor::isSettled() const {
  return smoothers_[0].isSettled(target_.delayMs) &&
         smoothers_[1].isSettled(target_.depthMs) &&
         smoothers_[2].isSettled(target_.stereoPhaseOffset) &&
         smoothers_[3].isSettled(target_.wetness);
}

void ChorusProcessor::advance() {
  current_.delayMs = smoothers_[0].step(target_.delayMs);
  current_.depthMs = smoothers_[1].step(target_.depthMs);
  current_.stereoPhaseOffset = smoothers_[2].step(target_.stereoPhaseOffset);
  current_.wetness = smoothers_[3].step(target_.wetness);
  current_.rateHz = target_.rateHz;
  current_.feedback = target_.feedback;
  core_.setDelay(current_.delayMs);
  core_.setRate(current_.rateHz);
  core_.setDepth(current_.depthMs);
  core_.setSpread(current_.stereoPhaseOffset);
  core_.setFeedback(current_.feedback);
  core_.setMix(current_.wetness);
}

void ChorusProcessor::process(Core::Block& input, Core::Block& output) {
  if (!(sampleRate_ > 0.0)) {
    return;
  }
  SignalPath::applyBlockParameterChanges(parameters_, input.parameterChanges);
  if (parameters_.at(kBypassIndex).getBoolValue()) {
    SignalPath::copyMainBusBounded(buses_, input, output);
    return;
  }
  readSettings();
  const Core::AudioBufferView in =
      SignalPath::boundedBusView(buses_, input, 0, 0);
  const Core::AudioBufferView out =
      SignalPath::boundedBusView(buses_, output, 1, 0);
  if (in.numChannels <= 0 || out.numChannels <= 0) {
    return;
  }
  const int32_t n = std::min(in.numSamples, out.numSamples);
  // Settled smoothers give the same settings every sample: set them once.
  const bool settled = isSettled();
  if (settled && n > 0) {
    advance();
  }
  for (int32_t i = 0; i < n; ++i) {
    if (!settled) {
      advance();
    }
    if (in.numChannels == 2) {
      const std::pair<float, float> y =
          core_.processStereo(in.channels[0][i], in.channels[1][i]);
      if (out.numChannels == 1) {
        out.channels[0][i] = (y.first + y.second) * 0.5f;
      } else {
        out.channels[0][i] = y.first;
        out.channels[1][i] = y.second;
      }
    } else {
      const float x = SignalPath::channelMean(in, i);
      const float y = core_.processStereo(x, x).first;
      for (int32_t c = 0; c < out.numChannels; ++c) {
        out.channels[c][i] = y;
      }
    }
  }
}

int32_t ChorusProcessor::getTailSamples() const {
  return DSP::echoTailLength(static_cast<int32_t>(20.0 * sampleRate_ / 1000.0),
                             0.96f, -80.0f);
}

bool ChorusProcessor::setAudioBusesConfiguration(
    const AudioBusesConfiguration& configuration) {
  return buses_.setActiveConfiguration(configuration);
}

Core::StateData ChorusProcessor::getState() const {
  return createParametersState(parameters_);
}

bool ChorusProcessor::setState(const Core::StateData& state) {
  return setParametersFromState(state, parameters_);
}

EchoProcessor::EchoProcessor(bool smoothing)
    : smoothing_(smoothing), buses_(AudioBusesPreset::InOutStereo) {
  parameters_.addBoolParameter("Dry Bypass", false);
  parameters_.addFloatParameter("Dry Gain dB", DelayScaling::Linear, -35.0f,
                                6.0f, 0.0f, 1.0f);
  parameters_.addFloatParameter("Dry Pan", DelayScaling::Linear, -1.0f, 1.0f,
                                0.0f, 1.0f);
  addEchoTapParameters(parameters_, 1);
  addEchoTapParameters(parameters_, 2);
  addEchoFilterParameters(parameters_, "HPF", 20.0f);
  addEchoFilterParameters(parameters_, "LPF", 20000.0f);
  filters_[0].setType(DSP::HighPass);
  filters_[1].setType(DSP::HighPass);
  filters_[2].setType(DSP::LowPass);
  filters_[3].setType(DSP::LowPass);
}

void EchoProcessor::readSettings() {
  target_.dryBypass = parameters_.at(kDryBypassIndex).getBoolValue();
  target_.dryGain = dbToGain(parameters_.at(kDryGainIndex).getPlainValue());
  const std::pair<float, float> dry =
      DSP::equalPowerPan(parameters_.at(kDryPanIndex).getNormalisedValue());
  target_.dryGainLeft = dry.first;
  target_.dryGainRight = dry.second;
  for (int32_t t = 0; t < 2; ++t) {
    const int32_t first = kTapFirstIndex + kTapParameterCount * t;
    TapSettings& tap = target_.taps[static_cast<size_t>(t)];
    tap.bypass = parameters_.at(first).getBoolValue();
    tap.sync = parameters_.at(first + 5).getBoolValue();
    tap.gain = dbToGain(parameters_.at(first + 3).getPlainValue());
    const std::pair<float, float> pan =
        DSP::equalPowerPan(parameters_.at(first + 4).getNormalisedValue());
    tap.gainLeft = pan.first;
    tap.gainRight = pan.second;
    tap.feedback = parameters_.at(first + 2).getPlainValue();
    const float time = parameters_.at(first + 1).getPlainValue();
    tap.freeDelaySeconds = 5.0f * time;
    tap.noteIndex = std::min(
        15,
        static_cast<int32_t>(std::floor(std::clamp(time, 0.0f, 1.0f) * 16.0f)));
    // Without a tempo the synced time keeps its last value: a missing tempo
    // silences the block, and an infinite target would hold the smoother
    // at infinity for good.
    if (tempo_ > kDelayProcessorEpsilon) {
      tap.syncedDelaySeconds = static_cast<float>(
          Core::noteValueToBeats(static_cast<Core::NoteValue>(tap.noteIndex)) *
          60.0 / tempo_);
    }
  }
  const int32_t filterFirst[2] = {kHpfActiveIndex, kLpfActiveIndex};
  for (size_t f = 0; f < 2; ++f) {
    FilterSettings& filter = target_.filters[f];
    filter.active = parameters_.at(filterFirst[f]).getBoolValue();
    filter.frequency = parameters_.at(filterFirst[f] + 1).getPlainValue();
    filter.resonance = parameters_.at(filterFirst[f] + 2).getPlainValue();
  }
}

void EchoProcessor::startSmoothers() {
  current_ = target_;
  smoothers_[0].state = target_.dryGain;
  smoothers_[1].state = target_.dryGainLeft;
  smoothers_[2].state = target_.dryGainRight;
  for (size_t t = 0; t < 2; ++t) {
    const TapSettings& tap = target_.taps[t];
    const size_t k = 3 + 6 * t;
    smoothers_[k].state = tap.gain;
    smoothers_[k + 1].state = tap.gainLeft;
    smoothers_[k + 2].state = tap.gainRight;
    smoothers_[k + 3].state = tap.feedback;
    smoothers_[k + 4].state = tap.freeDelaySeconds;
    smoothers_[k + 5].state = tap.syncedDelaySeconds;
  }
  for (size_t f = 0; f < 2; ++f) {
    smoothers_[15 + 2 * f].state = target_.filters[f].frequency;
    smoothers_[16 + 2 * f].state = target_.filters[f].resonance;
  }
}

void EchoProcessor::advanceDrySmoothers() {
  current_.dryBypass = target_.dryBypass;
  current_.dryGain = smoothers_[0].step(target_.dryGain);
  current_.dryGainLeft = smoothers_[1].step(target_.dryGainLeft);
  current_.dryGainRight = smoothers_[2].step(target_.dryGainRight);
  for (size_t t = 0; t < 2; ++t) {
    const TapSettings& goal = target_.taps[t];
    TapSettings& tap = current_.taps[t];
    const size_t k = 3 + 6 * t;
    tap.bypass = goal.bypass;
    tap.sync = goal.sync;
    tap.noteIndex = goal.noteIndex;
    tap.gain = smoothers_[k].step(goal.gain);
    tap.gainLeft = smoothers_[k + 1].step(goal.gainLeft);
    tap.gainRight = smoothers_[k + 2].step(goal.gainRight);
    tap.feedback = smoothers_[k + 3].step(goal.feedback);
    tap.freeDelaySeconds = smoothers_[k + 4].step(goal.freeDelaySeconds);
    tap.syncedDelaySeconds = smoothers_[k + 5].step(goal.syncedDelaySeconds);
  }
}

void EchoProcessor::advanceFilterSmoothers() {
  for (size_t f = 0; f < 2; ++f) {
    current_.filters[f].active = target_.filters[f].active;
    current_.filters[f].frequency =
        smoothers_[15 + 2 * f].step(target_.filters[f].frequency);
    current_.filters[f].resonance =
        smoothers_[16 + 2 * f].step(target_.filters[f].resonance);
  }
}

float EchoProcessor::tapDelay(int32_t tap) const {
  const TapSettings& settings = current_.taps[static_cast<size_t>(tap)];
  const double seconds =
      settings.sync ? settings.syncedDelaySeconds : settings.freeDelaySeconds;
  const double samples = seconds * sampleRate_;
  if (!(samples > 0.0)) {
    return 0.0f;
  }
  return static_cast<float>(std::min(
      samples,
      static_cast<double>(DSP::FixedLengthInterpolatingDelayLine::kLength)));
}

void EchoProcessor::prepare(int32_t /*maximumBlockSize*/, double sampleRate) {
  sampleRate_ = sampleRate;
  const float fast =
      smoothing_ ? DSP::smoothingCoefficient(0, smoothingTimeMs_, sampleRate)
                 : 0.0f;
  const float slow = smoothing_ ? DSP::smoothingCoefficient(
                                      0, delaySmoothingTimeMs_, sampleRate)
                                : 0.0f;
  for (size_t k = 0; k < smoothers_.size(); ++k) {
    smoothers_[k].coefficient = fast;
  }
  for (size_t t = 0; t < 2; ++t) {
    smoothers_[3 + 6 * t + 4].coefficient = slow;
    smoothers_[3 + 6 * t + 5].coefficient = slow;
  }
  for (DSP::StateVariableFilter& filter : filters_) {
    filter.setSampleRate(sampleRate);
  }
  reset();
}

void EchoProcessor::reset() {
  for (DSP::FixedLengthInterpolatingDelayLine& line : lines_) {
    line.clear();
  }
  readSettings();
  startSmoothers();
  for (DSP::StateVariableFilter& filter : filters_) {
    filter.reset();
  }
}

void EchoProcessor::process(Core::Block& input, Core::Block& output) {
  const Core::AudioBufferView in =
      SignalPath::boundedBusView(buses_, input, 0, 0);
  const Core::AudioBufferView out =
      SignalPath::boundedBusView(buses_, output, 1, 0);
  // The buses are stereo only; a block without both channels is not ours
  // to write.
  if (in.numChannels < 2 || out.numChannels < 2) {
    return;
  }
  output.audio.clear();
  tempo_ = input.context.tempo;
  SignalPath::applyBlockParameterChanges(parameters_, input.parameterChanges);
  readSettings();
  if (!(sampleRate_ > kDelayProcessorEpsilon) ||
      !(tempo_ > kDelayProcessorEpsilon)) {
    return;
  }
  const int32_t n = std::min(in.numSamples, out.numSamples);
  // Tap 1 left, tap 2 left, tap 1 right, tap 2 right.
  constexpr int32_t kOrder[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int32_t i = 0; i < n; ++i) {
    advanceDrySmoothers();
    for (const auto& entry : kOrder) {
      const int32_t tap = entry[0];
      const int32_t channel = entry[1];
      const TapSettings& settings = current_.taps[static_cast<size_t>(tap)];
      DSP::FixedLengthInterpolatingDelayLine& line =
          lines_[static_cast<size_t>(2 * tap + channel)];
      line.setDelay(tapDelay(tap));
      line.setFeedback(std::clamp(settings.feedback, 0.0f, 1.0f));
      if (settings.bypass) {
        continue;
      }
      const float value = line.write(in.channels[channel][i]);
      const float balance =
          channel == 0 ? settings.gainLeft : settings.gainRight;
      out.channels[channel][i] += value * settings.gain * balance;
    }
  }
  const float dry = current_.dryBypass ? 0.0f : 1.0f;
  for (int32_t j = 0; j < n; ++j) {
    advanceFilterSmoothers();
    for (int32_t channel = 0; channel < 2; ++channel) {
      float w = out.channels[channel][j];
      for (size_t f = 0; f < 2; ++f) {
        const FilterSettings& settings = current_.filters[f];
        if (!settings.active) {
          continue;
        }
        DSP::StateVariableFilter& filter =
            filters_[2 * f + static_cast<size_t>(channel)];
        filter.setCutoff(settings.frequency);
        filter.setDampingCoefficient(1.0f / (2.0f * settings.resonance));
        w = filter.processSample(w);
      }
      const float balance =
          channel == 0 ? current_.dryGainLeft : current_.dryGainRight;
      out.channels[channel][j] =
          w + dry * in.channels[channel][j] * current_.dryGain * balance;
    }
  }
}

int32_t EchoProcessor::getTailSamples() const {
  return std::numeric_limits<int32_t>::max();
}

bool EchoProcessor::setAudioBusesConfiguration(
    const AudioBusesConfiguration& configuration) {
  return buses_.setActiveConfiguration(configuration);
}

Core::StateData EchoProcessor::getState() const {
  return createParametersState(parameters_);
}

bool EchoProcessor::setState(const Core::StateData& state) {
  return setParametersFromState(state, parameters_);
}

}  // namespace Melodan::VuzezAVO::Processors
