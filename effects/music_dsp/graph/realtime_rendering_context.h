// Renders a graph of nodes block by block on an audio thread while another
// thread controls it.
//
// Threads: one control thread (construction, `prepare`, the transport
// commands, `setGraph`, the sends and the callback setters) and one audio
// thread (`process`); a background collector thread frees graphs that have
// faded out. There is no mutex: commands and new graphs reach the audio
// thread through single-producer single-consumer queues and are applied at
// the start of its next block; `prepare` and the callback setters work on
// the graphs directly and must not run while `process` runs.
//
// A replacement graph fades in over 100 ms while the outgoing one keeps
// rendering with its gate closed and fades out; finished graphs go to the
// collector. The audio thread never destroys a graph: with the retired list
// full an outgoing graph goes straight to the collector, with both full the
// swap waits for a later block, and a finished graph stays retired until the
// collector has room. A send reads the current graph under a hazard slot
// that the collector waits on before it frees that graph, so an event
// reaches the graph that is current when it is sent, or is lost with it.
#ifndef EFFECTS_MUSIC_DSP_GRAPH_REALTIME_RENDERING_CONTEXT_H_
#define EFFECTS_MUSIC_DSP_GRAPH_REALTIME_RENDERING_CONTEXT_H_

#include <stdint.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>

#include "effects/music_dsp/core/block.h"
#include "effects/music_dsp/graph/background_thread_garbage_collector.h"
#include "effects/music_dsp/graph/host_transport.h"
#include "effects/music_dsp/graph/lock_free_fifo.h"
#include "effects/music_dsp/graph/node.h"
#include "effects/music_dsp/graph/ports.h"
#include "effects/music_dsp/graph/realtime_rendering_context_graph.h"

namespace Melodan::VuzezAVO::Graph {

// Frees a rendering graph once no send is using it (the hazard slot no
// longer names it); the only way the context's graphs are destroyed.
struct RenderingGraphDeleter {
  const std::atomic<RealtimeRenderingContextGraph*>* hazard = nullptr;
  void operator()(RealtimeRenderingContextGraph* graph) const;
};

class RealtimeRenderingContext {
 public:
  static constexpr int32_t kPendingGraphCapacity = 16;
  static constexpr int32_t kRetiredGraphCapacity = 16;
  static constexpr int32_t kCollectorCapacity = 16;
  static constexpr int32_t kCommandCapacity = 128;

  enum PlaybackState : int32_t {
    Playing = 0,
    Paused = 1,
    Stopping = 2,
    Stopped = 3,
  };

  using GraphDeleter = RenderingGraphDeleter;
  using GraphPointer =
      std::unique_ptr<RealtimeRenderingContextGraph, GraphDeleter>;

  // Raises the graph wrapper's std::runtime_error unless the graph has
  // exactly one output audio port.
  explicit RealtimeRenderingContext(std::shared_ptr<INode> graph);
  // The same with the collector's timer on an injected clock (tests).
  RealtimeRenderingContext(std::shared_ptr<INode> graph,
                           std::shared_ptr<Core::Timer::Clock> collectorClock);
  RealtimeRenderingContext(const RealtimeRenderingContext&) = delete;
  RealtimeRenderingContext& operator=(const RealtimeRenderingContext&) = delete;
  // Stops the collector (waiting for its thread) and frees every graph.
  virtual ~RealtimeRenderingContext();

  // Control thread, while `process` is not running: sizes the output and
  // prepares the current, pending and retired graphs. A rate of 0 or less
  // raises "Sample rate must be > 0".
  virtual void prepare(int32_t maximumBlockSize, double sampleRate);
  // Audio thread: runs the commands, swaps in new graphs, renders and sums
  // the graphs. Raises std::out_of_range, before anything changes, for a
  // block longer than prepared or negative; exceptions of the nodes
  // propagate and end the block.
  virtual AudioPort& process(int32_t numSamples);
  virtual HostTransport* getHostTransport();

  // Transport commands, run by the audio thread at the start of its next
  // block; dropped when 128 wait.
  virtual void play();
  virtual void pause();
  virtual void stop();
  virtual void setPlayHeadPosition(double position);
  virtual void setTempo(double bpm);
  virtual void setTimeSignature(int32_t numerator, int32_t denominator);

  // Builds, prepares and queues a replacement graph; it fades in at the
  // start of a following block. False, and the graph is dropped, when 16
  // graphs wait already. Exceptions of the build leave the context as it
  // was.
  virtual bool setGraph(std::shared_ptr<INode> graph);

  // Events for the current graph's MIDI or parameter-change source of that
  // index. False (or nothing) for an index the graph does not have, a full
  // queue or a refused record.
  virtual bool sendMidiMessage(int32_t sourceIndex,
                               uint8_t b0,
                               uint8_t b1,
                               uint8_t b2,
                               uint8_t b3,
                               double grid,
                               double tolerance);
  virtual bool sendParameterChange(int32_t sourceIndex,
                                   int32_t parameterIndex,
                                   float value,
                                   double grid,
                                   double tolerance);
  virtual void sendMidiMessageAtPosition(int32_t sourceIndex,
                                         uint8_t b0,
                                         uint8_t b1,
                                         uint8_t b2,
                                         uint8_t b3,
                                         double position);
  virtual void sendParameterChangeAtPosition(int32_t sourceIndex,
                                             int32_t parameterIndex,
                                             double position,
                                             float value);

  // Remembered for every later graph; the result says whether the current
  // graph has that input. Not while `process` runs.
  virtual bool setAudioSourceCallback(int32_t inputIndex,
                                      const AudioSourceCallback& callback);
  virtual bool setMidiSourceCallback(int32_t inputIndex,
                                     const MidiSourceCallback& callback);
  virtual bool setParameterSourceCallback(
      int32_t inputIndex,
      const ParameterSourceCallback& callback);

  int32_t getPlaybackState() const { return state_.load(); }
  // Graphs fading out and waiting for the collector; audio thread, or while
  // `process` is not running.
  int32_t getNumberOfRetiredGraphs() const {
    return static_cast<int32_t>(retiredCount_);
  }

 private:
  enum class CommandKind : int32_t {
    Play,
    Pause,
    Stop,
    SetPlayHeadPosition,
    SetTempo,
    SetTimeSignature,
  };
  // A transport command: no callable, so moving it never allocates.
  struct Command {
    CommandKind kind = CommandKind::Play;
    double value = 0.0;
    int32_t numerator = 0;
    int32_t denominator = 0;
  };

  static DSP::EnvelopeGenerator::Settings fadeSettings(double attackMs);
  GraphPointer makeGraph(std::shared_ptr<INode> graph, double attackMs);
  void post(const Command& command);
  void run(const Command& command);
  void swapGraphs();
  void renderInto(RealtimeRenderingContextGraph& graph, bool gate, int32_t n);
  // The current graph, held in the hazard slot until `release`.
  RealtimeRenderingContextGraph* acquireCurrent();
  void release();

  // Declared first so that it outlives every graph (destroyed last).
  std::atomic<RealtimeRenderingContextGraph*> sendHazard_{nullptr};
  double sampleRate_ = 1.0;
  int32_t maximumBlockSize_ = 0;
  std::shared_ptr<Core::Block> outputBlock_;
  AudioPort outputPort_;
  std::shared_ptr<HostTransport> transport_;
  Core::LockFreeFifo<GraphPointer> pendingGraphs_{kPendingGraphCapacity};
  std::array<GraphPointer, kRetiredGraphCapacity> retiredGraphs_;
  int64_t retiredCount_ = 0;
  Core::BackgroundThreadGarbageCollector<GraphPointer> collector_;
  Core::LockFreeFifo<Command> commands_{kCommandCapacity};
  std::map<int32_t, AudioSourceCallback> audioCallbacks_;
  std::map<int32_t, MidiSourceCallback> midiCallbacks_;
  std::map<int32_t, ParameterSourceCallback> parameterCallbacks_;
  std::atomic<RealtimeRenderingContextGraph*> current_{nullptr};
  std::atomic<int32_t> state_{Stopped};
};

}  // namespace Melodan::VuzezAVO::Graph

#endif  // EFFECTS_MUSIC_DSP_GRAPH_REALTIME_RENDERING_CONTEXT_H_
