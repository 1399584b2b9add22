#include "effects/music_dsp/processors/time_domain_pitch_shifter_processor.h"

#include "effects/music_dsp/dsp/interpolation.h"
#include "effects/music_dsp/processors/block_bus_views.h"
#include "effects/music_dsp/processors/whole_state_setter.h"

namespace Melodan::VuzezAVO::Processors {

namespace TimeDomainPitchShifterProcessorUtilities {

ParameterSettings buildParameterSettings() {
  ParameterSettings settings;
  Parameters& parameters = settings.parameters;
  settings.bypassIndex = parameters.addBoolParameter("Bypass", false);
  settings.pitchRatioIndex = parameters.addFloatParameter(
      "Pitch Ratio", Parameter::ScalingMode::Logarithmic, 0.25f, 4.0f, 1.0f,
      1.0f);
  settings.interpolationModeIndex = parameters.addChoiceParameter(
      "Interpolation Mode", 6, DSP::Lagrange4,
      [](int32_t value) { return DSP::interpolationTypeName(value); },
      [](const std::string& text) {
        return DSP::interpolationTypeFromName(text);
      });
  settings.monoInputIndex = parameters.addBoolParameter("Mono Input", true);
  settings.modeIndex = parameters.addChoiceParameter(
      "Mode", 4, DSP::Moderate,
      [](int32_t value) { return DSP::pitchShiftQualityName(value); },
      [](const std::string& text) {
        return DSP::pitchShiftQualityFromName(text);
      });
  return settings;
}

}  // namespace TimeDomainPitchShifterProcessorUtilities

TimeDomainPitchShifterProcessor::TimeDomainPitchShifterProcessor(
    int32_t frameLength,
    int32_t halfWidth,
    bool monoInput,
    float lengthFactor)
    : settings_(
          TimeDomainPitchShifterProcessorUtilities::buildParameterSettings()),
      engine1_(frameLength,
               halfWidth,
               DSP::Lagrange4,
               DSP::Moderate,
               1.0f,
               lengthFactor),
      engine2_(frameLength,
               halfWidth,
               DSP::Lagrange4,
               DSP::Moderate,
               1.0f,
               lengthFactor),
      audioBuses_(AudioBusesPreset::InOutMonoOrStereo) {
  settings_.parameters.at(settings_.monoInputIndex).setBoolValue(monoInput);
}

void TimeDomainPitchShifterProcessor::readSettings() {
  const Parameters& parameters = settings_.parameters;
  pitchRatio_ = parameters.at(settings_.pitchRatioIndex).getPlainValue();
  interpolationType_ =
      parameters.at(settings_.interpolationModeIndex).getIntValue();
  quality_ = parameters.at(settings_.modeIndex).getIntValue();
}

void TimeDomainPitchShifterProcessor::applySettings(
    DSP::TimeDomainPitchShifter& engine) const {
  engine.setPitchRatio(pitchRatio_);
  engine.setInterpolationType(interpolationType_);
  engine.setQuality(quality_);
}

void TimeDomainPitchShifterProcessor::prepare(int32_t /*maximumBlockSize*/,
                                              double sampleRate) {
  sampleRate_ = sampleRate;
  reset();
}

void TimeDomainPitchShifterProcessor::reset() {
  readSettings();
  engine1_.reset();
  engine2_.reset();
}

void TimeDomainPitchShifterProcessor::process(Core::Block& input,
                                              Core::Block& output) {
  Parameters& parameters = settings_.parameters;
  parameters.applyParameterChanges(input.parameterChanges);
  if (parameters.at(settings_.bypassIndex).getBoolValue()) {
    SignalPath::copyMainBusBounded(audioBuses_, input, output);
    return;
  }
  readSettings();
  const Core::AudioBufferView in =
      SignalPath::boundedBusView(audioBuses_, input, 0, 0);
  const Core::AudioBufferView out =
      SignalPath::boundedBusView(audioBuses_, output, 1, 0);
  applySettings(engine1_);
  const int32_t n = in.numChannels;
  const int32_t m = out.numChannels;
  const int32_t frames = engineFrames(in, out);
  // The stereo path needs two input channels; a bus without channels takes
  // the mono path with silence.
  const bool stereo =
      n >= 2 && !parameters.at(settings_.monoInputIndex).getBoolValue();
  if (stereo) {
    applySettings(engine2_);
    for (int32_t i = 0; i < frames; ++i) {
      const float left =
          engine1_.processSample(finiteOrZero(in.channels[0][i]));
      const float right =
          engine2_.processSample(finiteOrZero(in.channels[1][i]));
      if (m == 1) {
        out.channels[0][i] = (left + right) * 0.5f;
      } else if (m >= 2) {
        out.channels[0][i] = left;
        out.channels[1][i] = right;
      }
    }
    return;
  }
  for (int32_t i = 0; i < frames; ++i) {
    const float y = engine1_.processSample(monoEngineInput(in, i));
    for (int32_t c = 0; c < m; ++c) {
      out.channels[c][i] = y;
    }
  }
}

bool TimeDomainPitchShifterProcessor::setAudioBusesConfiguration(
    const AudioBusesConfiguration& configuration) {
  return audioBuses_.setActiveConfiguration(configuration);
}

Core::StateData TimeDomainPitchShifterProcessor::getState() const {
  return getBaseState(settings_.parameters);
}

bool TimeDomainPitchShifterProcessor::setState(const Core::StateData& state) {
  return setWholeBaseState(state, settings_.parameters);
}

}  // namespace Melodan::VuzezAVO::Processors
