#include "effects/music_dsp/processors/vibrato_processor.h"

#include "effects/music_dsp/dsp/dynamics_engine.h"
#include "effects/music_dsp/processors/block_bus_views.h"
#include "effects/music_dsp/processors/whole_state_setter.h"

namespace Melodan::VuzezAVO::Processors {

namespace {

constexpr float kVibratoWetSmoothingMs = 50.0f;

}  // namespace

VibratoProcessor::VibratoProcessor()
    : audioBuses_(AudioBusesPreset::InOutMonoOrStereo), engine_(kLineLength) {
  using Mode = Parameter::ScalingMode;
  bypassIndex_ = parameters_.addBoolParameter("Bypass", false);
  rateIndex_ = parameters_.addFloatParameter("Rate Hz", Mode::Linear, 1.0f,
                                             8.0f, 4.0f, 1.0f);
  depthIndex_ = parameters_.addFloatParameter("Depth Semitone", Mode::Linear,
                                              0.0f, 2.0f, 0.5f, 1.0f);
  wetnessIndex_ = parameters_.addFloatParameter("Wetness", Mode::Linear, 0.0f,
                                                1.0f, 1.0f, 1.0f);
}

void VibratoProcessor::readTargets() {
  target_.rateHz = parameters_.at(rateIndex_).getPlainValue();
  target_.depthSemitones = parameters_.at(depthIndex_).getPlainValue();
  target_.wetness = parameters_.at(wetnessIndex_).getPlainValue();
}

void VibratoProcessor::prepare(int32_t /*maximumBlockSize*/,
                               double sampleRate) {
  sampleRate_ = sampleRate;
  engine_.prepare(sampleRate);
  wetCoefficient_ =
      DSP::smoothingCoefficient(kVibratoWetSmoothingMs, sampleRate);
  reset();
}

void VibratoProcessor::reset() {
  readTargets();
  engine_.reset();
  wetState_ = target_.wetness;
  current_ = target_;
}

void VibratoProcessor::process(Core::Block& input, Core::Block& output) {
  parameters_.applyParameterChanges(input.parameterChanges);
  if (parameters_.at(bypassIndex_).getBoolValue()) {
    SignalPath::copyMainBusBounded(audioBuses_, input, output);
    return;
  }
  readTargets();
  const Core::AudioBufferView in =
      SignalPath::boundedBusView(audioBuses_, input, 0, 0);
  const Core::AudioBufferView out =
      SignalPath::boundedBusView(audioBuses_, output, 1, 0);
  const int32_t n = in.numChannels;
  const int32_t m = out.numChannels;
  const int32_t frames = engineFrames(in, out);
  for (int32_t i = 0; i < frames; ++i) {
    current_.rateHz = target_.rateHz;
    current_.depthSemitones = target_.depthSemitones;
    wetState_ =
        target_.wetness + (wetState_ - target_.wetness) * wetCoefficient_;
    current_.wetness = wetState_;
    engine_.setRate(current_.rateHz);
    engine_.setDepth(current_.depthSemitones);
    engine_.setWetness(current_.wetness);
    if (n == 2) {
      const std::pair<float, float> y = engine_.processStereo(
          finiteOrZero(in.channels[0][i]), finiteOrZero(in.channels[1][i]));
      if (m == 1) {
        out.channels[0][i] = (y.first + y.second) * 0.5f;
      } else if (m >= 2) {
        out.channels[0][i] = y.first;
        out.channels[1][i] = y.second;
      }
      continue;
    }
    const float y = engine_.processMono(monoEngineInput(in, i)).first;
    for (int32_t c = 0; c < m; ++c) {
      out.channels[c][i] = y;
    }
  }
}

int32_t VibratoProcessor::getLatencySamples() const {
  return static_cast<int32_t>(sampleRate_ * 0.02 + 0.000001);
}

bool VibratoProcessor::setAudioBusesConfiguration(
    const AudioBusesConfiguration& configuration) {
  return audioBuses_.setActiveConfiguration(configuration);
}

Core::StateData VibratoProcessor::getState() const {
  return getBaseState(parameters_);
}

bool VibratoProcessor::setState(const Core::StateData& state) {
  return setWholeBaseState(state, parameters_);
}

}  // namespace Melodan::VuzezAVO::Processors
