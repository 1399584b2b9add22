#include "effects/music_dsp/graph/graph_builder.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "effects/music_dsp/graph/graph_builder_utilities.h"
#include "effects/music_dsp/graph/processor_node.h"
#include "gtest/gtest.h"
#include "tests/effects/music_dsp/graph/graph_test_processors.h"

namespace Melodan::VuzezAVO::Graph {
namespace {

using testing::errorOf;
using testing::RecordingProcessor;

TEST(GraphBuilderUtilitiesTest, LookupNamesTheAvailableNodes) {
  NodeMap nodes{{"b", testing::makeRecordingNode({1}, {1})},
                {"a", testing::makeRecordingNode({1}, {1})}};
  EXPECT_EQ(findNodeOrThrow(nodes, "a"), nodes["a"]);
  EXPECT_EQ(errorOf<std::out_of_range>([&] { findNodeOrThrow(nodes, "x"); }),
            "There is no node named 'x' in the graph. Available nodes: 'a', "
            "'b'");
  EXPECT_EQ(
      errorOf<std::out_of_range>([&] { findNodeOrThrow(NodeMap(), "x"); }),
      "There is no node named 'x' in the graph. Available nodes: ");
  EXPECT_EQ(listNodeNames(NodeMap()), "");
}

TEST(GraphBuilderUtilitiesTest, TablesAreDense) {
  auto a = testing::makeRecordingNode({1}, {1});
  auto b = testing::makeRecordingNode({1}, {2});
  auto c = testing::makeRecordingNode({1}, {1});
  auto d = testing::makeRecordingNode({1}, {3});
  const InputPortTable inputs =
      makeInputPortTable({{0, {InternalPort{a, 0}}},
                          {2, {InternalPort{b, 1}, InternalPort{c, 0}}}});
  ASSERT_EQ(inputs.size(), 3u);
  ASSERT_EQ(inputs[0].size(), 1u);
  EXPECT_EQ(inputs[0][0].node, a);
  EXPECT_TRUE(inputs[1].empty());
  ASSERT_EQ(inputs[2].size(), 2u);
  EXPECT_EQ(inputs[2][0].node, b);
  EXPECT_EQ(inputs[2][0].portIndex, 1);
  EXPECT_EQ(inputs[2][1].node, c);

  const OutputPortTable outputs =
      makeOutputPortTable({{1, InternalPort{d, 2}}});
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_EQ(outputs[0].node, nullptr);
  EXPECT_EQ(outputs[1].node, d);
  EXPECT_EQ(outputs[1].portIndex, 2);
  EXPECT_TRUE(makeInputPortTable({}).empty());
  EXPECT_TRUE(makeOutputPortTable({}).empty());

  // Indices outside 0 to 1023 never reach a table.
  EXPECT_THROW(makeInputPortTable({{-1, {InternalPort{a, 0}}}}),
               std::out_of_range);
  EXPECT_THROW(makeOutputPortTable({{1024, InternalPort{a, 0}}}),
               std::out_of_range);
}

TEST(GraphBuilderUtilitiesTest, InputChannelsMustAgreePerPort) {
  auto mono = testing::makeRecordingNode({1}, {1});
  auto stereo = testing::makeRecordingNode({2}, {1});
  EXPECT_EQ(
      errorOf<std::runtime_error>([&] {
        GraphBuilderUtilities::assertInputAudioPortsHaveConsistentChannels(
            {{0, {InternalPort{mono, 0}}},
             {3, {InternalPort{stereo, 0}, InternalPort{mono, 0}}}});
      }),
      "GraphBuilderUtilities::assertInputAudioPortsHaveConsistentChannels:"
      " inconsistent number of input audio channels in nodes exposed via "
      "graph port index 3.");
  GraphBuilderUtilities::assertInputAudioPortsHaveConsistentChannels(
      {{0, {InternalPort{mono, 0}, InternalPort{mono, 0}}},
       {1, {InternalPort{stereo, 0}}}});
}

TEST(GraphBuilderTest, NodesAreOrderedById) {
  auto log = std::make_shared<std::vector<std::string>>();
  GraphBuilder builder;
  for (const char* id : {"b", "a", "c"}) {
    builder.emplaceNode(
        id, std::make_shared<RecordingProcessor>(
                std::vector<int32_t>{1}, std::vector<int32_t>{1}, 0, log, id));
  }
  std::shared_ptr<GraphContainerNode> container = builder.build();
  ASSERT_EQ(container->getInternalNodes().size(), 3u);
  EXPECT_EQ(container->getInternalNodes()[0]->getId(), "a");
  EXPECT_EQ(container->getInternalNodes()[2]->getId(), "c");
  EXPECT_EQ(container->getId(), "unknown");
  container->prepare(8, 48000.0);
  EXPECT_EQ(*log,
            (std::vector<std::string>{"prepare a", "prepare b", "prepare c"}));
}

TEST(GraphBuilderTest, DuplicateIdsAreRefusedBeforeAnythingChanges) {
  auto first = testing::makeRecordingNode({1}, {1});
  auto second = testing::makeRecordingNode({1}, {1});
  second->setId("kept");
  GraphBuilder builder;
  builder.insertNode("x", first);
  EXPECT_EQ(
      errorOf<std::invalid_argument>([&] { builder.insertNode("x", second); }),
      "GraphBuilder::insertNode: Node id `x` already exists. Node ids "
      "must be unique.");
  EXPECT_EQ(second->getId(), "kept");
  EXPECT_EQ(builder.getNode("x"), first);
  EXPECT_EQ(
      errorOf<std::invalid_argument>([&] {
        builder.emplaceNode(
            "x", std::make_shared<RecordingProcessor>(std::vector<int32_t>{1},
                                                      std::vector<int32_t>{1}));
      }),
      "GraphBuilder::emplaceNode: Node id `x` already exists. Node ids must be "
      "unique");
  EXPECT_THROW(builder.insertNode("null", nullptr), std::invalid_argument);
  EXPECT_THROW(builder.getNode("y"), std::out_of_range);
}

TEST(GraphBuilderTest, ConnectionsAreMadeAsTheyAreDeclared) {
  GraphBuilder builder;
  builder.insertNode("up", testing::makeRecordingNode({}, {1}))
      .insertNode("down", testing::makeRecordingNode({1}, {1}));
  EXPECT_EQ(errorOf<std::out_of_range>([&] {
              builder.withConnection(0, {"missing_down", 0}, {"missing_up", 0});
            }),
            "GraphBuilder::withConnection: upstream node id `missing_up` does "
            "not exist.");
  EXPECT_EQ(errorOf<std::out_of_range>([&] {
              builder.withConnection(0, {"missing_down", 0}, {"up", 0});
            }),
            "GraphBuilder::withConnection: downstream node id `missing_down` "
            "does not exist.");
  builder.withConnection(5, {"down", 0}, {"up", 0});
  EXPECT_TRUE(builder.getNode("down")->getUpstreamAudioConnections().empty());
  builder.withConnection(0, {"down", 0}, {"up", 0})
      .withConnection(1, {"down", 0}, {"up", 0})
      .withConnection(2, {"down", 0}, {"up", 0});
  const std::shared_ptr<INode> down = builder.getNode("down");
  ASSERT_EQ(down->getUpstreamAudioConnections().size(), 1u);
  EXPECT_EQ(down->getUpstreamAudioConnections()[0].upstreamNode,
            builder.getNode("up"));
  EXPECT_EQ(down->getUpstreamMidiConnections().size(), 1u);
  EXPECT_EQ(down->getUpstreamParameterChangeConnections().size(), 1u);
  // The receiving node's refusal fails the declaration.
  EXPECT_THROW(builder.withConnection(0, {"down", 0}, {"up", 0}),
               std::runtime_error);
}

TEST(GraphBuilderTest, PortMappings) {
  GraphBuilder builder;
  builder.insertNode("a", testing::makeRecordingNode({1}, {1}))
      .insertNode("b", testing::makeRecordingNode({2}, {1}))
      .insertNode("c", testing::makeRecordingNode({1}, {1}))
      .withPort(1, 0, 0, {"a", 0})
      .withPort(1, 0, 2, {"c", 0})
      .withPort(7, 0, 5, {"c", 0});
  std::shared_ptr<GraphContainerNode> container = builder.build();
  EXPECT_EQ(container->getNumberOfOutputAudioPorts(), 3);
  EXPECT_EQ(container->getNumberOfInputAudioPorts(), 0);
  EXPECT_THROW(container->pullAudioPort(1), std::runtime_error);
  EXPECT_THROW(container->getLatencyOfOutputAudioPort(1), std::runtime_error);
  EXPECT_THROW(container->getNumberOfChannelsInOutputAudioPort(1),
               std::runtime_error);

  builder.withPort(0, 0, 0, {"a", 0}).withPort(0, 0, 0, {"b", 0});
  EXPECT_EQ(
      errorOf<std::runtime_error>([&] { builder.build(); }),
      "GraphBuilderUtilities::assertInputAudioPortsHaveConsistentChannels:"
      " inconsistent number of input audio channels in nodes exposed via "
      "graph port index 0.");

  GraphBuilder bounds;
  bounds.insertNode("a", testing::makeRecordingNode({1}, {1}));
  for (int32_t index : {-1, 1024, 2147483647}) {
    EXPECT_THROW(bounds.withPort(0, 0, index, {"a", 0}), std::out_of_range)
        << index;
    EXPECT_THROW(bounds.withPort(1, 2, index, {"a", 0}), std::out_of_range)
        << index;
  }
  EXPECT_THROW(bounds.withPort(1, 0, 0, {"a", -1}), std::out_of_range);
  EXPECT_EQ(errorOf<std::out_of_range>([&] {
              bounds.withPort(1, 0, 0, {"nobody", 0});
            }),
            "There is no node named 'nobody' in the graph. Available nodes: "
            "'a'");
  bounds.withPort(1, 0, 1023, {"a", 0});
  EXPECT_EQ(bounds.build()->getNumberOfOutputAudioPorts(), 1024);
}

TEST(GraphBuilderTest, BuildLeavesTheBuilderUnchanged) {
  GraphBuilder builder;
  builder.insertNode("a", testing::makeRecordingNode({1}, {1}))
      .withPort(1, 0, 0, {"a", 0});
  std::shared_ptr<GraphContainerNode> first = builder.build();
  std::shared_ptr<GraphContainerNode> second = builder.build();
  EXPECT_NE(first, second);
  EXPECT_EQ(first->getInternalNodes()[0], second->getInternalNodes()[0]);
  EXPECT_EQ(first->getState(), second->getState());
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Graph
