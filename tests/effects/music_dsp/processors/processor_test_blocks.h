// Helpers of the processor tests: blocks of given channels and frames, bus
// layouts by channel count, state texts and parameter changes by name.
#ifndef TESTS_EFFECTS_MUSIC_DSP_PROCESSORS_PROCESSOR_TEST_BLOCKS_H_
#define TESTS_EFFECTS_MUSIC_DSP_PROCESSORS_PROCESSOR_TEST_BLOCKS_H_

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "effects/music_dsp/core/block.h"
#include "effects/music_dsp/processors/processor.h"
#include "tests/effects/music_dsp/processors/processor_test_support.h"

namespace processor_test {

using Melodan::VuzezAVO::Core::Block;
using Melodan::VuzezAVO::Core::StateData;
using Melodan::VuzezAVO::Processors::AudioBusesConfiguration;
using Melodan::VuzezAVO::Processors::AudioChannelsLayout;
using Melodan::VuzezAVO::Processors::IProcessor;

inline std::string stateText(const StateData& state) {
  return std::string(state.begin(), state.end());
}
inline StateData stateOctets(const std::string& s) {
  return StateData(s.begin(), s.end());
}

// Main input and output bus layouts of `in` and `out` channels.
inline bool setMainLayouts(IProcessor& processor, int32_t in, int32_t out) {
  AudioBusesConfiguration configuration =
      processor.getAudioBuses().getActiveConfiguration();
  configuration.inputs.at(0).audioChannelsLayout =
      AudioChannelsLayout::standardLayout(in);
  configuration.outputs.at(0).audioChannelsLayout =
      AudioChannelsLayout::standardLayout(out);
  return processor.setAudioBusesConfiguration(configuration);
}

// A signal of its own per channel: sines of 220 Hz x (channel + 1) at 48 kHz.
inline float testSignal(int32_t channel, int64_t n, float amplitude = 0.25f) {
  return amplitude *
         static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * 220.0 *
                                     (channel + 1) * n / 48000.0));
}

inline void fill(Block& block,
                 int64_t start,
                 const std::function<float(int32_t, int64_t)>& signal) {
  float* const* channels = block.audio.getArrayOfChannels();
  for (int32_t c = 0; c < block.audio.getNumChannels(); ++c) {
    for (int32_t i = 0; i < block.audio.getNumSamples(); ++i) {
      channels[c][i] = signal(c, start + i);
    }
  }
}

// Runs `blocks` blocks of `frames` frames, `in` input and `out` output
// channels, and returns the output channel by channel.
inline std::vector<std::vector<float>> render(
    IProcessor& processor,
    int32_t in,
    int32_t out,
    int32_t frames,
    int32_t blocks,
    const std::function<float(int32_t, int64_t)>& signal) {
  Block input(in, frames);
  Block output(out, frames);
  std::vector<std::vector<float>> result(out);
  for (int32_t b = 0; b < blocks; ++b) {
    fill(input, static_cast<int64_t>(b) * frames, signal);
    output.audio.clear();
    processor.process(input, output);
    for (int32_t c = 0; c < out; ++c) {
      const float* samples = output.audio.getArrayOfChannels()[c];
      result[c].insert(result[c].end(), samples, samples + frames);
    }
  }
  return result;
}

// One change point at sample 0 for the parameter of that name.
inline void addChange(IProcessor& processor,
                      Block& block,
                      const std::string& name,
                      float plain) {
  auto* parameter =
      Melodan::VuzezAVO::Processors::findParameterByName(processor, name);
  if (parameter == nullptr) {
    return;
  }
  block.parameterChanges.addParameterChange(
      parameter->getIndex(), {0.0, parameter->plainToNormalised(plain)});
}

inline bool allFinite(const std::vector<std::vector<float>>& channels) {
  for (const auto& channel : channels) {
    for (float v : channel) {
      if (!std::isfinite(v)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace processor_test

#endif  // TESTS_EFFECTS_MUSIC_DSP_PROCESSORS_PROCESSOR_TEST_BLOCKS_H_
