#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "effects/music_dsp/core/json_utilities.h"
#include "effects/music_dsp/graph/node_factory.h"
#include "effects/music_dsp/graph/processor_node.h"
#include "gtest/gtest.h"
#include "tests/effects/music_dsp/graph/graph_test_processors.h"

namespace Melodan::VuzezAVO::Graph {
namespace {

using nlohmann::json;
using testing::errorOf;

json stateBuses(const char* input, const char* output) {
  return {
      {"inputs", {{{"audio_channels_layout", input}, {"is_active", true}}}},
      {"outputs", {{{"audio_channels_layout", output}, {"is_active", true}}}}};
}

json stateDocument(const std::string& name,
                   const char* input = "Mono",
                   const char* output = "Mono") {
  return {{"version", "13.0.0"},
          {"node_type", "processor_node"},
          {"node_id", "node"},
          {"processor_name", name},
          {"processor_state",
           {{"parameters", json::object()}, {"version", "13.0.0"}}},
          {"processor_audio_buses_configuration", stateBuses(input, output)}};
}

std::shared_ptr<ProcessorNode> buildProcessorNode(const json& document) {
  auto node = std::dynamic_pointer_cast<ProcessorNode>(
      NodeFactory::build(document, nullptr));
  EXPECT_NE(node, nullptr);
  return node;
}

TEST(ProcessorNodeStateTest, WrittenStateRebuildsTheNode) {
  std::shared_ptr<ProcessorNode> node =
      buildProcessorNode(stateDocument("Gain", "Stereo", "Stereo"));
  const Core::StateData state = node->getState();
  const json written = json::parse(state.begin(), state.end());
  EXPECT_EQ(written["node_type"], "processor_node");
  EXPECT_EQ(written["processor_name"], "Gain");
  EXPECT_EQ(written["processor_audio_buses_configuration"],
            stateBuses("Stereo", "Stereo"));
  EXPECT_EQ(written["version"], "13.0.0");

  std::shared_ptr<ProcessorNode> other =
      buildProcessorNode(stateDocument("Gain"));
  other->setState(state);
  EXPECT_EQ(other->getState(), state);
  EXPECT_EQ(other->getNumberOfChannelsInInputAudioPort(0), 2);
}

TEST(ProcessorNodeStateTest, AnotherProcessorKeepsTheConnections) {
  std::shared_ptr<ProcessorNode> node =
      buildProcessorNode(stateDocument("Gain"));
  auto source = testing::makeRecordingNode({}, {1});
  node->addUpstreamAudioConnection(AudioConnection(source, 0, 0));
  node->setState(Core::jsonToOctets(stateDocument("Filter", "Mono", "Stereo")));
  EXPECT_EQ(node->getProcessor()->getName(), "Filter");
  EXPECT_EQ(node->getNumberOfChannelsInOutputAudioPort(0), 2);
  ASSERT_EQ(node->getUpstreamAudioConnections().size(), 1u);
  EXPECT_EQ(node->getUpstreamAudioConnections()[0].upstreamNode, source);

  // Prepared again, the node renders through the kept connection.
  auto transport = std::make_shared<HostTransport>();
  transport->blockSize = 8;
  source->prepare(8, 48000.0);
  source->setProcessingContext(transport);
  node->prepare(8, 48000.0);
  node->setProcessingContext(transport);
  // The filter changes the samples; the source's ramp reaches both outputs.
  AudioPort& out = node->pullAudioPort(0);
  EXPECT_GT(out.getChannelPointer(0)[7], 0.5f);
  EXPECT_EQ(out.getChannelPointer(1)[7], out.getChannelPointer(0)[7]);
}

TEST(ProcessorNodeStateTest, RefusedStatesLeaveTheProcessorAndPorts) {
  std::shared_ptr<ProcessorNode> node =
      buildProcessorNode(stateDocument("Gain"));
  const std::shared_ptr<Processors::IProcessor> processor =
      node->getProcessor();
  const Core::StateData before = node->getState();

  json newer = stateDocument("Filter");
  newer["version"] = "14.0.0";
  EXPECT_EQ(errorOf<std::runtime_error>(
                [&] { node->setState(Core::jsonToOctets(newer)); }),
            "ProcessorNode: state was made with a newer major version "
            "(14.0.0) than this build of Vuzez AVO (13.0.0). Please update "
            "Vuzez AVO in order to build a node from this state.");
  json container = stateDocument("Filter");
  container["node_type"] = "graph_container_node";
  EXPECT_EQ(errorOf<std::runtime_error>(
                [&] { node->setState(Core::jsonToOctets(container)); }),
            "ProcessorNode: invalid state given to setState");
  json noType = stateDocument("Filter");
  noType.erase("node_type");
  EXPECT_THROW(node->setState(Core::jsonToOctets(noType)), json::exception);
  EXPECT_THROW(node->setState(Core::StateData{'x'}), json::parse_error);

  // The bus configuration is read before the processor is replaced.
  json badBuses = stateDocument("Filter", "Stereo", "Stereo");
  badBuses["processor_audio_buses_configuration"]["inputs"] = 3;
  EXPECT_THROW(node->setState(Core::jsonToOctets(badBuses)), json::exception);
  EXPECT_EQ(node->getProcessor(), processor);

  json unknown = stateDocument("Flanger");
  unknown["node_id"] = "renamed";
  EXPECT_THROW(node->setState(Core::jsonToOctets(unknown)),
               std::invalid_argument);
  EXPECT_EQ(node->getProcessor(), processor);
  EXPECT_EQ(node->getId(), "renamed");
  node->setId("node");
  EXPECT_EQ(node->getState(), before);
}

TEST(ProcessorNodeStateTest, ConnectionsTheNewBusesCannotTakeAreReported) {
  std::shared_ptr<ProcessorNode> node =
      buildProcessorNode(stateDocument("Gain"));
  node->addUpstreamAudioConnection(
      AudioConnection(testing::makeRecordingNode({}, {1}), 0, 0));
  const std::shared_ptr<Processors::IProcessor> processor =
      node->getProcessor();
  EXPECT_THROW(node->setState(Core::jsonToOctets(
                   stateDocument("Filter", "Stereo", "Stereo"))),
               std::runtime_error);
  EXPECT_EQ(node->getProcessor(), processor);
  EXPECT_EQ(node->getNumberOfChannelsInInputAudioPort(0), 1);
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Graph
