// The voice-effect presets as music DSP graphs: every preset text builds
// through the node factory, renders, and writes back a state that rebuilds
// to the same octets.
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "audio/nbr_audio_peltra_audio_effect_impl.h"
#include "effects/music_dsp/graph/host_transport.h"
#include "effects/music_dsp/graph/node_factory.h"
#include "effects/music_dsp/graph/processor_node.h"
#include "effects/music_dsp/processors/audio_buses.h"
#include "effects/music_dsp/processors/processor.h"
#include "gtest/gtest.h"

namespace nbr {

namespace Graph = Melodan::VuzezAVO::Graph;
namespace Core = Melodan::VuzezAVO::Core;
namespace Processors = Melodan::VuzezAVO::Processors;

namespace {

std::string stateText(const Graph::INode& node) {
  const Core::StateData state = node.getState();
  return std::string(state.begin(), state.end());
}

std::shared_ptr<Graph::INode> buildPreset(const std::string& text) {
  return Graph::NodeFactory::build(Core::StateData(text.begin(), text.end()),
                                   Graph::NodeFactory::SearchPaths{});
}

TEST(PeltraPresetGraphsTest, EveryPresetBuildsAndWritesBackStableState) {
  const std::map<int32_t, std::string> presets =
      PeltraVoiceEffect::PresetTexts();
  ASSERT_EQ(presets.size(), 11u);
  for (const auto& preset : presets) {
    SCOPED_TRACE("preset " + std::to_string(preset.first));
    std::shared_ptr<Graph::INode> graph;
    ASSERT_NO_THROW(graph = buildPreset(preset.second));
    EXPECT_EQ(graph->getId(), "unknown");
    EXPECT_EQ(graph->getNumberOfInputAudioPorts(), 1);
    EXPECT_EQ(graph->getNumberOfOutputAudioPorts(), 1);

    const std::string written = stateText(*graph);
    // Compact, keys sorted at every level.
    EXPECT_EQ(nlohmann::json::parse(written).dump(), written);
    std::shared_ptr<Graph::INode> rebuilt = buildPreset(written);
    EXPECT_EQ(stateText(*rebuilt), written);
  }
}

// A mono source: a 440 Hz sine counted across blocks.
class SineSourceProcessor : public Processors::IProcessor {
 public:
  SineSourceProcessor() : buses_(description()) {}

  static float sampleAt(int64_t index) {
    return 0.5f *
           static_cast<float>(std::sin(2.0 * M_PI * 440.0 *
                                       static_cast<double>(index) / 48000.0));
  }

  void prepare(int32_t, double) override {}
  void reset() override {}
  void process(Core::Block&, Core::Block& output) override {
    for (int32_t i = 0; i < output.context.numSamples; ++i) {
      output.audio.getArrayOfChannels()[0][i] = sampleAt(position_ + i);
    }
    position_ += output.context.numSamples;
  }
  int32_t getLatencySamples() const override { return 0; }
  int32_t getTailSamples() const override { return 0; }
  const Processors::IAudioBuses& getAudioBuses() const override {
    return buses_;
  }
  bool setAudioBusesConfiguration(
      const Processors::AudioBusesConfiguration&) override {
    return false;
  }
  std::string getName() const override { return "SineSource"; }
  Processors::Parameters& getParameters() override { return parameters_; }
  Core::StateData getState() const override {
    return Processors::createParametersState(parameters_);
  }
  bool setState(const Core::StateData&) override { return true; }

 private:
  static Processors::AudioBusesDescription description() {
    Processors::AudioBusesDescription buses;
    Processors::AudioBusDescription output;
    output.name = "out";
    output.supportedAudioChannelsLayouts = {
        Processors::AudioChannelsLayout::mono()};
    buses.outputs.push_back(output);
    return buses;
  }

  Processors::AudioBuses buses_;
  Processors::Parameters parameters_;
  int64_t position_ = 0;
};

TEST(PeltraPresetGraphsTest, PresetsRenderBlocksOf480Samples) {
  for (const auto& preset : PeltraVoiceEffect::PresetTexts()) {
    SCOPED_TRACE("preset " + std::to_string(preset.first));
    std::shared_ptr<Graph::INode> graph = buildPreset(preset.second);
    // A source node feeds the graph's audio input 0.
    auto source = std::make_shared<Graph::ProcessorNode>(
        std::make_shared<SineSourceProcessor>());
    graph->addUpstreamAudioConnection(Graph::AudioConnection(source, 0, 0));
    auto transport = std::make_shared<Graph::HostTransport>();
    transport->blockSize = 480;
    transport->sampleRate = 48000.0;
    for (Graph::INode* node :
         {static_cast<Graph::INode*>(source.get()), graph.get()}) {
      node->prepare(480, 48000.0);
      node->setProcessingContext(transport);
    }
    // The processors really run: the graph reports its latency, and once
    // that has passed the tone comes out, finite.
    const int32_t latency = graph->getLatencyOfOutputAudioPort(0);
    EXPECT_GE(latency, 0);
    const int blocks = latency / 480 + 6;
    double energy = 0.0;
    for (int block = 0; block < blocks; ++block) {
      source->beginNextBlock();
      graph->beginNextBlock();
      Graph::AudioPort& output = graph->pullAudioPort(0);
      ASSERT_EQ(output.getNumSamples(), 480);
      for (int32_t i = 0; i < 480; ++i) {
        const float sample = output.getChannelPointer(0)[i];
        ASSERT_TRUE(std::isfinite(sample))
            << "sample " << i << " of block " << block;
        if (block >= blocks - 3) {
          energy += static_cast<double>(sample) * sample;
        }
      }
    }
    EXPECT_GT(energy, 0.0);
  }
}

}  // namespace
}  // namespace nbr
