#include "effects/music_dsp/graph/graph_container_node.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "effects/music_dsp/core/json_utilities.h"
#include "effects/music_dsp/graph/graph_builder.h"
#include "effects/music_dsp/graph/node_factory.h"
#include "effects/music_dsp/graph/processor_node.h"
#include "gtest/gtest.h"
#include "tests/effects/music_dsp/graph/graph_test_processors.h"

namespace Melodan::VuzezAVO::Graph {
namespace {

using nlohmann::json;
using testing::errorOf;
using testing::RecordingProcessor;

json monoBuses() {
  return json::parse(
      R"({"inputs":[{"audio_channels_layout":"Mono","is_active":true}],)"
      R"("outputs":[{"audio_channels_layout":"Mono","is_active":true}]})");
}

// The through processor's state carries its buses (without them it has
// none); the gain's buses come from the configuration alone.
json processorDocument(const std::string& id, const std::string& name) {
  json state = {{"parameters", json::object()}, {"version", "13.0.0"}};
  if (name == "Through") {
    state["audio_buses"] =
        json::parse(R"({"inputs":[["Mono"]],"outputs":[["Mono"]]})");
  }
  return {{"version", "13.0.0"},
          {"node_type", "processor_node"},
          {"node_id", id},
          {"processor_name", name},
          {"processor_state", state},
          {"processor_audio_buses_configuration", monoBuses()}};
}

// "gain" -> "through", container input 0 into "gain", output 0 from
// "through".
json chainDocument(const std::string& version = "13.0.0") {
  return {{"version", version},
          {"node_type", "graph_container_node"},
          {"node_id", "ignored"},
          {"nodes",
           {processorDocument("through", "Through"),
            processorDocument("gain", "Gain")}},
          {"connections",
           {{{"port_type", "audio"},
             {"upstream_node_id", "gain"},
             {"upstream_port_index", 0},
             {"downstream_node_id", "through"},
             {"downstream_port_index", 0}}}},
          {"ports",
           {{{"port_direction", "input"},
             {"port_type", "audio"},
             {"port_index", 0},
             {"internal_node_id", "gain"},
             {"internal_node_port_index", 0}},
            {{"port_direction", "output"},
             {"port_type", "audio"},
             {"port_index", 0},
             {"internal_node_id", "through"},
             {"internal_node_port_index", 0}}}}};
}

std::shared_ptr<GraphContainerNode> buildContainer(const json& document) {
  auto built = std::dynamic_pointer_cast<GraphContainerNode>(
      NodeFactory::build(document, nullptr));
  EXPECT_NE(built, nullptr);
  return built;
}

Core::StateData documentOctets(const json& document) {
  return Core::jsonToOctets(document);
}

TEST(GraphContainerNodeTest, InputPortIndicesAreTested) {
  GraphBuilder builder;
  builder.insertNode("a", testing::makeRecordingNode({1}, {1}))
      .withPort(0, 0, 0, {"a", 0});
  std::shared_ptr<GraphContainerNode> container = builder.build();
  auto source = testing::makeRecordingNode({}, {1});
  EXPECT_EQ(
      errorOf([&] {
        container->addUpstreamAudioConnection(AudioConnection(source, 0, 1));
      }),
      "GraphContainerNode::addUpstreamAudioConnection: out of range "
      "port index 1 for Graph with 1 ports. Graph id: unknown");
  container->setId("box");
  EXPECT_EQ(
      errorOf([&] {
        container->addUpstreamMidiConnection(MidiConnection(source, 0, -1));
      }),
      "GraphContainerNode::addUpstreamMidiConnection: out of range port "
      "index -1 for Graph with 0 ports. Graph id: box");
  EXPECT_THROW(
      container->addUpstreamAudioConnection(AudioConnection(source, 0, -1)),
      std::out_of_range);
  EXPECT_THROW(container->pullParameterChangePort(0), std::out_of_range);
  EXPECT_THROW(container->getLatencyOfOutputMidiPort(0), std::out_of_range);
  EXPECT_THROW(container->getLatencyOfOutputAudioPort(-1), std::out_of_range);
  EXPECT_EQ(
      errorOf([&] { container->getNumberOfChannelsInOutputAudioPort(3); }),
      "GraphContainerNode::getNumberOfChannelsInOutputAudioPort: out of "
      "range port index 3 for Graph with 0 ports. Graph id: box");
  EXPECT_TRUE(container->getUpstreamAudioConnections().empty());
}

TEST(GraphContainerNodeTest, InputConnectionsReachEveryListedInternalInput) {
  auto a = testing::makeRecordingNode({1}, {1});
  auto b = testing::makeRecordingNode({1, 1}, {1});
  GraphBuilder builder;
  builder.insertNode("a", a)
      .insertNode("b", b)
      .withPort(0, 0, 0, {"a", 0})
      .withPort(0, 0, 0, {"b", 1})
      .withPort(0, 1, 2, {"b", 0});
  std::shared_ptr<GraphContainerNode> container = builder.build();
  auto source = testing::makeRecordingNode({}, {1});
  const AudioConnection record(source, 0, 0);
  container->addUpstreamAudioConnection(record);
  ASSERT_EQ(a->getUpstreamAudioConnections().size(), 1u);
  EXPECT_EQ(a->getUpstreamAudioConnections()[0].downstreamPortIndex, 0);
  ASSERT_EQ(b->getUpstreamAudioConnections().size(), 1u);
  EXPECT_EQ(b->getUpstreamAudioConnections()[0].downstreamPortIndex, 1);
  EXPECT_EQ(b->getUpstreamAudioConnections()[0].upstreamNode, source);
  ASSERT_EQ(container->getUpstreamAudioConnections().size(), 1u);
  EXPECT_EQ(container->getUpstreamAudioConnections()[0], record);

  // MIDI input 1 has an empty list: stored, handed to nobody.
  container->addUpstreamMidiConnection(MidiConnection(source, 0, 1));
  EXPECT_EQ(container->getUpstreamMidiConnections().size(), 1u);
  EXPECT_TRUE(a->getUpstreamMidiConnections().empty());
  EXPECT_TRUE(b->getUpstreamMidiConnections().empty());
  container->addUpstreamMidiConnection(MidiConnection(source, 0, 2));
  EXPECT_EQ(b->getUpstreamMidiConnections().size(), 1u);
  EXPECT_EQ(container->getNumberOfChannelsInInputAudioPort(0), 1);
  EXPECT_EQ(container->getNumberOfInputMidiPorts(), 3);
}

TEST(GraphContainerNodeTest, AnInternalRefusalEndsTheForwarding) {
  auto a = testing::makeRecordingNode({1}, {1});
  auto b = testing::makeRecordingNode({1}, {1});
  auto other = testing::makeRecordingNode({}, {1});
  b->addUpstreamAudioConnection(AudioConnection(other, 0, 0));
  GraphBuilder builder;
  builder.insertNode("a", a)
      .insertNode("b", b)
      .withPort(0, 0, 0, {"a", 0})
      .withPort(0, 0, 0, {"b", 0});
  std::shared_ptr<GraphContainerNode> container = builder.build();
  EXPECT_THROW(container->addUpstreamAudioConnection(
                   AudioConnection(testing::makeRecordingNode({}, {1}), 0, 0)),
               std::runtime_error);
  EXPECT_EQ(a->getUpstreamAudioConnections().size(), 1u);
  EXPECT_TRUE(container->getUpstreamAudioConnections().empty());
}

TEST(GraphContainerNodeTest, PullsReturnTheInternalPortsThemselves) {
  auto a = testing::makeRecordingNode({}, {2});
  GraphBuilder builder;
  builder.insertNode("a", a)
      .withPort(1, 0, 0, {"a", 0})
      .withPort(1, 1, 0, {"a", 0})
      .withPort(1, 2, 0, {"a", 0});
  std::shared_ptr<GraphContainerNode> container = builder.build();
  container->prepare(4, 48000.0);
  EXPECT_EQ(&container->pullAudioPort(0), &a->pullAudioPort(0));
  EXPECT_EQ(&container->pullMidiPort(0), &a->pullMidiPort(0));
  EXPECT_EQ(&container->pullParameterChangePort(0),
            &a->pullParameterChangePort(0));
  EXPECT_EQ(container->getNumberOfChannelsInOutputAudioPort(0), 2);
}

class CountingNode : public ProcessorNode {
 public:
  explicit CountingNode(bool active)
      : ProcessorNode(
            std::make_shared<RecordingProcessor>(std::vector<int32_t>{1},
                                                 std::vector<int32_t>{1})) {
    setActive(active);
  }
  bool isActive() const override {
    ++calls;
    return ProcessorNode::isActive();
  }
  mutable int calls = 0;
};

TEST(GraphContainerNodeTest, IsActiveStopsAtTheFirstActiveNode) {
  auto a = std::make_shared<CountingNode>(false);
  auto b = std::make_shared<CountingNode>(true);
  auto c = std::make_shared<CountingNode>(true);
  GraphBuilder builder;
  builder.insertNode("a", a).insertNode("b", b).insertNode("c", c);
  EXPECT_TRUE(builder.build()->isActive());
  EXPECT_EQ(a->calls, 1);
  EXPECT_EQ(b->calls, 1);
  EXPECT_EQ(c->calls, 0);
  EXPECT_FALSE(GraphBuilder().build()->isActive());
  std::shared_ptr<GraphContainerNode> container = builder.build();
  container->setActive(false);
  EXPECT_FALSE(container->isActive());
}

TEST(GraphContainerNodeTest, EmptyInputListHasNoChannelCount) {
  GraphBuilder builder;
  builder.insertNode("a", testing::makeRecordingNode({1}, {1}))
      .withPort(0, 0, 1, {"a", 0});
  std::shared_ptr<GraphContainerNode> container = builder.build();
  EXPECT_EQ(container->getNumberOfChannelsInInputAudioPort(1), 1);
  EXPECT_THROW(container->getNumberOfChannelsInInputAudioPort(0),
               std::runtime_error);
}

TEST(GraphContainerNodeTest, StateRoundTripKeepsTheTargetsId) {
  std::shared_ptr<GraphContainerNode> first = buildContainer(chainDocument());
  const Core::StateData state = first->getState();
  const json written = json::parse(state.begin(), state.end());
  EXPECT_EQ(written["node_id"], "unknown");
  EXPECT_EQ(written["nodes"][0]["node_id"], "gain");
  EXPECT_EQ(written["connections"].size(), 1u);
  EXPECT_EQ(written["ports"].size(), 2u);

  GraphBuilder builder;
  builder.insertNode("placeholder", testing::makeRecordingNode({1}, {1}));
  std::shared_ptr<GraphContainerNode> second = builder.build();
  second->setId("second");
  second->setState(state);
  EXPECT_EQ(second->getId(), "second");
  json rewritten = json::parse(second->getState());
  rewritten["node_id"] = "unknown";
  EXPECT_EQ(rewritten, written);
}

TEST(GraphContainerNodeTest, SetStateHandsStoredConnectionsOnAgain) {
  GraphBuilder builder;
  auto old = testing::makeRecordingNode({1}, {1});
  builder.insertNode("old", old).withPort(0, 0, 0, {"old", 0});
  std::shared_ptr<GraphContainerNode> container = builder.build();
  auto source = testing::makeRecordingNode({}, {1});
  container->addUpstreamAudioConnection(AudioConnection(source, 0, 0));
  container->setState(documentOctets(chainDocument()));
  ASSERT_EQ(container->getUpstreamAudioConnections().size(), 1u);
  const std::shared_ptr<INode>& gain = container->getInternalNodes()[0];
  EXPECT_EQ(gain->getId(), "gain");
  ASSERT_EQ(gain->getUpstreamAudioConnections().size(), 1u);
  EXPECT_EQ(gain->getUpstreamAudioConnections()[0].upstreamNode, source);
  // The connection from outside is not written among the container's own.
  const json written = json::parse(container->getState());
  EXPECT_EQ(written["connections"].size(), 1u);
}

TEST(GraphContainerNodeTest, OutsideNodesWithAnInternalIdAreNotWritten) {
  // The parent holds "gain" and a container whose own "gain" is fed from
  // the parent's "gain".
  json inner = chainDocument();
  inner["node_id"] = "box";
  json parent = {{"version", "13.0.0"},
                 {"node_type", "graph_container_node"},
                 {"node_id", "unknown"},
                 {"nodes", {processorDocument("gain", "Gain"), inner}},
                 {"connections",
                  {{{"port_type", "audio"},
                    {"upstream_node_id", "gain"},
                    {"upstream_port_index", 0},
                    {"downstream_node_id", "box"},
                    {"downstream_port_index", 0}}}},
                 {"ports",
                  {{{"port_direction", "output"},
                    {"port_type", "audio"},
                    {"port_index", 0},
                    {"internal_node_id", "box"},
                    {"internal_node_port_index", 0}}}}};
  std::shared_ptr<GraphContainerNode> built = buildContainer(parent);
  const json written = json::parse(built->getState());
  const json& box = written["nodes"][0];
  ASSERT_EQ(box["node_id"], "box");
  ASSERT_EQ(box["connections"].size(), 1u);
  EXPECT_EQ(box["connections"][0]["upstream_node_id"], "gain");
  EXPECT_EQ(box["connections"][0]["downstream_node_id"], "through");
  EXPECT_EQ(buildContainer(written)->getState(), built->getState());
}

TEST(GraphContainerNodeTest, SetStateVersions) {
  std::shared_ptr<GraphContainerNode> container =
      buildContainer(chainDocument());
  container->setId("keep");
  EXPECT_EQ(errorOf([&] {
              container->setState(documentOctets(chainDocument("14.0.0")));
            }),
            "GraphContainerNode::setState state was made with a newer major "
            "version (14.0.0) than this build of Vuzez AVO (13.0.0). Please "
            "update Vuzez AVO in order to build a node from this state.");
  container->setState(documentOctets(chainDocument("13.2.9")));
  EXPECT_EQ(container->getInternalNodes().size(), 2u);

  // Version 12 documents stored numbers as text.
  json old = chainDocument("12.0.0");
  old["ports"][0]["port_index"] = "0";
  old["nodes"][1]["version"] = "12.0.0";
  container->setState(documentOctets(old));
  EXPECT_EQ(container->getNumberOfInputAudioPorts(), 1);

  const json processor = processorDocument("lone", "Gain");
  const std::string malformed =
      errorOf([&] { container->setState(documentOctets(processor)); });
  EXPECT_EQ(malformed, "GraphContainerNode::setState: state is malformed " +
                           Core::jsonToText(processor));
  EXPECT_EQ(container->getInternalNodes().size(), 2u);
  EXPECT_EQ(container->getId(), "keep");
  EXPECT_THROW(container->setState(Core::StateData{'{'}), json::parse_error);
  EXPECT_THROW(container->setState(documentOctets(json::object())),
               json::exception);
}

TEST(GraphContainerNodeTest, ForwardsRenderingToItsNodes) {
  std::shared_ptr<GraphContainerNode> container =
      buildContainer(chainDocument());
  auto source = std::make_shared<RecordingProcessor>(std::vector<int32_t>{},
                                                     std::vector<int32_t>{1});
  auto sourceNode = std::make_shared<ProcessorNode>(source);
  container->addUpstreamAudioConnection(AudioConnection(sourceNode, 0, 0));
  auto transport = std::make_shared<HostTransport>();
  transport->blockSize = 4;
  sourceNode->prepare(4, 48000.0);
  sourceNode->setProcessingContext(transport);
  container->prepare(4, 48000.0);
  container->setProcessingContext(transport);
  AudioPort& out = container->pullAudioPort(0);
  EXPECT_EQ(out.getChannelPointer(0)[3], 4.0f);
  container->beginNextBlock();
  sourceNode->beginNextBlock();
  container->pullAudioPort(0);
  EXPECT_EQ(out.getChannelPointer(0)[3], 8.0f);
  EXPECT_EQ(container->getLatencyOfOutputAudioPort(0), 0);
  container->reset();
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Graph
