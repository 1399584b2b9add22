// One graph as the real-time rendering context drives it: the caller's graph
// wrapped in a container together with one stream-source node per graph
// input ("__audio_stream_source_0", "__midi_stream_source_0",
// "__parameter_change_stream_source_0", ...), and a fade envelope applied
// to its single audio output so graphs start, stop and swap without clicks.
//
// Made and prepared on the control thread, rendered only on the audio
// thread, destroyed once it has left the audio thread. `process`, `reset`,
// `setActive` and `isFinished` belong to the audio thread; `prepare` and the
// callback setters run while the graph is not being rendered; the event
// forwards push into the stream sources' single-producer queues and may run
// while it renders. Nothing allocates in `process`.
#ifndef EFFECTS_MUSIC_DSP_GRAPH_REALTIME_RENDERING_CONTEXT_GRAPH_H_
#define EFFECTS_MUSIC_DSP_GRAPH_REALTIME_RENDERING_CONTEXT_GRAPH_H_

#include <stdint.h>

#include <functional>
#include <memory>
#include <vector>

#include "effects/music_dsp/core/block.h"
#include "effects/music_dsp/dsp/envelope_generator.h"
#include "effects/music_dsp/graph/host_transport.h"
#include "effects/music_dsp/graph/node.h"
#include "effects/music_dsp/graph/ports.h"
#include "effects/music_dsp/processors/stream_source_processor.h"

namespace Melodan::VuzezAVO::Graph {

using AudioSourceCallback =
    std::function<void(Core::AudioBuffer&, const Core::ProcessingContext&)>;
using MidiSourceCallback =
    std::function<void(Core::MidiEventBuffer&, const Core::ProcessingContext&)>;
using ParameterSourceCallback =
    std::function<void(Core::ParameterChanges&,
                       const Core::ProcessingContext&)>;

// Raises the std::runtime_error below unless `graph` has exactly one output
// audio port (a null graph raises std::invalid_argument).
void requireOneOutputAudioPort(const INode* graph);

class RealtimeRenderingContextGraph {
 public:
  // Raises std::runtime_error "RealtimeRenderingContext: invalid graph
  // provided with <n> output audio ports. Graph must have exactly 1 output
  // audio port." unless the graph has one output audio port, and the
  // standard layout's error for an input of more than 8 channels.
  RealtimeRenderingContextGraph(
      std::shared_ptr<INode> graph,
      std::shared_ptr<HostTransport> transport,
      const DSP::EnvelopeGenerator::Settings& envelope);
  RealtimeRenderingContextGraph(const RealtimeRenderingContextGraph&) = delete;
  RealtimeRenderingContextGraph& operator=(
      const RealtimeRenderingContextGraph&) = delete;
  ~RealtimeRenderingContextGraph();

  // Prepares the root and the envelope; the output holds maximumBlockSize
  // samples. A rate of 0 or less raises "Sample rate must be > 0" after the
  // root was prepared.
  void prepare(int32_t maximumBlockSize, double sampleRate);
  // Renders the transport's block size through the graph and multiplies it
  // by the envelope stepped once per sample with the gate open or closed.
  // Raises std::out_of_range for a block longer than prepared.
  AudioPort& process(bool gate);
  void reset();
  void setActive(bool active);
  // True while the envelope is off: never opened, or faded out.
  bool isFinished() const;

  // False, and nothing changes, for an index without a source of that kind.
  // An empty callable removes the source's callback.
  bool setAudioSourceCallback(int32_t index, const AudioSourceCallback& f);
  bool setMidiSourceCallback(int32_t index, const MidiSourceCallback& f);
  bool setParameterSourceCallback(int32_t index,
                                  const ParameterSourceCallback& f);

  // Event forwards to the MIDI or parameter source of that index. Grid 0.0
  // queues for the next block, another grid quantises. False for an index
  // without a source, a full queue or a refused record.
  bool sendMidiMessage(int32_t index,
                       uint8_t b0,
                       uint8_t b1,
                       uint8_t b2,
                       uint8_t b3,
                       double grid,
                       double tolerance);
  bool sendParameterChange(int32_t index,
                           int32_t parameterIndex,
                           float value,
                           double grid,
                           double tolerance);
  void sendMidiMessageAtPosition(int32_t index,
                                 uint8_t b0,
                                 uint8_t b1,
                                 uint8_t b2,
                                 uint8_t b3,
                                 double position);
  void sendParameterChangeAtPosition(int32_t index,
                                     int32_t parameterIndex,
                                     double position,
                                     float value);

  const std::shared_ptr<INode>& getRootNode() const { return root_; }
  int32_t getNumberOfOutputChannels() const {
    return outputPort_.getNumChannels();
  }
  const DSP::EnvelopeGenerator& getEnvelope() const { return envelope_; }

 private:
  using Sources =
      std::vector<std::shared_ptr<Processors::StreamSourceProcessor>>;

  static Processors::StreamSourceProcessor* sourceAt(const Sources& sources,
                                                     int32_t index);

  Sources audioSources_;
  Sources midiSources_;
  Sources parameterSources_;
  std::shared_ptr<INode> root_;
  DSP::EnvelopeGenerator envelope_;
  std::shared_ptr<HostTransport> transport_;
  std::shared_ptr<Core::Block> outputBlock_;
  AudioPort outputPort_;
  // The envelope's values of the current block, sized by prepare.
  std::vector<float> gains_;
};

}  // namespace Melodan::VuzezAVO::Graph

#endif  // EFFECTS_MUSIC_DSP_GRAPH_REALTIME_RENDERING_CONTEXT_GRAPH_H_
