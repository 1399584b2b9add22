// Graph documents from outside: any octets go to the node factory; a graph
// it builds is written back, and the written state must build again into a
// graph of the same shape. The same octets then go through the effect
// core's graph handle (creation, preparation, graph replacement and one
// block of processing). Exceptions are the factory's refusals; a crash, a
// hang or a stack overflow is a finding.
#include <stddef.h>
#include <stdint.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "effects/music_dsp/core/json_utilities.h"
#include "effects/music_dsp/graph/node.h"
#include "effects/music_dsp/graph/node_factory.h"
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

// Rendering a built graph a few blocks goes here once the real-time
// rendering context wraps graphs.
void renderBuiltGraph(const std::shared_ptr<Graph::INode>& /*graph*/) {}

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
