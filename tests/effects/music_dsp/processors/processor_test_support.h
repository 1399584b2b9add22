// Helpers of the signal processor tests: bus channel counts, parameters by
// name and running a signal through a processor block by block.
#ifndef TESTS_EFFECTS_MUSIC_DSP_PROCESSORS_PROCESSOR_TEST_SUPPORT_H_
#define TESTS_EFFECTS_MUSIC_DSP_PROCESSORS_PROCESSOR_TEST_SUPPORT_H_

#include <stdint.h>

#include <algorithm>
#include <string>
#include <vector>

#include "effects/music_dsp/core/block.h"
#include "effects/music_dsp/processors/audio_buses.h"
#include "effects/music_dsp/processors/processor.h"

namespace processor_test {

namespace P = Melodan::VuzezAVO::Processors;
namespace C = Melodan::VuzezAVO::Core;

// Sets the layouts of the buses to the given channel counts (0 keeps a bus);
// returns what the processor answered.
inline bool configureChannels(P::IProcessor& processor,
                              const std::vector<int32_t>& inputs,
                              const std::vector<int32_t>& outputs) {
  P::AudioBusesConfiguration configuration =
      processor.getAudioBuses().getActiveConfiguration();
  for (size_t i = 0; i < inputs.size() && i < configuration.inputs.size();
       ++i) {
    if (inputs[i] > 0) {
      configuration.inputs[i].audioChannelsLayout =
          P::AudioChannelsLayout::standardLayout(inputs[i]);
    }
  }
  for (size_t i = 0; i < outputs.size() && i < configuration.outputs.size();
       ++i) {
    if (outputs[i] > 0) {
      configuration.outputs[i].audioChannelsLayout =
          P::AudioChannelsLayout::standardLayout(outputs[i]);
    }
  }
  return processor.setAudioBusesConfiguration(configuration);
}

inline void setPlain(P::IProcessor& processor,
                     const std::string& name,
                     float plain) {
  P::Parameter* parameter = P::findParameterByName(processor, name);
  if (parameter != nullptr) {
    parameter->setPlainValue(plain);
  }
}

inline void setText(P::IProcessor& processor,
                    const std::string& name,
                    const std::string& text) {
  P::Parameter* parameter = P::findParameterByName(processor, name);
  if (parameter != nullptr) {
    parameter->setValueFromText(text);
  }
}

// Runs `channels` (one vector per input channel, all of one length) through
// the processor in blocks of `blockSize`; returns one vector per output
// channel. The processor is not prepared here.
inline std::vector<std::vector<float>> runBlocks(
    P::IProcessor& processor,
    const std::vector<std::vector<float>>& channels,
    int32_t outputChannels,
    int32_t blockSize,
    double tempo = 120.0) {
  const int32_t inputChannels = static_cast<int32_t>(channels.size());
  const int32_t length =
      channels.empty() ? 0 : static_cast<int32_t>(channels[0].size());
  std::vector<std::vector<float>> result(
      static_cast<size_t>(outputChannels),
      std::vector<float>(static_cast<size_t>(length), 0.0f));
  C::Block input(inputChannels, blockSize);
  C::Block output(outputChannels, blockSize);
  for (int32_t start = 0; start < length; start += blockSize) {
    const int32_t n = std::min(blockSize, length - start);
    input.setNumSamples(n);
    output.setNumSamples(n);
    input.context.tempo = tempo;
    output.context.tempo = tempo;
    for (int32_t c = 0; c < inputChannels; ++c) {
      std::copy_n(channels[static_cast<size_t>(c)].begin() + start, n,
                  input.audio.getArrayOfChannels()[c]);
    }
    output.audio.clear();
    processor.process(input, output);
    for (int32_t c = 0; c < outputChannels; ++c) {
      std::copy_n(output.audio.getArrayOfChannels()[c], n,
                  result[static_cast<size_t>(c)].begin() + start);
    }
  }
  return result;
}

inline std::vector<float> impulse(size_t length, float height = 1.0f) {
  std::vector<float> x(length, 0.0f);
  if (!x.empty()) {
    x[0] = height;
  }
  return x;
}

}  // namespace processor_test

#endif  // TESTS_EFFECTS_MUSIC_DSP_PROCESSORS_PROCESSOR_TEST_SUPPORT_H_
