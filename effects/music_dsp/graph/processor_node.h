// The graph node that wraps one processor.
//
// The node turns the processor's buses into ports over two blocks (input
// and output, the channels of all buses of a side one after another, active
// or not; one MIDI and one parameter-change port per side), tests and stores
// upstream connections with a channel adapter and a delay line each, aligns
// its inputs to the slowest one at `prepare` (delay compensation), runs the
// processor at most once per block on the first pull after
// `beginNextBlock`, and writes and reads its state as a processor node
// document.
//
// Threads: construction, connections, `prepare`, `getState` and `setState`
// run on a control thread while the graph is not rendered; pulls and
// `beginNextBlock` (and the rendering context's `setActive` and `reset`) on
// the rendering thread, which never allocates here. Only the active flag is
// atomic. Refusals raise std::runtime_error or std::out_of_range with the
// texts below and store nothing.
#ifndef EFFECTS_MUSIC_DSP_GRAPH_PROCESSOR_NODE_H_
#define EFFECTS_MUSIC_DSP_GRAPH_PROCESSOR_NODE_H_

#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "effects/music_dsp/core/block.h"
#include "effects/music_dsp/graph/host_transport.h"
#include "effects/music_dsp/graph/node.h"
#include "effects/music_dsp/graph/port_delays.h"
#include "effects/music_dsp/graph/ports.h"
#include "effects/music_dsp/processors/processor.h"

namespace Melodan::VuzezAVO::Graph {

class ProcessorNode : public NodeBase {
 public:
  // Raises std::invalid_argument for a null processor.
  explicit ProcessorNode(std::shared_ptr<Processors::IProcessor> processor);

  // Tests, in order: the input port exists, the upstream output exists, the
  // channels are compatible, the input port is not yet connected (texts as
  // "Can't connect to missing input audio port <d> on ProcessorNode with
  // only <n> input ports. ProcessorNode unique identifier: <id>"), and that
  // the connection closes no cycle. Negative indices raise
  // std::out_of_range. A connection added after prepare gets an adapter of
  // the prepared size at once (its delay stays 0 until the next prepare).
  void addUpstreamAudioConnection(const AudioConnection& c) override;
  // Refuses a duplicate record, a missing input or upstream port and a
  // cycle; several records may feed one port (their events merge).
  void addUpstreamMidiConnection(const MidiConnection& c) override;
  void addUpstreamParameterChangeConnection(
      const ParameterChangeConnection& c) override;

  // Sizes both blocks and every adapter, sets and clears the delays from
  // the delay compensation, then prepares the processor.
  void prepare(int32_t maximumBlockSize, double sampleRate) override;
  // Clears every delay line, then the processor's state.
  void reset() override;
  void setActive(bool active) override { active_.exchange(active); }
  bool isActive() const override { return active_.load(); }
  void setProcessingContext(std::shared_ptr<HostTransport> transport) override;

  // Output port `index`, processing the block on the first pull. An index
  // too large raises std::runtime_error "ProcessorNode::pullAudioPort:
  // output port index <i> does not exist." (pullMidiPort,
  // pullParameterChangePort likewise); a negative one std::out_of_range.
  // A block longer than the prepared size raises std::runtime_error
  // "Cannot process block with nominal length <n> samples on
  // ProcessorNode. ..." and leaves the block unprocessed.
  AudioPort& pullAudioPort(int32_t index) override;
  MidiPort& pullMidiPort(int32_t index) override;
  ParameterChangePort& pullParameterChangePort(int32_t index) override;
  void beginNextBlock() override { processedThisBlock_ = false; }

  // All three: the largest upstream latency (0 at least) plus the
  // processor's; the index is not used.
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
  // std::out_of_range outside [0, count).
  int32_t getNumberOfChannelsInInputAudioPort(int32_t index) const override;
  int32_t getNumberOfChannelsInOutputAudioPort(int32_t index) const override;

  // {"node_id", "node_type": "processor_node", "processor_audio_buses_
  // configuration", "processor_name", "processor_state", "version":
  // "13.0.0"} as compact text.
  Core::StateData getState() const override;
  // Reads a processor node document (upgraded to 13.0.0 first), replaces the
  // id and then the processor, and remakes blocks and ports; connections
  // stay. Raises std::runtime_error "ProcessorNode: state was made with a
  // newer major version (...)..." and "ProcessorNode: invalid state given
  // to setState", the JSON library's errors, the bus reader's and the
  // factory's errors, and std::runtime_error when a stored audio connection
  // no longer fits the new processor's input buses; the processor and ports
  // stay as they were on every failure.
  void setState(const Core::StateData& state) override;

  const std::shared_ptr<Processors::IProcessor>& getProcessor() const {
    return processor_;
  }

 private:
  struct Ports;

  static Ports makePorts(const Processors::IProcessor& processor);
  void adoptPorts(Ports ports);
  void checkConnectionIndices(int32_t downstream,
                              int32_t upstream,
                              const char* kind) const;
  void processBlock();
  int32_t computeUpstreamLatency() const;
  int32_t nodeLatency() const;

  bool processedThisBlock_ = false;
  std::atomic<bool> active_{true};
  std::shared_ptr<Processors::IProcessor> processor_;
  std::shared_ptr<HostTransport> hostTransport_;
  std::shared_ptr<Core::Block> inputBlock_;
  std::shared_ptr<Core::Block> outputBlock_;
  std::vector<AudioPort> inputAudioPorts_;
  std::vector<AudioPort> outputAudioPorts_;
  std::vector<MidiPort> inputMidiPorts_;
  std::vector<MidiPort> outputMidiPorts_;
  std::vector<ParameterChangePort> inputParameterChangePorts_;
  std::vector<ParameterChangePort> outputParameterChangePorts_;
  std::vector<ChannelAdapter> channelAdapters_;
  std::vector<AudioPortDelay> audioDelays_;
  std::vector<MidiDelayLine> midiDelayLines_;
  std::vector<ParameterChangeDelayLine> parameterChangeDelayLines_;
  // The maximum block size of the last prepare, -1 before the first.
  int32_t preparedBlockSize_ = -1;
};

}  // namespace Melodan::VuzezAVO::Graph

#endif  // EFFECTS_MUSIC_DSP_GRAPH_PROCESSOR_NODE_H_
