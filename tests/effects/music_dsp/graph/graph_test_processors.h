// Small processors for the graph tests: fixed buses, a chosen latency, and
// a process that makes what passed through a node visible.
#ifndef TESTS_EFFECTS_MUSIC_DSP_GRAPH_GRAPH_TEST_PROCESSORS_H_
#define TESTS_EFFECTS_MUSIC_DSP_GRAPH_GRAPH_TEST_PROCESSORS_H_

#include <stdint.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "effects/music_dsp/core/block.h"
#include "effects/music_dsp/graph/processor_node.h"
#include "effects/music_dsp/processors/audio_buses.h"
#include "effects/music_dsp/processors/audio_channels_layout.h"
#include "effects/music_dsp/processors/processor.h"

namespace Melodan::VuzezAVO::Graph::testing {

inline Processors::AudioBuses makeTestBuses(
    const std::vector<int32_t>& inputs,
    const std::vector<int32_t>& outputs) {
  Processors::AudioBusesDescription description;
  for (int32_t channels : inputs) {
    Processors::AudioBusDescription bus;
    bus.name = "in";
    bus.supportedAudioChannelsLayouts = {
        Processors::AudioChannelsLayout::standardLayout(channels)};
    description.inputs.push_back(bus);
  }
  for (int32_t channels : outputs) {
    Processors::AudioBusDescription bus;
    bus.name = "out";
    bus.supportedAudioChannelsLayouts = {
        Processors::AudioChannelsLayout::standardLayout(channels)};
    description.outputs.push_back(bus);
  }
  return Processors::AudioBuses(description);
}

// Copies input channel c to output channel c (common channels), MIDI events
// and parameter changes through; a source (no input buses) writes a ramp
// that counts samples across blocks instead. Records what it saw.
class RecordingProcessor : public Processors::IProcessor {
 public:
  RecordingProcessor(std::vector<int32_t> inputs,
                     std::vector<int32_t> outputs,
                     int32_t latency = 0,
                     std::shared_ptr<std::vector<std::string>> log = nullptr,
                     std::string name = "Recording")
      : buses_(makeTestBuses(inputs, outputs)),
        latency_(latency),
        log_(std::move(log)),
        name_(std::move(name)) {}

  void prepare(int32_t maximumBlockSize, double sampleRate) override {
    preparedBlockSize = maximumBlockSize;
    preparedSampleRate = sampleRate;
    if (log_) {
      log_->push_back("prepare " + name_);
    }
  }
  void reset() override { ++resets; }
  void process(Core::Block& input, Core::Block& output) override {
    ++processCalls;
    const int32_t n = input.context.numSamples;
    lastInput.assign(static_cast<size_t>(input.audio.getNumChannels()), {});
    for (int32_t c = 0; c < input.audio.getNumChannels(); ++c) {
      const float* samples = input.audio.getArrayOfChannels()[c];
      lastInput[static_cast<size_t>(c)].assign(samples, samples + n);
    }
    if (input.audio.getNumChannels() == 0) {
      for (int32_t c = 0; c < output.audio.getNumChannels(); ++c) {
        for (int32_t i = 0; i < n; ++i) {
          output.audio.getArrayOfChannels()[c][i] =
              static_cast<float>(sourcePosition + i + 1);
        }
      }
      sourcePosition += n;
    } else {
      const int32_t channels =
          std::min(input.audio.getNumChannels(), output.audio.getNumChannels());
      for (int32_t c = 0; c < channels; ++c) {
        std::copy(input.audio.getArrayOfChannels()[c],
                  input.audio.getArrayOfChannels()[c] + n,
                  output.audio.getArrayOfChannels()[c]);
      }
    }
    lastMidi.assign(input.midiEvents.begin(), input.midiEvents.end());
    for (const Core::MidiEvent& event : input.midiEvents) {
      output.midiEvents.addEvent(event);
    }
    for (const Core::MidiEvent& event : emitMidi) {
      output.midiEvents.addEvent(event);
    }
    lastParameterChanges = input.parameterChanges.size();
  }
  int32_t getLatencySamples() const override { return latency_; }
  int32_t getTailSamples() const override { return 0; }
  const Processors::IAudioBuses& getAudioBuses() const override {
    return buses_;
  }
  bool setAudioBusesConfiguration(
      const Processors::AudioBusesConfiguration& configuration) override {
    return buses_.setActiveConfiguration(configuration);
  }
  std::string getName() const override { return name_; }
  Processors::Parameters& getParameters() override { return parameters_; }
  Core::StateData getState() const override {
    return Processors::createParametersState(parameters_);
  }
  bool setState(const Core::StateData& state) override {
    return Processors::setParametersFromState(state, parameters_);
  }

  int32_t processCalls = 0;
  int32_t resets = 0;
  int32_t preparedBlockSize = -1;
  double preparedSampleRate = 0.0;
  int32_t sourcePosition = 0;
  std::vector<std::vector<float>> lastInput;
  std::vector<Core::MidiEvent> lastMidi;
  uint64_t lastParameterChanges = 0;
  std::vector<Core::MidiEvent> emitMidi;

 private:
  Processors::AudioBuses buses_;
  Processors::Parameters parameters_;
  int32_t latency_;
  std::shared_ptr<std::vector<std::string>> log_;
  std::string name_;
};

// A processor node over a RecordingProcessor of those buses.
inline std::shared_ptr<ProcessorNode> makeRecordingNode(
    std::vector<int32_t> inputs,
    std::vector<int32_t> outputs) {
  return std::make_shared<ProcessorNode>(
      std::make_shared<RecordingProcessor>(inputs, outputs));
}

// The message of the exception of that kind the call raises, "" for none.
template <typename Exception = std::exception>
std::string errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Exception& error) {
    return error.what();
  }
  return "";
}

}  // namespace Melodan::VuzezAVO::Graph::testing

#endif  // TESTS_EFFECTS_MUSIC_DSP_GRAPH_GRAPH_TEST_PROCESSORS_H_
