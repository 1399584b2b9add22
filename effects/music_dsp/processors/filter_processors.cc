#include "effects/music_dsp/processors/filter_processors.h"

#include <algorithm>
#include <cmath>

#include "effects/music_dsp/dsp/dynamics_engine.h"
#include "effects/music_dsp/dsp/filter_types.h"

namespace Melodan::VuzezAVO::Processors {

namespace {

using FilterScaling = Parameter::ScalingMode;

constexpr float kEqualiserSmoothingMs = 50.0f;
constexpr float kEqualiserDefaultFrequencies[EqualiserProcessor::kBandCount] = {
    70.0f, 150.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f, 8000.0f};

int32_t addFilterModeParameter(Parameters& parameters,
                               const std::string& name,
                               int32_t defaultType) {
  return parameters.addChoiceParameter(
      name, 10, defaultType,
      [](int32_t index) { return DSP::filterTypeName(index); },
      [](const std::string& text) { return DSP::filterTypeFromName(text); });
}

float filterDbToGain(float db) {
  return std::pow(10.0f, db / 20.0f);
}

void setSmootherCoefficients(SignalPath::ParameterSmoother* smoothers,
                             size_t count,
                             float coefficient) {
  for (size_t k = 0; k < count; ++k) {
    smoothers[k].coefficient = coefficient;
  }
}

}  // namespace

int32_t filterTailSamples(double sampleRate) {
  if (!(sampleRate > 0.0)) {
    return 0;
  }
  const double twice = 2.0 * sampleRate;
  // Past 2^30 the next power of two does not fit.
  if (!(twice < 1073741824.0)) {
    return 1073741824;
  }
  const int32_t wanted = static_cast<int32_t>(twice);
  int32_t power = 1;
  while (power < wanted) {
    power <<= 1;
  }
  return power;
}

FilterProcessor::FilterProcessor(int32_t initialType)
    : left_(initialType),
      right_(initialType),
      buses_(AudioBusesPreset::InOutMonoOrStereo) {
  addFilterModeParameter(parameters_, "Filter Mode", 0);
  parameters_.addFloatParameter("Cutoff Freq", FilterScaling::Logarithmic,
                                20.0f, 20000.0f, 1000.0f, 1.0f);
  parameters_.addFloatParameter("Resonance", FilterScaling::Logarithmic, 0.1f,
                                20.0f, 1.0f, 1.0f);
  parameters_.addFloatParameter("Gain dB", FilterScaling::Linear, -20.0f, 20.0f,
                                0.0f, 1.0f);
  parameters_.addFloatParameter("Morph", FilterScaling::Linear, -1.0f, 1.0f,
                                0.0f, 1.0f);
}

void FilterProcessor::readSettings() {
  target_.mode = parameters_.at(kModeIndex).getIntValue();
  target_.cutoff = parameters_.at(kCutoffIndex).getPlainValue();
  target_.resonance = parameters_.at(kResonanceIndex).getPlainValue();
  target_.gain = filterDbToGain(parameters_.at(kGainIndex).getPlainValue());
  target_.morph = parameters_.at(kMorphIndex).getPlainValue();
}

void FilterProcessor::startSmoothers() {
  current_ = target_;
  smoothers_[0].state = target_.cutoff;
  smoothers_[1].state = target_.resonance;
  smoothers_[2].state = target_.gain;
  smoothers_[3].state = target_.morph;
}

void FilterProcessor::prepare(int32_t /*maximumBlockSize*/, double sampleRate) {
  sampleRate_ = sampleRate;
  left_.setSampleRate(sampleRate);
  right_.setSampleRate(sampleRate);
  setSmootherCoefficients(
      smoothers_.data(), smoothers_.size(),
      DSP::smoothingCoefficient(0, smoothingTimeMs_, sampleRate));
  reset();
}

void FilterProcessor::reset() {
  left_.reset();
  right_.reset();
  readSettings();
  startSmoothers();
}

void FilterProcessor::advance(bool stereo) {
  current_.mode = target_.mode;
  current_.cutoff = smoothers_[0].step(target_.cutoff);
  current_.resonance = smoothers_[1].step(target_.resonance);
  current_.gain = smoothers_[2].step(target_.gain);
  current_.morph = smoothers_[3].step(target_.morph);
  const float damping = 1.0f / (2.0f * current_.resonance);
  DSP::StateVariableFilter* const filters[2] = {&left_, &right_};
  for (int32_t side = 0; side < (stereo ? 2 : 1); ++side) {
    DSP::StateVariableFilter& filter = *filters[side];
    filter.setType(current_.mode);
    filter.setCutoff(current_.cutoff);
    filter.setDampingCoefficient(damping);
    filter.setGain(current_.gain);
    filter.setMorph(current_.morph);
  }
}

bool FilterProcessor::isSettled() const {
  return current_.mode == target_.mode &&
         smoothers_[0].isSettled(target_.cutoff) &&
         smoothers_[1].isSettled(target_.resonance) &&
         smoothers_[2].isSettled(target_.gain) &&
         smoothers_[3].isSettled(target_.morph);
}

void FilterProcessor::process(Core::Block& input, Core::Block& output) {
  if (!(sampleRate_ > 0.0)) {
    return;
  }
  SignalPath::applyBlockParameterChanges(parameters_, input.parameterChanges);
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
    advance(in.numChannels == 2);
  }
  if (in.numChannels == 2) {
    for (int32_t i = 0; i < n; ++i) {
      if (!settled) {
        advance(true);
      }
      const float yLeft = left_.processSample(in.channels[0][i]);
      const float yRight = right_.processSample(in.channels[1][i]);
      if (out.numChannels == 1) {
        out.channels[0][i] = (yLeft + yRight) * 0.5f;
      } else {
        out.channels[0][i] = yLeft;
        out.channels[1][i] = yRight;
      }
    }
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    if (!settled) {
      advance(false);
    }
    const float y = left_.processSample(SignalPath::channelMean(in, i));
    for (int32_t c = 0; c < out.numChannels; ++c) {
      out.channels[c][i] = y;
    }
  }
}

bool FilterProcessor::setAudioBusesConfiguration(
    const AudioBusesConfiguration& configuration) {
  return buses_.setActiveConfiguration(configuration);
}

Core::StateData FilterProcessor::getState() const {
  return createParametersState(parameters_);
}

bool FilterProcessor::setState(const Core::StateData& state) {
  return setParametersFromState(state, parameters_);
}

EqualiserProcessor::EqualiserProcessor()
    : buses_(AudioBusesPreset::InOutMonoOrStereo) {
  for (int32_t band = 0; band < kBandCount; ++band) {
    const std::string prefix = "Filter " + std::to_string(band + 1) + " ";
    parameters_.addBoolParameter(prefix + "Bypass", true);
    addFilterModeParameter(parameters_, prefix + "Mode", DSP::Bell);
    parameters_.addFloatParameter(prefix + "Freq", FilterScaling::Logarithmic,
                                  20.0f, 20000.0f,
                                  kEqualiserDefaultFrequencies[band], 1.0f);
    parameters_.addFloatParameter(prefix + "Q", FilterScaling::Logarithmic,
                                  0.1f, 20.0f, 1.0f, 1.0f);
    parameters_.addFloatParameter(prefix + "Gain dB", FilterScaling::Linear,
                                  -20.0f, 20.0f, 0.0f, 1.0f);
  }
  parameters_.addFloatParameter("Gain dB", FilterScaling::Linear, -20.0f, 20.0f,
                                0.0f, 1.0f);
  for (DSP::StateVariableFilter& filter : filters_) {
    filter.setType(DSP::Bell);
  }
}

void EqualiserProcessor::readSettings() {
  for (int32_t band = 0; band < kBandCount; ++band) {
    const int32_t first = kBandParameterCount * band;
    BandSettings& settings = target_.bands[static_cast<size_t>(band)];
    settings.bypass = parameters_.at(first + kBypassPosition).getBoolValue();
    settings.type = parameters_.at(first + kModePosition).getIntValue();
    settings.frequency =
        parameters_.at(first + kFrequencyPosition).getPlainValue();
    settings.damping =
        1.0f / (2.0f * parameters_.at(first + kQPosition).getPlainValue());
    settings.gain =
        filterDbToGain(parameters_.at(first + kGainPosition).getPlainValue());
  }
  target_.outputGainDb = parameters_.at(kOutputGainIndex).getPlainValue();
}

void EqualiserProcessor::startSmoothers() {
  current_ = target_;
  for (size_t band = 0; band < kBandCount; ++band) {
    smoothers_[3 * band].state = target_.bands[band].frequency;
    smoothers_[3 * band + 1].state = target_.bands[band].damping;
    smoothers_[3 * band + 2].state = target_.bands[band].gain;
  }
  smoothers_[3 * kBandCount].state = target_.outputGainDb;
}

void EqualiserProcessor::prepare(int32_t /*maximumBlockSize*/,
                                 double sampleRate) {
  sampleRate_ = sampleRate;
  for (DSP::StateVariableFilter& filter : filters_) {
    filter.setSampleRate(sampleRate);
  }
  setSmootherCoefficients(
      smoothers_.data(), smoothers_.size(),
      DSP::smoothingCoefficient(0, kEqualiserSmoothingMs, sampleRate));
  reset();
}

void EqualiserProcessor::reset() {
  readSettings();
  for (DSP::StateVariableFilter& filter : filters_) {
    filter.reset();
  }
  startSmoothers();
}

void EqualiserProcessor::advance(bool stereo) {
  for (size_t band = 0; band < kBandCount; ++band) {
    const BandSettings& goal = target_.bands[band];
    BandSettings& settings = current_.bands[band];
    settings.bypass = goal.bypass;
    settings.type = goal.type;
    settings.frequency = smoothers_[3 * band].step(goal.frequency);
    settings.damping = smoothers_[3 * band + 1].step(goal.damping);
    settings.gain = smoothers_[3 * band + 2].step(goal.gain);
    for (size_t side = 0; side < (stereo ? 2u : 1u); ++side) {
      DSP::StateVariableFilter& filter = filters_[2 * band + side];
      filter.setType(settings.type);
      filter.setCutoff(settings.frequency);
      filter.setDampingCoefficient(settings.damping);
      filter.setGain(settings.gain);
    }
  }
  current_.outputGainDb = smoothers_[3 * kBandCount].step(target_.outputGainDb);
}

bool EqualiserProcessor::isSettled() const {
  for (size_t band = 0; band < kBandCount; ++band) {
    const BandSettings& goal = target_.bands[band];
    const BandSettings& settings = current_.bands[band];
    if (settings.bypass != goal.bypass || settings.type != goal.type ||
        !smoothers_[3 * band].isSettled(goal.frequency) ||
        !smoothers_[3 * band + 1].isSettled(goal.damping) ||
        !smoothers_[3 * band + 2].isSettled(goal.gain)) {
      return false;
    }
  }
  return smoothers_[3 * kBandCount].isSettled(target_.outputGainDb);
}

void EqualiserProcessor::process(Core::Block& input, Core::Block& output) {
  if (!(sampleRate_ > 0.0)) {
    return;
  }
  SignalPath::applyBlockParameterChanges(parameters_, input.parameterChanges);
  readSettings();
  const Core::AudioBufferView in =
      SignalPath::boundedBusView(buses_, input, 0, 0);
  const Core::AudioBufferView out =
      SignalPath::boundedBusView(buses_, output, 1, 0);
  if (in.numChannels <= 0 || out.numChannels <= 0) {
    return;
  }
  SignalPath::copyMainBusBounded(buses_, input, output);
  const bool stereo = out.numChannels == 2;
  const int32_t n = std::min(in.numSamples, out.numSamples);
  // Settled smoothers give the same settings every sample: set them once.
  const bool settled = isSettled();
  if (settled && n > 0) {
    advance(stereo);
  }
  const float settledGain = filterDbToGain(current_.outputGainDb);
  for (int32_t i = 0; i < n; ++i) {
    if (!settled) {
      advance(stereo);
    }
    float left = out.channels[0][i];
    float right = stereo ? out.channels[1][i] : 0.0f;
    for (size_t band = 0; band < kBandCount; ++band) {
      if (current_.bands[band].bypass) {
        continue;
      }
      left = filters_[2 * band].processSample(left);
      if (stereo) {
        right = filters_[2 * band + 1].processSample(right);
      }
    }
    const float gain =
        settled ? settledGain : filterDbToGain(current_.outputGainDb);
    if (stereo) {
      out.channels[0][i] = left * gain;
      out.channels[1][i] = right * gain;
    } else {
      for (int32_t c = 0; c < out.numChannels; ++c) {
        out.channels[c][i] = left * gain;
      }
    }
  }
}

bool EqualiserProcessor::setAudioBusesConfiguration(
    const AudioBusesConfiguration& configuration) {
  return buses_.setActiveConfiguration(configuration);
}

Core::StateData EqualiserProcessor::getState() const {
  return createParametersState(parameters_);
}

bool EqualiserProcessor::setState(const Core::StateData& state) {
  return setParametersFromState(state, parameters_);
}

}  // namespace Melodan::VuzezAVO::Processors
