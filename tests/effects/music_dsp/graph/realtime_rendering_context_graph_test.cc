#include "effects/music_dsp/graph/realtime_rendering_context_graph.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "effects/music_dsp/graph/graph_builder.h"
#include "effects/music_dsp/graph/graph_container_node.h"
#include "gtest/gtest.h"
#include "tests/effects/music_dsp/graph/graph_test_processors.h"

namespace Melodan::VuzezAVO::Graph {
namespace {

DSP::EnvelopeGenerator::Settings fadeSettings() {
  DSP::EnvelopeGenerator::Settings s;
  s.releaseMs = 100.0f;
  s.attackCurve = 0.31536f;
  s.decayCurve = 0.75f;
  s.releaseCurve = 0.75f;
  return s;
}

struct TestGraph {
  std::shared_ptr<INode> root;
  std::shared_ptr<testing::RecordingProcessor> recorder;
};

// A recorder with audio inputs of the given widths and one mono output,
// behind a container; `midi` adds a MIDI input.
TestGraph recorderGraph(const std::vector<int32_t>& inputs,
                        bool midi,
                        int32_t outputs = 1) {
  TestGraph graph;
  graph.recorder = std::make_shared<testing::RecordingProcessor>(
      inputs, std::vector<int32_t>{1});
  GraphBuilder builder;
  builder.emplaceNode("recorder", graph.recorder);
  for (size_t i = 0; i < inputs.size(); ++i) {
    builder.withPort(kInputPortDirection, kAudioPortType,
                     static_cast<int32_t>(i),
                     {"recorder", static_cast<int32_t>(i)});
  }
  if (midi) {
    builder.withPort(kInputPortDirection, kMidiPortType, 0, {"recorder", 0});
  }
  for (int32_t o = 0; o < outputs; ++o) {
    builder.withPort(kOutputPortDirection, kAudioPortType, o, {"recorder", 0});
  }
  graph.root = builder.build();
  return graph;
}

class RenderingGraphFixture : public ::testing::Test {
 protected:
  RenderingGraphFixture() : transport_(std::make_shared<HostTransport>()) {
    transport_->sampleRate = 48000.0;
    transport_->blockSize = 480;
    transport_->playing = true;
  }
  std::shared_ptr<HostTransport> transport_;
};

TEST_F(RenderingGraphFixture, OneStreamSourcePerInputInFrontOfTheGraph) {
  TestGraph graph = recorderGraph({1, 2}, true);
  RealtimeRenderingContextGraph rendering(graph.root, transport_,
                                          fadeSettings());
  auto* root = dynamic_cast<GraphContainerNode*>(rendering.getRootNode().get());
  ASSERT_NE(root, nullptr);
  std::vector<std::string> ids;
  for (const auto& node : root->getInternalNodes()) {
    ids.push_back(node->getId());
  }
  EXPECT_EQ(ids, (std::vector<std::string>{
                     "__audio_stream_source_0", "__audio_stream_source_1",
                     "__midi_stream_source_0", "processor_graph"}));
  EXPECT_EQ(
      root->getInternalNodes()[0]->getNumberOfChannelsInOutputAudioPort(0), 1);
  EXPECT_EQ(
      root->getInternalNodes()[1]->getNumberOfChannelsInOutputAudioPort(0), 2);
  const auto& audio = graph.root->getUpstreamAudioConnections();
  ASSERT_EQ(audio.size(), 2u);
  EXPECT_EQ(audio[0].upstreamNode->getId(), "__audio_stream_source_0");
  EXPECT_EQ(audio[0].downstreamPortIndex, 0);
  EXPECT_EQ(audio[1].upstreamNode->getId(), "__audio_stream_source_1");
  EXPECT_EQ(audio[1].downstreamPortIndex, 1);
  const auto& midi = graph.root->getUpstreamMidiConnections();
  ASSERT_EQ(midi.size(), 1u);
  EXPECT_EQ(midi[0].upstreamNode->getId(), "__midi_stream_source_0");
  EXPECT_FALSE(
      rendering.setParameterSourceCallback(0, [](auto&, const auto&) {}));
  EXPECT_TRUE(rendering.setMidiSourceCallback(0, [](auto&, const auto&) {}));
  EXPECT_FALSE(rendering.setAudioSourceCallback(2, [](auto&, const auto&) {}));
  EXPECT_FALSE(rendering.setAudioSourceCallback(-1, [](auto&, const auto&) {}));
}

TEST_F(RenderingGraphFixture, GraphsNeedExactlyOneAudioOutput) {
  for (int32_t outputs : {0, 2}) {
    TestGraph graph = recorderGraph({1}, false, outputs);
    try {
      RealtimeRenderingContextGraph rendering(graph.root, transport_,
                                              fadeSettings());
      FAIL() << outputs;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()),
                "RealtimeRenderingContext: invalid graph provided with " +
                    std::to_string(outputs) +
                    " output audio ports. Graph must have exactly 1 output "
                    "audio port.");
    }
  }
}

TEST_F(RenderingGraphFixture, AGraphWithoutInputsHasNoSources) {
  auto source = std::make_shared<testing::RecordingProcessor>(
      std::vector<int32_t>{}, std::vector<int32_t>{1});
  GraphBuilder builder;
  builder.emplaceNode("source", source);
  builder.withPort(kOutputPortDirection, kAudioPortType, 0, {"source", 0});
  RealtimeRenderingContextGraph rendering(builder.build(), transport_,
                                          fadeSettings());
  EXPECT_FALSE(rendering.setAudioSourceCallback(0, [](auto&, const auto&) {}));
  EXPECT_FALSE(rendering.setMidiSourceCallback(0, [](auto&, const auto&) {}));
  EXPECT_FALSE(rendering.sendMidiMessage(0, 0x90, 1, 1, 0, 0.0, 0.0));
  EXPECT_FALSE(rendering.sendParameterChange(0, 0, 0.5f, 0.0, 0.0));
  rendering.prepare(480, 48000.0);
  rendering.process(true);
  EXPECT_EQ(source->processCalls, 1);
}

TEST_F(RenderingGraphFixture, TheAudioCallbackFillsGraphInputZero) {
  TestGraph graph = recorderGraph({1}, false);
  RealtimeRenderingContextGraph rendering(graph.root, transport_,
                                          fadeSettings());
  int calls = 0;
  ASSERT_TRUE(rendering.setAudioSourceCallback(
      0, [&](Core::AudioBuffer& buffer, const Core::ProcessingContext& c) {
        ++calls;
        EXPECT_EQ(c.numSamples, 480);
        EXPECT_TRUE(c.isPlaying);
        EXPECT_EQ(buffer.getChannelPointer(0, 0)[5], 0.0f);
        for (int32_t i = 0; i < c.numSamples; ++i) {
          buffer.getChannelPointer(0, 0)[i] = 0.001f * i;
        }
      }));
  rendering.prepare(480, 48000.0);
  AudioPort& out = rendering.process(true);
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(graph.recorder->lastInput.size(), 1u);
  EXPECT_FLOAT_EQ(graph.recorder->lastInput[0][100], 0.1f);
  EXPECT_FLOAT_EQ(out.getChannelPointer(0)[100], 0.1f);
  // An empty callable removes the callback.
  ASSERT_TRUE(rendering.setAudioSourceCallback(0, AudioSourceCallback()));
  rendering.process(true);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(graph.recorder->lastInput[0][100], 0.0f);
}

TEST_F(RenderingGraphFixture, TheEnvelopeFadesTheOutput) {
  TestGraph graph = recorderGraph({1}, false);
  RealtimeRenderingContextGraph rendering(graph.root, transport_,
                                          fadeSettings());
  rendering.setAudioSourceCallback(
      0, [](Core::AudioBuffer& buffer, const Core::ProcessingContext& c) {
        for (int32_t i = 0; i < c.numSamples; ++i) {
          buffer.getChannelPointer(0, 0)[i] = 1.0f;
        }
      });
  rendering.prepare(480, 48000.0);
  // A new graph is off: a closed gate renders silence.
  EXPECT_TRUE(rendering.isFinished());
  EXPECT_EQ(rendering.process(false).getChannelPointer(0)[479], 0.0f);
  EXPECT_TRUE(rendering.isFinished());
  for (int b = 0; b < 5; ++b) {
    rendering.process(true);
  }
  EXPECT_FALSE(rendering.isFinished());
  EXPECT_EQ(rendering.process(true).getChannelPointer(0)[479], 1.0f);
  // Closed: 100 ms at 48 kHz, ten blocks, down to 0.
  float previous = 1.0f;
  for (int b = 0; b < 10; ++b) {
    const float last = rendering.process(false).getChannelPointer(0)[479];
    EXPECT_LE(last, previous) << b;
    previous = last;
  }
  EXPECT_LT(previous, 1e-3f);
  // The release's last steps and the switch to off follow within a block.
  rendering.process(false);
  rendering.process(false);
  EXPECT_TRUE(rendering.isFinished());
  EXPECT_EQ(rendering.process(false).getChannelPointer(0)[0], 0.0f);
}

TEST_F(RenderingGraphFixture, BlocksLongerThanPreparedAreRefused) {
  TestGraph graph = recorderGraph({1}, false);
  RealtimeRenderingContextGraph rendering(graph.root, transport_,
                                          fadeSettings());
  rendering.prepare(64, 48000.0);
  transport_->blockSize = 65;
  EXPECT_THROW(rendering.process(true), std::out_of_range);
  EXPECT_THROW(rendering.prepare(64, 0.0), std::runtime_error);
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Graph
