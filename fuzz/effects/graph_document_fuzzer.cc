// Graph documents from outside: any octets go to the node factory; a graph
// it builds is written back, and the written state must build again into a
// graph of the same shape, and the graph is rendered a few blocks through a
// real-time rendering context. The same octets then go through the effect
// core's graph handle (creation, preparation, graph replacement and one
// block of processing). Exceptions are the factory's refusals; a crash, a
// hang or a stack overflow is a finding.
#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "effects/music_dsp/core/json_utilities.h"
#include "effects/music_dsp/graph/node.h"
#include "effects/music_dsp/graph/node_factory.h"
#include "effects/music_dsp/graph/realtime_rendering_context.h"
#include "effects/peltra_interface/src/capi/peltra_core.h"

namespace {

namespace Core = Melodan::VuzezAVO::Core;
namespace Graph = Melodan::VuzezAVO::Graph;

void check(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

bool sameShape(const Graph::INode& a, const Graph::INode& b) {
  return a.getNumberOfInputAudioPorts() == b.getNumberOfInputAudioPorts() &&
         a.getNumberOfOutputAudioPorts() == b.getNumberOfOutputAudioPorts() &&
         a.getNumberOfInputMidiPorts() == b.getNumberOfInputMidiPorts() &&
         a.getNumberOfOutputMidiPorts() == b.getNumberOfOutputMidiPorts() &&
         a.getNumberOfInputParameterChangePorts() ==
             b.getNumberOfInputParameterChangePorts() &&
         a.getNumberOfOutputParameterChangePorts() ==
             b.getNumberOfOutputParameterChangePorts();
}

// A built graph behind a real-time rendering context: prepared for 64-sample
// blocks at 48 kHz, fed a signal on input 0 and played for a few blocks.
// Refusals (not one audio output, a bad layout, a node's exception) are
// fine; a crash is not.
void renderBuiltGraph(const std::shared_ptr<Graph::INode>& graph) {
  std::unique_ptr<Graph::RealtimeRenderingContext> context;
  try {
    context = std::make_unique<Graph::RealtimeRenderingContext>(graph);
  } catch (const std::exception&) {
    return;
  }
  context->setAudioSourceCallback(
      0, [](Core::AudioBuffer& buffer, const Core::ProcessingContext& c) {
        const int32_t n = std::min(c.numSamples, buffer.getNumSamples());
        for (int32_t ch = 0; ch < buffer.getNumChannels(); ++ch) {
          float* samples = buffer.getChannelPointer(ch, 0);
          for (int32_t i = 0; i < n; ++i) {
            samples[i] = (i % 16) / 16.0f - 0.5f;
          }
        }
      });
  try {
    context->prepare(64, 48000.0);
  } catch (const std::exception&) {
    return;
  }
  context->play();
  for (int block = 0; block < 4; ++block) {
    try {
      context->process(64);
    } catch (const std::exception&) {
      return;
    }
  }
  context->stop();
  try {
    context->process(32);
  } catch (const std::exception&) {
  }
}

void buildAndWriteBack(const Core::StateData& octets) {
  std::shared_ptr<Graph::INode> graph;
  try {
    graph =
        Graph::NodeFactory::build(octets, Graph::NodeFactory::SearchPaths{});
  } catch (const std::exception&) {
    return;
  }
  const Core::StateData written = graph->getState();
  // What a graph writes, the factory reads back.
  std::shared_ptr<Graph::INode> rebuilt;
  try {
    rebuilt =
        Graph::NodeFactory::build(written, Graph::NodeFactory::SearchPaths{});
  } catch (const std::exception&) {
    check(false);
  }
  check(sameShape(*graph, *rebuilt));
  renderBuiltGraph(graph);
}

void runThroughEffectCore(const std::string& text) {
  peltra::PeltraCoreGraphSource source{text.c_str(), 0, nullptr};
  peltra::PeltraCoreHandle handle = nullptr;
  if (peltra::PeltraCoreCreateHandleByIdentify(
          &handle, peltra::kPeltraIdentifyGraph, &source) != 0) {
    return;
  }
  peltra::PeltraCorePrepareSettings prepare{48000, 480};
  peltra::PeltraCoreProperty format{peltra::kPeltraPropertyTypeFormat,
                                    peltra::kPeltraPropertyFormat, 0, &prepare,
                                    sizeof(prepare)};
  peltra::PeltraCoreSetPropertyById(handle, peltra::kPeltraPropertyFormat,
                                    &format);
  peltra::PeltraCoreProperty swap{peltra::kPeltraPropertyTypeGraph,
                                  peltra::kPeltraPropertyGraph, 0, &source,
                                  sizeof(source)};
  peltra::PeltraCoreSetPropertyById(handle, peltra::kPeltraPropertyGraph,
                                    &swap);
  std::vector<float> in(480, 0.25f), out(480);
  float* in_ptr = in.data();
  float* out_ptr = out.data();
  peltra::PeltraCoreAudioBuffer in_buffer{1, 480, 0, &in_ptr};
  peltra::PeltraCoreAudioBuffer out_buffer{1, 480, 0, &out_ptr};
  peltra::PeltraCoreBlock in_block{peltra::kPeltraBlockBufferObject, 1,
                                   &in_buffer};
  peltra::PeltraCoreBlock out_block{peltra::kPeltraBlockBufferObject, 1,
                                    &out_buffer};
  peltra::PeltraCoreProcess(handle, &in_block, &out_block);
  peltra::PeltraCoreDestroyHandle(handle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Core::StateData octets(data, data + size);
  buildAndWriteBack(octets);
  runThroughEffectCore(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
