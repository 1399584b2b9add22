// A node that contains a sub-graph: internal nodes already connected to one
// another, and six port tables that present ports of internal nodes as the
// container's own numbered inputs and outputs.
//
// The container computes nothing. A connection made to one of its inputs is
// handed on, when it is added, to every internal input listed behind that
// port (so internal nodes pull straight from the container's upstream
// nodes), and stored as given; a pull of one of its outputs is the pull of
// the internal node mapped to it. The other operations are forwarded to the
// internal nodes in list order. Tables change only through `setState`,
// which rebuilds the contents from a graph document and hands the stored
// connections on again.
//
// Threads as for every node: no locks; one thread at a time, and setState
// never while the container renders. Forwarding never allocates. Bad port
// indices raise std::out_of_range with "GraphContainerNode::<operation>: out
// of range port index <i> for Graph with <n> ports. Graph id: <id>"; an
// output index or input list without an internal node raises
// std::runtime_error; internal nodes' errors pass through.
#ifndef EFFECTS_MUSIC_DSP_GRAPH_GRAPH_CONTAINER_NODE_H_
#define EFFECTS_MUSIC_DSP_GRAPH_GRAPH_CONTAINER_NODE_H_

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "effects/music_dsp/graph/node.h"

namespace Melodan::VuzezAVO::Graph {

// One port of an internal node: an input port in the input tables, an
// output port in the output tables. An output index that nothing mapped has
// no node.
struct InternalPort {
  std::shared_ptr<INode> node;
  int32_t portIndex = 0;
};

using InputPortTable = std::vector<std::vector<InternalPort>>;
using OutputPortTable = std::vector<InternalPort>;

class GraphContainerNode : public NodeBase {
 public:
  // Takes copies; connects and tests nothing.
  GraphContainerNode(std::vector<std::shared_ptr<INode>> nodes,
                     InputPortTable inputAudioPorts,
                     InputPortTable inputMidiPorts,
                     InputPortTable inputParameterChangePorts,
                     OutputPortTable outputAudioPorts,
                     OutputPortTable outputMidiPorts,
                     OutputPortTable outputParameterChangePorts);

  // Tests the input index and refuses (std::runtime_error) an upstream node
  // that already holds this container, hands a record with each listed
  // internal port to its node (an internal refusal ends the call there,
  // earlier entries keep theirs), then stores the record unchanged.
  void addUpstreamAudioConnection(const AudioConnection& c) override;
  void addUpstreamMidiConnection(const MidiConnection& c) override;
  void addUpstreamParameterChangeConnection(
      const ParameterChangeConnection& c) override;

  // Forwarded to every internal node.
  void prepare(int32_t maximumBlockSize, double sampleRate) override;
  void reset() override;
  void setActive(bool active) override;
  // True at the first internal node that is active; false without nodes.
  bool isActive() const override;
  void setProcessingContext(std::shared_ptr<HostTransport> transport) override;
  void beginNextBlock() override;

  // The mapped internal node's port itself.
  AudioPort& pullAudioPort(int32_t index) override;
  MidiPort& pullMidiPort(int32_t index) override;
  ParameterChangePort& pullParameterChangePort(int32_t index) override;

  // The mapped internal node's latency for the mapped port.
  int32_t getLatencyOfOutputAudioPort(int32_t index) const override;
  int32_t getLatencyOfOutputMidiPort(int32_t index) const override;
  int32_t getLatencyOfOutputParameterChangePort(int32_t index) const override;

  int32_t getNumberOfInputAudioPorts() const override {
    return static_cast<int32_t>(inputAudioPorts_.size());
  }
  int32_t getNumberOfInputMidiPorts() const override {
    return static_cast<int32_t>(inputMidiPorts_.size());
  }
  int32_t getNumberOfInputParameterChangePorts() const override {
    return static_cast<int32_t>(inputParameterChangePorts_.size());
  }
  int32_t getNumberOfOutputAudioPorts() const override {
    return static_cast<int32_t>(outputAudioPorts_.size());
  }
  int32_t getNumberOfOutputMidiPorts() const override {
    return static_cast<int32_t>(outputMidiPorts_.size());
  }
  int32_t getNumberOfOutputParameterChangePorts() const override {
    return static_cast<int32_t>(outputParameterChangePorts_.size());
  }
  // The first internal input listed behind the port.
  int32_t getNumberOfChannelsInInputAudioPort(int32_t index) const override;
  int32_t getNumberOfChannelsInOutputAudioPort(int32_t index) const override;

  // The graph container document: internal nodes' states, the connections
  // between internal nodes, the port mappings (null for an empty
  // collection).
  Core::StateData getState() const override;
  // Builds a container from the document (upgraded to 13.0.0 first) with
  // the node factory, takes its nodes and tables, and hands the stored
  // connections on again; the id stays. Raises std::runtime_error
  // "GraphContainerNode::setState state was made with a newer major version
  // (...)..." and "GraphContainerNode::setState: state is malformed <text>",
  // and passes the parser's and the factory's errors on; a failure before
  // the contents are exchanged leaves the container as it was.
  void setState(const Core::StateData& state) override;

  const std::vector<std::shared_ptr<INode>>& getInternalNodes() const {
    return nodes_;
  }
  // The internal port behind output `index` of a kind, or null when the
  // index is outside the table or nothing is mapped there.
  const InternalPort* findOutputPort(int32_t portType, int32_t index) const;

 private:
  const InputPortTable& inputTable(int32_t portType) const;
  const OutputPortTable& outputTable(int32_t portType) const;
  void checkPortIndex(int32_t index,
                      int32_t portType,
                      int32_t direction,
                      const char* operation) const;
  const InternalPort& mappedOutput(int32_t index,
                                   int32_t portType,
                                   const char* operation) const;
  template <typename Connection>
  void forwardConnection(const Connection& c,
                         int32_t portType,
                         const char* operation,
                         std::vector<Connection>& stored);

  std::vector<std::shared_ptr<INode>> nodes_;
  InputPortTable inputAudioPorts_;
  InputPortTable inputMidiPorts_;
  InputPortTable inputParameterChangePorts_;
  OutputPortTable outputAudioPorts_;
  OutputPortTable outputMidiPorts_;
  OutputPortTable outputParameterChangePorts_;
};

}  // namespace Melodan::VuzezAVO::Graph

#endif  // EFFECTS_MUSIC_DSP_GRAPH_GRAPH_CONTAINER_NODE_H_
