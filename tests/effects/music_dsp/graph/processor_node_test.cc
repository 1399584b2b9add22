#include "effects/music_dsp/graph/processor_node.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "effects/music_dsp/graph/graph_builder.h"
#include "effects/music_dsp/graph/host_transport.h"
#include "gtest/gtest.h"
#include "tests/effects/music_dsp/graph/graph_test_processors.h"

namespace Melodan::VuzezAVO::Graph {
namespace {

using testing::errorOf;
using testing::RecordingProcessor;

struct TestNode {
  std::shared_ptr<RecordingProcessor> processor;
  std::shared_ptr<ProcessorNode> node;
};

TestNode makeNode(std::vector<int32_t> inputs,
                  std::vector<int32_t> outputs,
                  const std::string& id,
                  int32_t latency = 0) {
  TestNode made;
  made.processor =
      std::make_shared<RecordingProcessor>(inputs, outputs, latency);
  made.node = std::make_shared<ProcessorNode>(made.processor);
  made.node->setId(id);
  return made;
}

std::shared_ptr<HostTransport> makeTransport(int32_t blockSize) {
  auto transport = std::make_shared<HostTransport>();
  transport->blockSize = blockSize;
  transport->sampleRate = 48000.0;
  return transport;
}

void prepareAll(const std::vector<TestNode*>& nodes,
                int32_t blockSize,
                const std::shared_ptr<HostTransport>& transport) {
  for (TestNode* node : nodes) {
    node->node->prepare(blockSize, 48000.0);
    node->node->setProcessingContext(transport);
  }
}

void beginBlock(const std::vector<TestNode*>& nodes) {
  for (TestNode* node : nodes) {
    node->node->beginNextBlock();
  }
}

TEST(ConnectionRecordTest, EqualityNeedsTheSameObjectAndOrderFollowsAddresses) {
  TestNode a = makeNode({1}, {1}, "same");
  TestNode b = makeNode({1}, {1}, "same");
  EXPECT_EQ(AudioConnection(a.node, 0, 1), AudioConnection(a.node, 0, 1));
  EXPECT_NE(AudioConnection(a.node, 0, 1), AudioConnection(b.node, 0, 1));
  EXPECT_NE(MidiConnection(a.node, 0, 1), MidiConnection(a.node, 0, 0));
  const bool aFirst = a.node.get() < b.node.get();
  EXPECT_EQ(ParameterChangeConnection(a.node, 5, 5) <
                ParameterChangeConnection(b.node, 0, 0),
            aFirst);
  EXPECT_TRUE(AudioConnection(a.node, 0, 1) < AudioConnection(a.node, 1, 0));
}

TEST(ConnectionRecordTest, ChannelCompatibility) {
  struct Case {
    int32_t upstream;
    int32_t downstream;
    bool compatible;
  };
  for (const Case& test :
       {Case{1, 0, true}, Case{1, 1, true}, Case{1, 5, true}, Case{2, 1, true},
        Case{2, 2, true}, Case{2, 0, true}, Case{3, 3, true}, Case{2, 3, false},
        Case{3, 2, false}, Case{4, 1, false}, Case{0, 2, false}}) {
    EXPECT_EQ(areAudioChannelsCompatible(test.upstream, test.downstream),
              test.compatible)
        << test.upstream << " -> " << test.downstream;
  }
  TestNode stereo = makeNode({}, {2}, "s");
  TestNode three = makeNode({3}, {}, "t");
  EXPECT_FALSE(
      AudioConnection(stereo.node, 0, 0)
          .isCompatibleWith(AudioPort(std::make_shared<Core::Block>(3, 0))));
  EXPECT_TRUE(
      AudioConnection(stereo.node, 0, 0)
          .isCompatibleWith(AudioPort(std::make_shared<Core::Block>(1, 0))));
}

TEST(ProcessorNodeTest, PortsFollowTheProcessorsBuses) {
  TestNode node = makeNode({1}, {2}, "x");
  EXPECT_EQ(ProcessorNode(node.processor).getId(), "unknown");
  EXPECT_EQ(node.node->getNumberOfInputAudioPorts(), 1);
  EXPECT_EQ(node.node->getNumberOfChannelsInInputAudioPort(0), 1);
  EXPECT_EQ(node.node->getNumberOfOutputAudioPorts(), 1);
  EXPECT_EQ(node.node->getNumberOfChannelsInOutputAudioPort(0), 2);
  EXPECT_EQ(node.node->getNumberOfInputMidiPorts(), 1);
  EXPECT_EQ(node.node->getNumberOfOutputMidiPorts(), 1);
  EXPECT_EQ(node.node->getNumberOfInputParameterChangePorts(), 1);
  EXPECT_EQ(node.node->getNumberOfOutputParameterChangePorts(), 1);
  EXPECT_THROW(node.node->getNumberOfChannelsInInputAudioPort(1),
               std::out_of_range);
  EXPECT_THROW(node.node->getNumberOfChannelsInOutputAudioPort(-1),
               std::out_of_range);

  TestNode two = makeNode({2, 1}, {1}, "y");
  two.node->prepare(4, 48000.0);
  AudioPort& out = two.node->pullAudioPort(0);
  (void)out;
  EXPECT_EQ(two.node->getNumberOfChannelsInInputAudioPort(0), 2);
  EXPECT_EQ(two.node->getNumberOfChannelsInInputAudioPort(1), 1);
  ASSERT_EQ(two.processor->lastInput.size(), 3u);
}

TEST(ProcessorNodeTest, AudioConnectionTests) {
  TestNode stereo = makeNode({}, {2}, "stereo");
  TestNode three = makeNode({}, {3}, "three");
  TestNode mono = makeNode({1}, {1}, "mono");
  TestNode stereoIn = makeNode({2}, {1}, "stereo_in");
  TestNode monoSource = makeNode({}, {1}, "mono_source");

  // Stereo into mono is adapted.
  mono.node->addUpstreamAudioConnection(AudioConnection(stereo.node, 0, 0));
  EXPECT_EQ(errorOf([&] {
              mono.node->addUpstreamAudioConnection(
                  AudioConnection(monoSource.node, 0, 0));
            }),
            "Input audio port 0 is already connected to ProcessorNode. "
            "ProcessorNode unique identifier: mono");
  EXPECT_EQ(mono.node->getUpstreamAudioConnections().size(), 1u);

  const std::string incompatible = errorOf([&] {
    stereoIn.node->addUpstreamAudioConnection(
        AudioConnection(three.node, 0, 0));
  });
  EXPECT_EQ(incompatible.rfind("AudioConnection for downstream node with id "
                               "\"stereo_in\" is incompatible. Connection "
                               "description: {\"downstream_input_port_index\":"
                               "0,\"upstream_node\":{\"address\":\"",
                               0),
            0u)
      << incompatible;
  EXPECT_NE(incompatible.find("\"id\":\"three\",\"num_output_ports\":1,"
                              "\"output_port_audio_channels\":[3]},"
                              "\"upstream_output_port_index\":0}. Number of "
                              "audio channels in downstream port = 2"),
            std::string::npos)
      << incompatible;

  EXPECT_EQ(errorOf([&] {
              stereoIn.node->addUpstreamAudioConnection(
                  AudioConnection(stereo.node, 0, 1));
            }),
            "Can't connect to missing input audio port 1 on ProcessorNode "
            "with only 1 input ports. ProcessorNode unique identifier: "
            "stereo_in");
  EXPECT_EQ(errorOf([&] {
              stereoIn.node->addUpstreamAudioConnection(
                  AudioConnection(stereo.node, 1, 0));
            }),
            "Can't add AudioConnection with upstream port index 1 to upstream "
            "ProcessorNode with only 1 output audio ports. ProcessorNode "
            "unique identifier: stereo_in");
  EXPECT_THROW(stereoIn.node->addUpstreamAudioConnection(
                   AudioConnection(stereo.node, -1, 0)),
               std::out_of_range);
  EXPECT_THROW(stereoIn.node->addUpstreamAudioConnection(
                   AudioConnection(stereo.node, 0, -1)),
               std::out_of_range);
  EXPECT_TRUE(stereoIn.node->getUpstreamAudioConnections().empty());
}

TEST(ProcessorNodeTest, EventConnectionTests) {
  TestNode first = makeNode({}, {1}, "first");
  TestNode second = makeNode({}, {1}, "second");
  TestNode sink = makeNode({1}, {1}, "sink");
  sink.node->addUpstreamMidiConnection(MidiConnection(first.node, 0, 0));
  EXPECT_EQ(
      errorOf([&] {
        sink.node->addUpstreamMidiConnection(MidiConnection(first.node, 0, 0));
      }),
      "Attempting to make duplicate upstream midi connection to "
      "ProcessorNode with unique identifier: sink");
  sink.node->addUpstreamMidiConnection(MidiConnection(second.node, 0, 0));
  EXPECT_EQ(
      errorOf([&] {
        sink.node->addUpstreamMidiConnection(MidiConnection(second.node, 0, 1));
      }),
      "Can't connect to missing midi input port 1 on ProcessorNode with "
      "only 1 input ports.ProcessorNode unique identifier: sink");
  EXPECT_EQ(
      errorOf([&] {
        sink.node->addUpstreamMidiConnection(MidiConnection(second.node, 1, 0));
      }),
      "Can't add MidiConnection with upstream port index 1 to upstream "
      "ProcessorNode with only 1 output midi ports.ProcessorNode unique "
      "identifier: sink");

  sink.node->addUpstreamParameterChangeConnection(
      ParameterChangeConnection(first.node, 0, 0));
  EXPECT_EQ(errorOf([&] {
              sink.node->addUpstreamParameterChangeConnection(
                  ParameterChangeConnection(first.node, 0, 0));
            }),
            "Attempting to make duplicate upstream parameter change "
            "connection to ProcessorNodewith unique identifier: sink");
  EXPECT_EQ(errorOf([&] {
              sink.node->addUpstreamParameterChangeConnection(
                  ParameterChangeConnection(first.node, 0, 2));
            }),
            "Can't connect to missing parameter change input port 2 on "
            "ProcessorNode with only 1 input ports.ProcessorNode unique "
            "identifier: sink");
  EXPECT_EQ(errorOf([&] {
              sink.node->addUpstreamParameterChangeConnection(
                  ParameterChangeConnection(first.node, 3, 0));
            }),
            "Can't add ParameterChangesConnection with upstream port index 3 "
            "to upstream ProcessorNode with only 1 output parameter change "
            "ports.ProcessorNode unique identifier: sink");
  EXPECT_THROW(sink.node->addUpstreamParameterChangeConnection(
                   ParameterChangeConnection(first.node, -1, 0)),
               std::out_of_range);

  // Both sources' events reach the processor, merged.
  Core::MidiEvent event;
  event.type = Core::MidiEventType::NoteOn;
  event.time = 3;
  first.processor->emitMidi = {event};
  event.time = 1;
  second.processor->emitMidi = {event};
  auto transport = makeTransport(8);
  prepareAll({&first, &second, &sink}, 8, transport);
  sink.node->pullAudioPort(0);
  ASSERT_EQ(sink.processor->lastMidi.size(), 2u);
  EXPECT_EQ(sink.processor->lastMidi[0].time, 1.0);
  EXPECT_EQ(sink.processor->lastMidi[1].time, 3.0);
}

TEST(ProcessorNodeTest, ConnectionsThatCloseACycleAreRefused) {
  TestNode a = makeNode({1}, {1}, "a");
  TestNode b = makeNode({1}, {1}, "b");
  TestNode c = makeNode({1}, {1}, "c");
  b.node->addUpstreamAudioConnection(AudioConnection(a.node, 0, 0));
  c.node->addUpstreamMidiConnection(MidiConnection(b.node, 0, 0));
  EXPECT_EQ(errorOf([&] {
              a.node->addUpstreamAudioConnection(AudioConnection(c.node, 0, 0));
            }),
            "ProcessorNode: AudioConnection from node `c` would close a "
            "cycle. ProcessorNode unique identifier: a");
  EXPECT_THROW(a.node->addUpstreamParameterChangeConnection(
                   ParameterChangeConnection(b.node, 0, 0)),
               std::runtime_error);
  EXPECT_THROW(a.node->addUpstreamMidiConnection(MidiConnection(a.node, 0, 0)),
               std::runtime_error);
  EXPECT_TRUE(a.node->getUpstreamAudioConnections().empty());
  EXPECT_TRUE(a.node->getUpstreamMidiConnections().empty());
  EXPECT_TRUE(a.node->getUpstreamParameterChangeConnections().empty());
  // A diamond is no cycle.
  TestNode d = makeNode({1}, {1}, "d");
  d.node->addUpstreamMidiConnection(MidiConnection(b.node, 0, 0));
  d.node->addUpstreamAudioConnection(AudioConnection(c.node, 0, 0));
}

TEST(ProcessorNodeTest, CyclesThroughContainersAreRefused) {
  // Container ports 0 and 1 lead to two independent internal nodes.
  TestNode first = makeNode({1}, {1}, "first");
  TestNode second = makeNode({1}, {1}, "second");
  GraphBuilder builder;
  builder.insertNode("first", first.node)
      .insertNode("second", second.node)
      .withPort(0, 0, 0, {"first", 0})
      .withPort(1, 0, 0, {"first", 0})
      .withPort(0, 0, 1, {"second", 0})
      .withPort(1, 0, 1, {"second", 0})
      .withPort(0, 1, 2, {"second", 0});
  std::shared_ptr<GraphContainerNode> container = builder.build();
  TestNode between = makeNode({1}, {1}, "between");
  between.node->addUpstreamAudioConnection(AudioConnection(container, 0, 0));
  // Output 0 back into input 0 would make "first" pull itself; into input 1
  // it would make the container hold, through "second" and "between", the
  // node that holds it; into MIDI input 2 the container itself would.
  // Every one is a loop at the container's level.
  EXPECT_EQ(errorOf([&] {
              container->addUpstreamAudioConnection(
                  AudioConnection(between.node, 0, 0));
            }),
            "GraphContainerNode::addUpstreamAudioConnection: connection from "
            "node `between` would close a cycle. Graph id: unknown");
  EXPECT_THROW(container->addUpstreamAudioConnection(
                   AudioConnection(between.node, 0, 1)),
               std::runtime_error);
  EXPECT_THROW(
      container->addUpstreamMidiConnection(MidiConnection(between.node, 0, 2)),
      std::runtime_error);
  EXPECT_TRUE(container->getUpstreamAudioConnections().empty());
  EXPECT_TRUE(container->getUpstreamMidiConnections().empty());
  EXPECT_TRUE(first.node->getUpstreamAudioConnections().empty());
  EXPECT_TRUE(second.node->getUpstreamAudioConnections().empty());
  // An internal node may not take a connection from a node that holds its
  // container either.
  EXPECT_THROW(second.node->addUpstreamMidiConnection(
                   MidiConnection(between.node, 0, 0)),
               std::runtime_error);
  // Beside the container, a node fed by it feeds the next one.
  TestNode after = makeNode({1}, {1}, "after");
  after.node->addUpstreamAudioConnection(AudioConnection(between.node, 0, 0));
}

TEST(ProcessorNodeTest, UpstreamOutputsMustLeadToANode) {
  TestNode inner = makeNode({1}, {1}, "inner");
  GraphBuilder builder;
  builder.insertNode("inner", inner.node)
      .withPort(1, 1, 1, {"inner", 0})
      .withPort(1, 2, 0, {"inner", 4});
  std::shared_ptr<GraphContainerNode> container = builder.build();
  TestNode sink = makeNode({1}, {1}, "sink");
  // MIDI output 0 is unmapped, parameter-change output 0 maps onto a port
  // the internal node lacks: later latency queries and pulls would fail.
  EXPECT_EQ(
      errorOf([&] {
        sink.node->addUpstreamMidiConnection(MidiConnection(container, 0, 0));
      }),
      "ProcessorNode: midi output port 0 of upstream node `unknown` "
      "leads to no node. ProcessorNode unique identifier: sink");
  EXPECT_THROW(sink.node->addUpstreamParameterChangeConnection(
                   ParameterChangeConnection(container, 0, 0)),
               std::runtime_error);
  sink.node->addUpstreamMidiConnection(MidiConnection(container, 1, 0));
  EXPECT_EQ(sink.node->getLatencyOfOutputAudioPort(0), 0);
}

TEST(ProcessorNodeTest, FanOutIsComputedOncePerBlock) {
  TestNode source = makeNode({}, {1}, "source");
  std::vector<TestNode> sinks;
  for (int i = 0; i < 3; ++i) {
    sinks.push_back(makeNode({1}, {1}, "sink" + std::to_string(i)));
    sinks.back().node->addUpstreamAudioConnection(
        AudioConnection(source.node, 0, 0));
  }
  auto transport = makeTransport(4);
  std::vector<TestNode*> all = {&source};
  for (TestNode& sink : sinks) {
    all.push_back(&sink);
  }
  prepareAll(all, 4, transport);
  for (int block = 0; block < 2; ++block) {
    beginBlock(all);
    for (TestNode& sink : sinks) {
      sink.node->pullAudioPort(0);
      sink.node->pullAudioPort(0);
      EXPECT_EQ(sink.processor->lastInput[0],
                std::vector<float>({1.0f + 4 * block, 2.0f + 4 * block,
                                    3.0f + 4 * block, 4.0f + 4 * block}));
    }
    EXPECT_EQ(source.processor->processCalls, block + 1);
    for (TestNode& sink : sinks) {
      EXPECT_EQ(sink.processor->processCalls, block + 1);
    }
  }
}

TEST(ProcessorNodeTest, UnconnectedInputsReadSilenceAndNoEvents) {
  TestNode node = makeNode({1, 2}, {1}, "node");
  auto transport = makeTransport(4);
  prepareAll({&node}, 4, transport);
  for (int block = 0; block < 2; ++block) {
    node.node->beginNextBlock();
    node.node->pullAudioPort(0);
    for (const std::vector<float>& channel : node.processor->lastInput) {
      EXPECT_EQ(channel, std::vector<float>(4, 0.0f));
    }
    EXPECT_TRUE(node.processor->lastMidi.empty());
    EXPECT_EQ(node.processor->lastParameterChanges, 0u);
  }
}

TEST(ProcessorNodeTest, DelayCompensationAlignsInputs) {
  struct Case {
    int32_t latencyA;
    int32_t latencyB;
    int32_t processorLatency;
  };
  for (const Case& test : {Case{0, 64, 0}, Case{0, 64, 10}, Case{0, 32, 10},
                           Case{64, 0, 5}, Case{0, 0, 0}}) {
    TestNode a = makeNode({}, {1}, "a", test.latencyA);
    TestNode b = makeNode({}, {1}, "b", test.latencyB);
    TestNode sink = makeNode({1, 1}, {1, 1}, "sink", test.processorLatency);
    sink.node->addUpstreamAudioConnection(AudioConnection(a.node, 0, 0));
    sink.node->addUpstreamAudioConnection(AudioConnection(b.node, 0, 1));
    const int32_t slowest = std::max(test.latencyA, test.latencyB);
    for (int32_t port = 0; port < 2; ++port) {
      EXPECT_EQ(sink.node->getLatencyOfOutputAudioPort(port),
                slowest + test.processorLatency);
    }
    EXPECT_EQ(sink.node->getLatencyOfOutputMidiPort(0),
              slowest + test.processorLatency);
    EXPECT_EQ(sink.node->getLatencyOfOutputParameterChangePort(7),
              slowest + test.processorLatency);

    auto transport = makeTransport(32);
    prepareAll({&a, &b, &sink}, 32, transport);
    std::vector<float> inputA;
    std::vector<float> inputB;
    for (int block = 0; block < 4; ++block) {
      beginBlock({&a, &b, &sink});
      sink.node->pullAudioPort(0);
      inputA.insert(inputA.end(), sink.processor->lastInput[0].begin(),
                    sink.processor->lastInput[0].end());
      inputB.insert(inputB.end(), sink.processor->lastInput[1].begin(),
                    sink.processor->lastInput[1].end());
    }
    // Each source writes 1, 2, 3...: an input delayed by d starts with d
    // zeros.
    const int32_t delayA = slowest - test.latencyA;
    const int32_t delayB = slowest - test.latencyB;
    EXPECT_EQ(inputA[static_cast<size_t>(delayA)], 1.0f);
    EXPECT_EQ(inputB[static_cast<size_t>(delayB)], 1.0f);
    if (delayA > 0) {
      EXPECT_EQ(inputA[static_cast<size_t>(delayA - 1)], 0.0f);
    }
    if (delayB > 0) {
      EXPECT_EQ(inputB[static_cast<size_t>(delayB - 1)], 0.0f);
    }
  }
}

TEST(ProcessorNodeTest, EventsAreDelayedToo) {
  TestNode slow = makeNode({}, {1}, "slow", 64);
  TestNode events = makeNode({}, {1}, "events", 0);
  Core::MidiEvent event;
  event.type = Core::MidiEventType::NoteOn;
  event.time = 10;
  events.processor->emitMidi = {event};
  TestNode sink = makeNode({1}, {1}, "sink");
  sink.node->addUpstreamAudioConnection(AudioConnection(slow.node, 0, 0));
  sink.node->addUpstreamMidiConnection(MidiConnection(events.node, 0, 0));
  auto transport = makeTransport(64);
  prepareAll({&slow, &events, &sink}, 64, transport);
  sink.node->pullAudioPort(0);
  EXPECT_TRUE(sink.processor->lastMidi.empty());
  beginBlock({&slow, &events, &sink});
  sink.node->pullAudioPort(0);
  ASSERT_EQ(sink.processor->lastMidi.size(), 1u);
  EXPECT_EQ(sink.processor->lastMidi[0].time, 10.0);
}

TEST(ProcessorNodeTest, PullsProcessOnceAndCheckTheirIndex) {
  TestNode node = makeNode({1}, {1}, "node");
  node.node->prepare(16, 48000.0);
  EXPECT_EQ(node.processor->preparedBlockSize, 16);
  node.node->pullAudioPort(0);
  node.node->pullMidiPort(0);
  node.node->pullParameterChangePort(0);
  EXPECT_EQ(node.processor->processCalls, 1);
  node.node->beginNextBlock();
  node.node->pullMidiPort(0);
  EXPECT_EQ(node.processor->processCalls, 2);
  EXPECT_EQ(errorOf([&] { node.node->pullAudioPort(1); }),
            "ProcessorNode::pullAudioPort: output port index 1 does not "
            "exist.");
  EXPECT_EQ(errorOf([&] { node.node->pullMidiPort(1); }),
            "ProcessorNode::pullMidiPort: output port index 1 does not "
            "exist.");
  EXPECT_EQ(errorOf([&] { node.node->pullParameterChangePort(2); }),
            "ProcessorNode::pullParameterChangePort: output port index 2 "
            "does not exist.");
  EXPECT_THROW(node.node->pullAudioPort(-1), std::out_of_range);
}

TEST(ProcessorNodeTest, BlocksLongerThanPreparedAreRefused) {
  TestNode node = makeNode({1}, {1}, "node");
  node.node->prepare(256, 48000.0);
  node.node->setProcessingContext(makeTransport(512));
  EXPECT_EQ(errorOf([&] { node.node->pullAudioPort(0); }),
            "Cannot process block with nominal length 512 samples on "
            "ProcessorNode. This node has non-empty audio buffers in its "
            "blocks, with length of only 256 samples. Use "
            "ProcessorNode::prepare (...) to allocate more.");
  EXPECT_EQ(node.processor->processCalls, 0);
  node.node->setProcessingContext(makeTransport(256));
  node.node->pullAudioPort(0);
  EXPECT_EQ(node.processor->processCalls, 1);
}

TEST(ProcessorNodeTest, UnpreparedUpstreamIsRefusedRatherThanOverread) {
  TestNode source = makeNode({}, {1}, "source");
  TestNode sink = makeNode({1}, {1}, "sink");
  sink.node->addUpstreamAudioConnection(AudioConnection(source.node, 0, 0));
  sink.node->prepare(64, 48000.0);
  sink.node->setProcessingContext(makeTransport(64));
  EXPECT_THROW(sink.node->pullAudioPort(0), std::runtime_error);
}

TEST(ProcessorNodeTest, InactiveNodePassesInputZeroOnly) {
  TestNode source = makeNode({}, {1}, "source");
  TestNode node = makeNode({1, 1}, {2, 1}, "node");
  TestNode other = makeNode({}, {1}, "other");
  node.node->addUpstreamAudioConnection(AudioConnection(source.node, 0, 0));
  node.node->addUpstreamAudioConnection(AudioConnection(other.node, 0, 1));
  Core::MidiEvent event;
  event.type = Core::MidiEventType::NoteOn;
  source.processor->emitMidi = {event};
  node.node->addUpstreamMidiConnection(MidiConnection(source.node, 0, 0));
  auto transport = makeTransport(4);
  prepareAll({&source, &node, &other}, 4, transport);
  node.node->setActive(false);
  EXPECT_FALSE(node.node->isActive());
  AudioPort& stereo = node.node->pullAudioPort(0);
  EXPECT_EQ(node.processor->processCalls, 0);
  EXPECT_EQ(source.processor->processCalls, 1);
  EXPECT_EQ(other.processor->processCalls, 1);
  for (int32_t c = 0; c < 2; ++c) {
    EXPECT_EQ(std::vector<float>(stereo.getChannelPointer(c),
                                 stereo.getChannelPointer(c) + 4),
              (std::vector<float>{1, 2, 3, 4}));
  }
  AudioPort& second = node.node->pullAudioPort(1);
  EXPECT_EQ(std::vector<float>(second.getChannelPointer(0),
                               second.getChannelPointer(0) + 4),
            std::vector<float>(4, 0.0f));
  EXPECT_TRUE(node.node->pullMidiPort(0).getMidiEventBuffer().isEmpty());
  node.node->setActive(true);
  beginBlock({&source, &node, &other});
  node.node->pullAudioPort(0);
  EXPECT_EQ(node.processor->processCalls, 1);
}

TEST(ProcessorNodeTest, ConnectionAfterPrepareGetsPreparedStorage) {
  TestNode stereo = makeNode({}, {2}, "stereo");
  TestNode mono = makeNode({1}, {1}, "mono");
  auto transport = makeTransport(64);
  prepareAll({&stereo, &mono}, 64, transport);
  mono.node->addUpstreamAudioConnection(AudioConnection(stereo.node, 0, 0));
  mono.node->pullAudioPort(0);
  ASSERT_EQ(mono.processor->lastInput[0].size(), 64u);
  EXPECT_EQ(mono.processor->lastInput[0][63], 64.0f);
}

TEST(ProcessorNodeTest, ResetClearsDelaysAndTheProcessor) {
  TestNode slow = makeNode({}, {1}, "slow", 8);
  TestNode fast = makeNode({}, {1}, "fast", 0);
  TestNode sink = makeNode({1, 1}, {1}, "sink");
  sink.node->addUpstreamAudioConnection(AudioConnection(slow.node, 0, 0));
  sink.node->addUpstreamAudioConnection(AudioConnection(fast.node, 0, 1));
  auto transport = makeTransport(4);
  prepareAll({&slow, &fast, &sink}, 4, transport);
  sink.node->pullAudioPort(0);
  beginBlock({&slow, &fast, &sink});
  sink.node->pullAudioPort(0);
  sink.node->reset();
  EXPECT_EQ(sink.processor->resets, 1);
  beginBlock({&slow, &fast, &sink});
  sink.node->pullAudioPort(0);
  // The fast input's delay of 8 restarted from silence.
  EXPECT_EQ(sink.processor->lastInput[1], std::vector<float>(4, 0.0f));
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Graph
