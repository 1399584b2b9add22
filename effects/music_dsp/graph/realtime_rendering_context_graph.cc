#include "effects/music_dsp/graph/realtime_rendering_context_graph.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "effects/music_dsp/graph/graph_builder.h"

namespace Melodan::VuzezAVO::Graph {
namespace {

using SourceList =
    std::vector<std::shared_ptr<Processors::StreamSourceProcessor>>;

SourceList makeSources(int32_t count, const INode* audioGraph) {
  SourceList sources;
  sources.reserve(static_cast<size_t>(std::max(0, count)));
  for (int32_t i = 0; i < count; ++i) {
    const Processors::AudioChannelsLayout layout =
        audioGraph != nullptr
            ? Processors::AudioChannelsLayout::standardLayout(
                  audioGraph->getNumberOfChannelsInInputAudioPort(i))
            : Processors::AudioChannelsLayout();
    sources.push_back(
        std::make_shared<Processors::StreamSourceProcessor>(layout));
  }
  return sources;
}

const std::shared_ptr<INode>& requireGraph(
    const std::shared_ptr<INode>& graph) {
  requireOneOutputAudioPort(graph.get());
  return graph;
}

std::shared_ptr<INode> buildRenderingRoot(const std::shared_ptr<INode>& graph,
                                          const SourceList& audio,
                                          const SourceList& midi,
                                          const SourceList& parameters) {
  static const std::string kGraphId = "processor_graph";
  GraphBuilder builder;
  builder.insertNode(kGraphId, graph);
  struct Kind {
    const char* name;
    int32_t portType;
    const SourceList* sources;
  };
  const Kind kinds[] = {
      {"audio", kAudioPortType, &audio},
      {"midi", kMidiPortType, &midi},
      {"parameter_change", kParameterChangePortType, &parameters},
  };
  for (const Kind& kind : kinds) {
    for (size_t i = 0; i < kind.sources->size(); ++i) {
      const std::string id =
          std::string("__") + kind.name + "_stream_source_" + std::to_string(i);
      builder.emplaceNode(id, (*kind.sources)[i]);
      builder.withConnection(kind.portType, {kGraphId, static_cast<int32_t>(i)},
                             {id, 0});
    }
  }
  builder.withPort(kOutputPortDirection, kAudioPortType, 0, {kGraphId, 0});
  return builder.build();
}

}  // namespace

void requireOneOutputAudioPort(const INode* graph) {
  if (graph == nullptr) {
    throw std::invalid_argument(
        "RealtimeRenderingContext: no graph provided. Graph must have exactly "
        "1 output audio port.");
  }
  const int32_t outputs = graph->getNumberOfOutputAudioPorts();
  if (outputs != 1) {
    throw std::runtime_error(
        "RealtimeRenderingContext: invalid graph provided with " +
        std::to_string(outputs) +
        " output audio ports. Graph must have exactly 1 output audio port.");
  }
}

RealtimeRenderingContextGraph::RealtimeRenderingContextGraph(
    std::shared_ptr<INode> graph,
    std::shared_ptr<HostTransport> transport,
    const DSP::EnvelopeGenerator::Settings& envelope)
    : audioSources_(
          makeSources(requireGraph(graph)->getNumberOfInputAudioPorts(),
                      graph.get())),
      midiSources_(makeSources(graph->getNumberOfInputMidiPorts(), nullptr)),
      parameterSources_(
          makeSources(graph->getNumberOfInputParameterChangePorts(), nullptr)),
      root_(buildRenderingRoot(graph,
                               audioSources_,
                               midiSources_,
                               parameterSources_)),
      envelope_(envelope),
      transport_(std::move(transport)),
      outputBlock_(std::make_shared<Core::Block>(
          root_->getNumberOfChannelsInOutputAudioPort(0),
          0)),
      outputPort_(outputBlock_) {
  root_->setProcessingContext(transport_);
}

RealtimeRenderingContextGraph::~RealtimeRenderingContextGraph() = default;

void RealtimeRenderingContextGraph::prepare(int32_t maximumBlockSize,
                                            double sampleRate) {
  root_->prepare(maximumBlockSize, sampleRate);
  envelope_.setSampleRate(sampleRate);
  outputBlock_->setNumSamples(maximumBlockSize);
  gains_.assign(static_cast<size_t>(std::max(0, maximumBlockSize)), 0.0f);
}

AudioPort& RealtimeRenderingContextGraph::process(bool gate) {
  const int32_t n = transport_ ? transport_->blockSize.load() : 0;
  if (n < 0 || n > outputBlock_->audio.getNumSamples()) {
    throw std::out_of_range(
        "RealtimeRenderingContextGraph: block of " + std::to_string(n) +
        " samples is longer than the prepared " +
        std::to_string(outputBlock_->audio.getNumSamples()));
  }
  outputBlock_->context.numSamples = n;
  root_->beginNextBlock();
  AudioPort& pulled = root_->pullAudioPort(0);
  const int32_t channels =
      std::min(pulled.getNumChannels(), outputPort_.getNumChannels());
  const int32_t samples =
      std::max(0, std::min({n, pulled.getNumSamples(),
                            static_cast<int32_t>(gains_.size())}));
  // The envelope is stepped once per sample and shared by every channel; the
  // products then run over contiguous samples per channel.
  const float level = gate ? 1.0f : 0.0f;
  float* gains = gains_.data();
  for (int32_t i = 0; i < samples; ++i) {
    gains[i] = envelope_.getNextValue(level);
  }
  for (int32_t c = 0; c < channels; ++c) {
    const float* from = pulled.getChannelPointer(c);
    float* to = outputPort_.getChannelPointer(c);
    for (int32_t i = 0; i < samples; ++i) {
      to[i] = from[i] * gains[i];
    }
  }
  return outputPort_;
}

void RealtimeRenderingContextGraph::reset() {
  root_->reset();
}

void RealtimeRenderingContextGraph::setActive(bool active) {
  root_->setActive(active);
}

bool RealtimeRenderingContextGraph::isFinished() const {
  return envelope_.getStage() == DSP::EnvelopeGenerator::Off;
}

Processors::StreamSourceProcessor* RealtimeRenderingContextGraph::sourceAt(
    const Sources& sources,
    int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= sources.size()) {
    return nullptr;
  }
  return sources[static_cast<size_t>(index)].get();
}

bool RealtimeRenderingContextGraph::setAudioSourceCallback(
    int32_t index,
    const AudioSourceCallback& f) {
  Processors::StreamSourceProcessor* source = sourceAt(audioSources_, index);
  if (source == nullptr) {
    return false;
  }
  if (!f) {
    source->setSourceCallback(nullptr);
    return true;
  }
  source->setSourceCallback(
      [f](Core::Block* block) { f(block->audio, block->context); });
  return true;
}

bool RealtimeRenderingContextGraph::setMidiSourceCallback(
    int32_t index,
    const MidiSourceCallback& f) {
  Processors::StreamSourceProcessor* source = sourceAt(midiSources_, index);
  if (source == nullptr) {
    return false;
  }
  if (!f) {
    source->setSourceCallback(nullptr);
    return true;
  }
  source->setSourceCallback(
      [f](Core::Block* block) { f(block->midiEvents, block->context); });
  return true;
}

bool RealtimeRenderingContextGraph::setParameterSourceCallback(
    int32_t index,
    const ParameterSourceCallback& f) {
  Processors::StreamSourceProcessor* source =
      sourceAt(parameterSources_, index);
  if (source == nullptr) {
    return false;
  }
  if (!f) {
    source->setSourceCallback(nullptr);
    return true;
  }
  source->setSourceCallback(
      [f](Core::Block* block) { f(block->parameterChanges, block->context); });
  return true;
}

bool RealtimeRenderingContextGraph::sendMidiMessage(int32_t index,
                                                    uint8_t b0,
                                                    uint8_t b1,
                                                    uint8_t b2,
                                                    uint8_t b3,
                                                    double grid,
                                                    double tolerance) {
  Processors::StreamSourceProcessor* source = sourceAt(midiSources_, index);
  if (source == nullptr) {
    return false;
  }
  if (grid == 0.0) {
    return source->pushMidiEvent(b0, b1, b2, b3);
  }
  return source->pushQuantisedMidiEvent(b0, b1, b2, b3, grid, tolerance);
}

bool RealtimeRenderingContextGraph::sendParameterChange(int32_t index,
                                                        int32_t parameterIndex,
                                                        float value,
                                                        double grid,
                                                        double tolerance) {
  Processors::StreamSourceProcessor* source =
      sourceAt(parameterSources_, index);
  if (source == nullptr) {
    return false;
  }
  if (grid == 0.0) {
    return source->pushParameterChange(parameterIndex, value);
  }
  return source->pushQuantisedParameterChange(parameterIndex, grid, value,
                                              tolerance);
}

void RealtimeRenderingContextGraph::sendMidiMessageAtPosition(int32_t index,
                                                              uint8_t b0,
                                                              uint8_t b1,
                                                              uint8_t b2,
                                                              uint8_t b3,
                                                              double position) {
  if (Processors::StreamSourceProcessor* source =
          sourceAt(midiSources_, index)) {
    source->scheduleMidiEvent(b0, b1, b2, b3, position);
  }
}

void RealtimeRenderingContextGraph::sendParameterChangeAtPosition(
    int32_t index,
    int32_t parameterIndex,
    double position,
    float value) {
  if (Processors::StreamSourceProcessor* source =
          sourceAt(parameterSources_, index)) {
    source->scheduleParameterChange(parameterIndex, position, value);
  }
}

}  // namespace Melodan::VuzezAVO::Graph
