#include "effects/music_dsp/processors/gain_processors.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "effects/music_dsp/dsp/dynamics_engine.h"
#include "effects/music_dsp/dsp/pan_width_tail.h"
#include "effects/music_dsp/processors/processor_signal_path.h"

namespace Melodan::VuzezAVO::Processors {

namespace {

int32_t addGainDbParameter(Parameters& parameters) {
  return parameters.addFloatParameter("Gain dB", Parameter::ScalingMode::Power,
                                      -70.0f, 35.0f, 0.0f, 0.5f);
}

// One sample of the gain stage over every channel of `audio`.
inline void gainSample(Core::AudioBuffer& audio,
                       int32_t i,
                       float target,
                       float coefficient,
                       float& current) {
  current = (current - target) * coefficient + target;
  const float g = powf(10.0f, current / 20.0f);
  float* const* channels = audio.getArrayOfChannels();
  for (int32_t c = 0; c < audio.getNumChannels(); ++c) {
    channels[c][i] *= g;
  }
}

inline void panSample(Core::AudioBuffer& audio,
                      int32_t i,
                      float target,
                      float coefficient,
                      float& current) {
  current = (current - target) * coefficient + target;
  const std::pair<float, float> gains = DSP::equalPowerPan(current);
  float* const* channels = audio.getArrayOfChannels();
  channels[0][i] *= gains.first;
  channels[1][i] *= gains.second;
}

AudioBuses checkedGainBuses(AudioBuses buses) {
  const AudioBusesDescription& description = buses.getDescription();
  if (description.inputs.size() != 1 || description.outputs.size() != 1) {
    throw std::invalid_argument(
        "GainProcessor audio buses must consist of a single audio input bus "
        "and single audio output bus.");
  }
  return buses;
}

}  // namespace

GainProcessor::GainProcessor()
    : GainProcessor(AudioBuses(AudioBusesPreset::InOutMonoOrStereo)) {}

GainProcessor::GainProcessor(AudioBuses buses)
    : audioBuses_(checkedGainBuses(std::move(buses))) {
  addGainDbParameter(parameters_);
}

void GainProcessor::prepare(int32_t /*maximumBlockSize*/, double sampleRate) {
  smoothingCoefficient_ =
      DSP::smoothingCoefficient(0, smoothingTimeMs_, sampleRate);
  currentGainDb_ = parameters_.at(kGainDbIndex).getPlainValue();
}

void GainProcessor::reset() {
  currentGainDb_ = parameters_.at(kGainDbIndex).getPlainValue();
}

void GainProcessor::process(Core::Block& input, Core::Block& output) {
  SignalPath::copyMainBusBounded(audioBuses_, input, output);
  const int32_t n = SignalPath::blockLength(input, output);
  Parameter& gain = parameters_.at(kGainDbIndex);
  const Core::ParameterChange* curve =
      input.parameterChanges.findEntry(kGainDbIndex);
  if (curve != nullptr) {
    for (int32_t i = 0; i < n; ++i) {
      gain.setNormalisedValue(curve->getValueAt(static_cast<double>(i)));
      gainSample(output.audio, i, gain.getPlainValue(), smoothingCoefficient_,
                 currentGainDb_);
    }
    return;
  }
  const float target = gain.getPlainValue();
  for (int32_t i = 0; i < n; ++i) {
    gainSample(output.audio, i, target, smoothingCoefficient_, currentGainDb_);
  }
}

bool GainProcessor::setAudioBusesConfiguration(
    const AudioBusesConfiguration& configuration) {
  return audioBuses_.setActiveConfiguration(configuration);
}

Core::StateData GainProcessor::getState() const {
  return createParametersState(parameters_);
}

bool GainProcessor::setState(const Core::StateData& state) {
  return setParametersFromState(state, parameters_);
}

GainAndPanProcessor::GainAndPanProcessor(bool silent, float gainDb, float pan)
    : silent_(silent), audioBuses_(AudioBusesPreset::InOutMonoOrStereo) {
  addGainDbParameter(parameters_);
  parameters_.addFloatParameter("Pan", Parameter::ScalingMode::Linear, -1.0f,
                                1.0f, 0.0f, 1.0f);
  parameters_.at(kGainDbIndex).setPlainValue(gainDb);
  parameters_.at(kPanIndex).setPlainValue(pan);
}

void GainAndPanProcessor::prepare(int32_t /*maximumBlockSize*/,
                                  double sampleRate) {
  gainCoefficient_ = DSP::smoothingCoefficient(0, smoothingTimeMs_, sampleRate);
  panCoefficient_ = DSP::smoothingCoefficient(0, smoothingTimeMs_, sampleRate);
  reset();
}

void GainAndPanProcessor::reset() {
  currentGainDb_ = parameters_.at(kGainDbIndex).getPlainValue();
  currentPan_ = parameters_.at(kPanIndex).getNormalisedValue();
}

void GainAndPanProcessor::process(Core::Block& input, Core::Block& output) {
  applyLastParameterChanges(parameters_, input.parameterChanges);
  output.audio.clear();
  const int32_t n = SignalPath::blockLength(input, output);
  if (silent_ || n <= 0) {
    return;
  }
  // Each output channel takes the input channel of its number; an output
  // channel beyond the input's takes input channel 0, as the channel
  // adaptation does (a mono input on a stereo output feeds both sides).
  const int32_t inputChannels = input.audio.getNumChannels();
  const int32_t outputChannels = output.audio.getNumChannels();
  if (inputChannels > 0) {
    const float* const* source = input.audio.getArrayOfChannels();
    float* const* destination = output.audio.getArrayOfChannels();
    for (int32_t c = 0; c < outputChannels; ++c) {
      const int32_t from = c < inputChannels ? c : 0;
      memcpy(destination[c], source[from],
             sizeof(float) * static_cast<size_t>(n));
    }
  }

  Parameter& gain = parameters_.at(kGainDbIndex);
  Parameter& pan = parameters_.at(kPanIndex);
  const bool stereo = outputChannels == 2;
  bool gainDriven = false;
  bool panDriven = false;
  for (const Core::ParameterChange& change : input.parameterChanges) {
    if (change.parameterIndex == kGainDbIndex) {
      gainDriven = true;
      for (int32_t i = 0; i < n; ++i) {
        gain.setNormalisedValue(change.getValueAt(static_cast<double>(i)));
        gainSample(output.audio, i, gain.getPlainValue(), gainCoefficient_,
                   currentGainDb_);
      }
    } else if (change.parameterIndex == kPanIndex) {
      panDriven = true;
      if (!stereo) {
        continue;
      }
      for (int32_t i = 0; i < n; ++i) {
        pan.setNormalisedValue(change.getValueAt(static_cast<double>(i)));
        panSample(output.audio, i, pan.getNormalisedValue(), panCoefficient_,
                  currentPan_);
      }
    }
  }
  if (!gainDriven) {
    const float target = gain.getPlainValue();
    for (int32_t i = 0; i < n; ++i) {
      gainSample(output.audio, i, target, gainCoefficient_, currentGainDb_);
    }
  }
  if (!panDriven && stereo) {
    const float target = pan.getNormalisedValue();
    for (int32_t i = 0; i < n; ++i) {
      panSample(output.audio, i, target, panCoefficient_, currentPan_);
    }
  }
}

bool GainAndPanProcessor::setAudioBusesConfiguration(
    const AudioBusesConfiguration& configuration) {
  return audioBuses_.setActiveConfiguration(configuration);
}

Core::StateData GainAndPanProcessor::getState() const {
  return createParametersState(parameters_);
}

bool GainAndPanProcessor::setState(const Core::StateData& state) {
  return setParametersFromState(state, parameters_);
}

}  // namespace Melodan::VuzezAVO::Processors
