#include "effects/music_dsp/processors/filterbank_vocoder_processor.h"

#include <algorithm>
#include <exception>

#include "effects/music_dsp/processors/processor_signal_path.h"

namespace Melodan::VuzezAVO::Processors::NonInteractive {

namespace {

AudioBuses createVocoderBuses() {
  return AudioBusesBuilder()
      .addInputBus("Modulator Input", AudioBusKind::MainMonoOrStereo)
      .addInputBus("Carrier Input", AudioBusKind::MainMonoOrStereo)
      .addOutputBus("Main Output", AudioBusKind::MainMonoOrStereo)
      .createAudioBuses();
}

// The rate as the vocoder takes it (truncated); rates no integer holds give
// 0, which it refuses.
uint32_t vocoderRate(double sampleRate) {
  if (!(sampleRate >= 0.0) || !(sampleRate < 4294967296.0)) {
    return 0;
  }
  return static_cast<uint32_t>(sampleRate);
}

}  // namespace

FilterbankVocoderProcessor::FilterbankVocoderProcessor()
    : core_(std::make_unique<DSP::FilterbankVocoder>()),
      buses_(createVocoderBuses()) {}

void FilterbankVocoderProcessor::prepare(int32_t maximumBlockSize,
                                         double sampleRate) {
  core_->initialise(kBands, kSectionsPerBand, vocoderRate(sampleRate),
                    kCarrierChannels);
  core_->setReleaseTime(kEnvelopeTimeSeconds);
  const size_t frames = static_cast<size_t>(std::max(0, maximumBlockSize));
  carrierScratch_.assign(2 * frames, 0.0f);
  modulatorScratch_.assign(frames, 0.0f);
  outputScratch_.assign(2 * frames, 0.0f);
  core_->clear();
}

void FilterbankVocoderProcessor::reset() {
  core_->clear();
}

bool FilterbankVocoderProcessor::isBlockTooLarge(int32_t numSamples) const {
  return static_cast<int64_t>(modulatorScratch_.size()) < numSamples;
}

void FilterbankVocoderProcessor::process(Core::Block& input,
                                         Core::Block& output) {
  if (isBlockTooLarge(input.context.numSamples)) {
    return;
  }
  const Core::AudioBufferView modulator =
      SignalPath::boundedBusView(buses_, input, 0, 0);
  const Core::AudioBufferView carrier =
      SignalPath::boundedBusView(buses_, input, 0, 1);
  const Core::AudioBufferView out =
      SignalPath::boundedBusView(buses_, output, 1, 0);
  if (modulator.numChannels <= 0 || carrier.numChannels <= 0 ||
      out.numChannels <= 0) {
    return;
  }
  const int32_t n =
      std::min({out.numSamples, modulator.numSamples, carrier.numSamples});
  if (isBlockTooLarge(n)) {
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    const float left = carrier.channels[0][i];
    carrierScratch_[2 * i] = left;
    carrierScratch_[2 * i + 1] =
        carrier.numChannels == 1 ? left : carrier.channels[1][i];
  }
  for (int32_t i = 0; i < n; ++i) {
    modulatorScratch_[i] = SignalPath::channelMean(modulator, i);
  }
  if (n <= 0 ||
      !core_->processBlock(carrierScratch_.data(), modulatorScratch_.data(),
                           outputScratch_.data(), static_cast<uint32_t>(n))) {
    output.audio.clear();
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    const float left = outputScratch_[2 * i];
    const float right = outputScratch_[2 * i + 1];
    if (out.numChannels == 1) {
      out.channels[0][i] = (left + right) * 0.5f;
    } else {
      out.channels[0][i] = left;
      out.channels[1][i] = right;
    }
  }
  output.audio.applyGain(kOutputGain);
}

bool FilterbankVocoderProcessor::setAudioBusesConfiguration(
    const AudioBusesConfiguration& configuration) {
  const AudioBusesConfiguration copy = configuration;
  return buses_.setActiveConfiguration(copy);
}

Core::StateData FilterbankVocoderProcessor::getState() const {
  return createParametersState(parameters_);
}

bool FilterbankVocoderProcessor::setState(const Core::StateData& state) {
  try {
    return setParametersFromState(state, parameters_);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace Melodan::VuzezAVO::Processors::NonInteractive
