#include "effects/music_dsp/processors/reverb_processor.h"

#include <math.h>

#include "effects/music_dsp/dsp/dynamics_engine.h"
#include "effects/music_dsp/processors/block_bus_views.h"
#include "effects/music_dsp/processors/whole_state_setter.h"

namespace Melodan::VuzezAVO::Processors {

namespace {

constexpr float kReverbSmoothingMs = 50.0f;

// The smoothed members, in smoother order.
float ReverbSettings::*const kSmoothedReverbMembers[] = {
    &ReverbSettings::decayTime,
    &ReverbSettings::damping,
    &ReverbSettings::modulationDepth,
    &ReverbSettings::wetLevel,
    &ReverbSettings::width,
    &ReverbSettings::mix,
    &ReverbSettings::lowPassFrequency,
    &ReverbSettings::highPassFrequency,
    &ReverbSettings::lowPassQ,
    &ReverbSettings::highPassQ,
};

}  // namespace

void applyReverbSettings(DSP::FeedbackDelayNetworkReverb& engine,
                         const ReverbSettings& settings) {
  engine.setDecayTime(settings.decayTime);
  engine.setDamping(settings.damping);
  engine.setModulationDepth(settings.modulationDepth);
  engine.setModulationRate(settings.modulationRate);
  engine.setWetLevel(settings.wetLevel);
  engine.setWidth(settings.width);
  engine.setMix(settings.mix);
  engine.setLowPassBypassed(settings.lowPassBypass ? 1 : 0);
  engine.setHighPassBypassed(settings.highPassBypass ? 1 : 0);
  engine.setLowPassFrequency(settings.lowPassFrequency);
  engine.setHighPassFrequency(settings.highPassFrequency);
  engine.setLowPassQ(settings.lowPassQ);
  engine.setHighPassQ(settings.highPassQ);
}

ReverbProcessor::ReverbProcessor()
    : audioBuses_(AudioBusesPreset::InOutMonoOrStereo) {
  using Mode = Parameter::ScalingMode;
  parameters_.addBoolParameter("Bypass", false);
  parameters_.addFloatParameter("Decay Time", Mode::Linear, 0.5f, 16.0f, 3.0f,
                                1.0f);
  parameters_.addFloatParameter("Damp", Mode::Linear, 0.0f, 1.0f, 0.5f, 1.0f);
  parameters_.addFloatParameter("Mod Depth", Mode::Linear, 0.0f, 1.0f, 0.0f,
                                1.0f);
  // The declared default lies below the range; the value held is 0.01 Hz.
  parameters_.addFloatParameter("Mod Rate", Mode::Linear, 0.01f, 7.5f, 0.0f,
                                1.0f);
  parameters_.addFloatParameter("Wet Gain", Mode::Linear, -36.0f, 12.0f, 0.0f,
                                1.0f);
  parameters_.addFloatParameter("Wet Stereo Width", Mode::Linear, 0.0f, 2.0f,
                                1.0f, 1.0f);
  parameters_.addFloatParameter("Wet Mix", Mode::Linear, 0.0f, 1.0f, 0.5f,
                                1.0f);
  parameters_.addBoolParameter("Wet LP Bypass", true);
  parameters_.addBoolParameter("Wet HP Bypass", true);
  parameters_.addFloatParameter("Wet LP Freq", Mode::Logarithmic, 20.0f,
                                20000.0f, 20000.0f, 1.0f);
  parameters_.addFloatParameter("Wet HP Freq", Mode::Logarithmic, 20.0f,
                                20000.0f, 20.0f, 1.0f);
  parameters_.addFloatParameter("Wet LP Res", Mode::Logarithmic, 0.1f, 20.0f,
                                1.0f, 1.0f);
  parameters_.addFloatParameter("Wet HP Res", Mode::Logarithmic, 0.1f, 20.0f,
                                1.0f, 1.0f);
}

ReverbSettings ReverbProcessor::computeTargets() const {
  auto plain = [this](int32_t index) {
    return parameters_.at(index).getPlainValue();
  };
  ReverbSettings targets;
  targets.decayTime = plain(kDecayTime);
  targets.damping = plain(kDamp);
  targets.modulationDepth = plain(kModDepth);
  targets.modulationRate = plain(kModRate);
  targets.wetLevel = powf(10.0f, plain(kWetGain) / 20.0f);
  targets.width = plain(kWetStereoWidth);
  targets.mix = plain(kWetMix);
  targets.lowPassBypass = parameters_.at(kWetLowPassBypass).getBoolValue();
  targets.highPassBypass = parameters_.at(kWetHighPassBypass).getBoolValue();
  targets.lowPassFrequency = plain(kWetLowPassFrequency);
  targets.highPassFrequency = plain(kWetHighPassFrequency);
  targets.lowPassQ = plain(kWetLowPassResonance);
  targets.highPassQ = plain(kWetHighPassResonance);
  return targets;
}

void ReverbProcessor::advanceSmoothers() {
  for (int32_t s = 0; s < kNumSmoothers; ++s) {
    float ReverbSettings::*member = kSmoothedReverbMembers[s];
    current_.*member = smoothers_[s].step(target_.*member);
  }
  current_.modulationRate = target_.modulationRate;
  current_.lowPassBypass = target_.lowPassBypass;
  current_.highPassBypass = target_.highPassBypass;
}

void ReverbProcessor::prepare(int32_t /*maximumBlockSize*/, double sampleRate) {
  sampleRate_ = sampleRate;
  engine_.prepare(sampleRate);
  const float coefficient =
      DSP::smoothingCoefficient(kReverbSmoothingMs, sampleRate);
  for (Smoother& smoother : smoothers_) {
    smoother.coefficient = coefficient;
  }
  resetToTargets();
}

void ReverbProcessor::reset() {
  resetToTargets();
}

void ReverbProcessor::resetToTargets() {
  target_ = computeTargets();
  current_ = target_;
  engine_.reset();
  for (int32_t s = 0; s < kNumSmoothers; ++s) {
    smoothers_[s].state = target_.*kSmoothedReverbMembers[s];
  }
}

void ReverbProcessor::process(Core::Block& input, Core::Block& output) {
  parameters_.applyParameterChanges(input.parameterChanges);
  target_ = computeTargets();
  if (parameters_.at(kBypass).getBoolValue()) {
    SignalPath::copyMainBusBounded(audioBuses_, input, output);
    return;
  }
  const Core::AudioBufferView in =
      SignalPath::boundedBusView(audioBuses_, input, 0, 0);
  const Core::AudioBufferView out =
      SignalPath::boundedBusView(audioBuses_, output, 1, 0);
  const int32_t n = in.numChannels;
  const int32_t m = out.numChannels;
  const int32_t frames = engineFrames(in, out);
  for (int32_t i = 0; i < frames; ++i) {
    advanceSmoothers();
    applyReverbSettings(engine_, current_);
    if (n == 2) {
      const std::pair<float, float> wet = engine_.processStereo(
          finiteOrZero(in.channels[0][i]), finiteOrZero(in.channels[1][i]));
      if (m == 1) {
        out.channels[0][i] = (wet.first + wet.second) * 0.5f;
      } else if (m >= 2) {
        out.channels[0][i] = wet.first;
        out.channels[1][i] = wet.second;
      }
      continue;
    }
    const float y = engine_.processMono(monoEngineInput(in, i));
    for (int32_t c = 0; c < m; ++c) {
      out.channels[c][i] = y;
    }
  }
}

int32_t ReverbProcessor::getTailSamples() const {
  const float longestDecay = parameters_.at(kDecayTime).normalisedToPlain(1.0f);
  return static_cast<int32_t>(2.0 * longestDecay * sampleRate_);
}

bool ReverbProcessor::setAudioBusesConfiguration(
    const AudioBusesConfiguration& configuration) {
  return audioBuses_.setActiveConfiguration(configuration);
}

Core::StateData ReverbProcessor::getState() const {
  return getBaseState(parameters_);
}

bool ReverbProcessor::setState(const Core::StateData& state) {
  return setWholeBaseState(state, parameters_);
}

}  // namespace Melodan::VuzezAVO::Processors
