// The nodes of the music DSP graph: the `INode` interface every node
// implements, `NodeBase` (a node's id and upstream connections) and the
// connection records that join an upstream output port to an input port.
//
// Rendering is pull-driven. The owner prepares the root node and gives it
// the host transport (containers pass both on), then per block calls
// `beginNextBlock` on the root and pulls its output audio port 0; a node
// processes at most once per block, on its first pull, after pulling its own
// upstream connections, so one output may feed any number of inputs at the
// cost of one computation. An input without a connection reads silence and
// no events.
//
// Ownership runs upstream only: a node holds its upstream nodes through its
// connection records and a container its internal nodes, all through shared
// pointers; nothing refers back downstream, and a connection that would close
// a cycle is refused when it is added. Nodes hold no locks: one graph is
// used by one thread at a time (the control thread builds, connects,
// prepares and reads or writes state; the rendering thread pulls). Misuse
// raises std::runtime_error, std::out_of_range or std::invalid_argument
// from the node that receives the call.
#ifndef EFFECTS_MUSIC_DSP_GRAPH_NODE_H_
#define EFFECTS_MUSIC_DSP_GRAPH_NODE_H_

#include <stdint.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "effects/music_dsp/core/json_utilities.h"
#include "effects/music_dsp/graph/ports.h"

namespace Melodan::VuzezAVO::Graph {

class HostTransport;
class INode;

// Port kinds and directions as the builder, the factory and the container
// port tables pass them.
constexpr int32_t kAudioPortType = 0;
constexpr int32_t kMidiPortType = 1;
constexpr int32_t kParameterChangePortType = 2;
constexpr int32_t kInputPortDirection = 0;
constexpr int32_t kOutputPortDirection = 1;

// The fields every connection record has. The record lives in the list of
// the node it feeds; the shared pointer keeps the upstream node alive.
template <typename Port>
struct UpstreamConnection {
  UpstreamConnection() = default;
  UpstreamConnection(std::shared_ptr<INode> upstream,
                     int32_t upstreamPort,
                     int32_t downstreamPort)
      : upstreamNode(std::move(upstream)),
        upstreamPortIndex(upstreamPort),
        downstreamPortIndex(downstreamPort) {}

  std::shared_ptr<INode> upstreamNode;
  int32_t upstreamPortIndex = 0;
  int32_t downstreamPortIndex = 0;
};

// Lexicographic over (upstream node address, upstream port, downstream
// port); equality needs the same upstream node object, not merely the same
// id.
template <typename Port>
bool operator<(const UpstreamConnection<Port>& a,
               const UpstreamConnection<Port>& b) {
  return std::tie(a.upstreamNode, a.upstreamPortIndex, a.downstreamPortIndex) <
         std::tie(b.upstreamNode, b.upstreamPortIndex, b.downstreamPortIndex);
}
template <typename Port>
bool operator==(const UpstreamConnection<Port>& a,
                const UpstreamConnection<Port>& b) {
  return std::tie(a.upstreamNode, a.upstreamPortIndex, a.downstreamPortIndex) ==
         std::tie(b.upstreamNode, b.upstreamPortIndex, b.downstreamPortIndex);
}
template <typename Port>
bool operator!=(const UpstreamConnection<Port>& a,
                const UpstreamConnection<Port>& b) {
  return !(a == b);
}

struct AudioConnection : UpstreamConnection<AudioPort> {
  using UpstreamConnection<AudioPort>::UpstreamConnection;
  // The upstream node's pullAudioPort of upstreamPortIndex.
  AudioPort& pull() const;
  // True when the upstream output's channel count U can feed a port of D
  // channels: U = 1, U = D, or U = 2 and D < 3.
  bool isCompatibleWith(const AudioPort& downstream) const;
};

struct MidiConnection : UpstreamConnection<MidiPort> {
  using UpstreamConnection<MidiPort>::UpstreamConnection;
  // The upstream node's pullMidiPort of upstreamPortIndex.
  MidiPort& pull() const;
};

struct ParameterChangeConnection : UpstreamConnection<ParameterChangePort> {
  using UpstreamConnection<ParameterChangePort>::UpstreamConnection;
  // The upstream node's pullParameterChangePort of upstreamPortIndex.
  ParameterChangePort& pull() const;
};

// The channel rule of isCompatibleWith on bare counts.
bool areAudioChannelsCompatible(int32_t upstreamChannels,
                                int32_t downstreamChannels);

class INode {
 public:
  virtual ~INode() = default;

  virtual const std::string& getId() const = 0;
  virtual void setId(const std::string& id) = 0;

  // Add a record to the node's list after the node's own tests; a refused
  // record raises and nothing is stored.
  virtual void addUpstreamAudioConnection(const AudioConnection& c) = 0;
  virtual void addUpstreamMidiConnection(const MidiConnection& c) = 0;
  virtual void addUpstreamParameterChangeConnection(
      const ParameterChangeConnection& c) = 0;
  // The records in the order they were added.
  virtual const std::vector<AudioConnection>& getUpstreamAudioConnections()
      const = 0;
  virtual const std::vector<MidiConnection>& getUpstreamMidiConnections()
      const = 0;
  virtual const std::vector<ParameterChangeConnection>&
  getUpstreamParameterChangeConnections() const = 0;

  // Sizes blocks and delay lines and prepares processors (allocates).
  virtual void prepare(int32_t maximumBlockSize, double sampleRate) = 0;
  // Clears delay lines and processor state.
  virtual void reset() = 0;
  // False: the processor stops and input audio port 0 passes to output
  // audio port 0.
  virtual void setActive(bool active) = 0;
  virtual bool isActive() const = 0;
  // The transport whose values each processed block copies into its
  // context.
  virtual void setProcessingContext(
      std::shared_ptr<HostTransport> transport) = 0;

  // The block's output of a port, processing the block on the first pull
  // after beginNextBlock. A port that does not exist raises.
  virtual AudioPort& pullAudioPort(int32_t index) = 0;
  virtual MidiPort& pullMidiPort(int32_t index) = 0;
  virtual ParameterChangePort& pullParameterChangePort(int32_t index) = 0;
  // Forgets the last pull, so the next pull processes a new block.
  virtual void beginNextBlock() = 0;

  // Latency in samples of an output port.
  virtual int32_t getLatencyOfOutputAudioPort(int32_t index) const = 0;
  virtual int32_t getLatencyOfOutputMidiPort(int32_t index) const = 0;
  virtual int32_t getLatencyOfOutputParameterChangePort(
      int32_t index) const = 0;

  virtual int32_t getNumberOfInputAudioPorts() const = 0;
  virtual int32_t getNumberOfInputMidiPorts() const = 0;
  virtual int32_t getNumberOfInputParameterChangePorts() const = 0;
  virtual int32_t getNumberOfOutputAudioPorts() const = 0;
  virtual int32_t getNumberOfOutputMidiPorts() const = 0;
  virtual int32_t getNumberOfOutputParameterChangePorts() const = 0;
  virtual int32_t getNumberOfChannelsInInputAudioPort(int32_t index) const = 0;
  virtual int32_t getNumberOfChannelsInOutputAudioPort(int32_t index) const = 0;

  // The node's state document as compact JSON text with sorted keys.
  virtual Core::StateData getState() const = 0;
  // Rebuilds the node from a state document; raises and keeps the node when
  // the document is refused.
  virtual void setState(const Core::StateData& state) = 0;
};

// A node's id ("unknown" until set) and its three upstream connection lists.
// Abstract: the concrete nodes implement the rest.
class NodeBase : public INode {
 public:
  const std::string& getId() const override { return id_; }
  void setId(const std::string& id) override { id_ = id; }
  const std::vector<AudioConnection>& getUpstreamAudioConnections()
      const override {
    return audioConnections_;
  }
  const std::vector<MidiConnection>& getUpstreamMidiConnections()
      const override {
    return midiConnections_;
  }
  const std::vector<ParameterChangeConnection>&
  getUpstreamParameterChangeConnections() const override {
    return parameterChangeConnections_;
  }

 protected:
  std::vector<AudioConnection> audioConnections_;
  std::vector<MidiConnection> midiConnections_;
  std::vector<ParameterChangeConnection> parameterChangeConnections_;
  std::string id_ = "unknown";
};

}  // namespace Melodan::VuzezAVO::Graph

#endif  // EFFECTS_MUSIC_DSP_GRAPH_NODE_H_
