#include "effects/music_dsp/graph/graph_builder.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "effects/music_dsp/graph/processor_node.h"

namespace Melodan::VuzezAVO::Graph {

GraphBuilder& GraphBuilder::insertNode(const std::string& id,
                                       std::shared_ptr<INode> node) {
  if (nodes_.count(id) != 0) {
    throw std::invalid_argument("GraphBuilder::insertNode: Node id `" + id +
                                "` already exists. Node ids must be unique.");
  }
  if (!node) {
    throw std::invalid_argument("GraphBuilder::insertNode: Node id `" + id +
                                "` is given no node.");
  }
  node->setId(id);
  nodes_.emplace(id, std::move(node));
  return *this;
}

GraphBuilder& GraphBuilder::emplaceNode(
    const std::string& id,
    std::shared_ptr<Processors::IProcessor> processor) {
  if (nodes_.count(id) != 0) {
    throw std::invalid_argument("GraphBuilder::emplaceNode: Node id `" + id +
                                "` already exists. Node ids must be unique");
  }
  return insertNode(id, std::make_shared<ProcessorNode>(std::move(processor)));
}

GraphBuilder& GraphBuilder::withConnection(int32_t portType,
                                           const NodeEndpoint& downstream,
                                           const NodeEndpoint& upstream) {
  const auto upstreamNode = nodes_.find(upstream.id);
  if (upstreamNode == nodes_.end()) {
    throw std::out_of_range("GraphBuilder::withConnection: upstream node id `" +
                            upstream.id + "` does not exist.");
  }
  const auto downstreamNode = nodes_.find(downstream.id);
  if (downstreamNode == nodes_.end()) {
    throw std::out_of_range(
        "GraphBuilder::withConnection: downstream node id `" + downstream.id +
        "` does not exist.");
  }
  INode& receiver = *downstreamNode->second;
  switch (portType) {
    case kAudioPortType:
      receiver.addUpstreamAudioConnection(AudioConnection(
          upstreamNode->second, upstream.portIndex, downstream.portIndex));
      break;
    case kMidiPortType:
      receiver.addUpstreamMidiConnection(MidiConnection(
          upstreamNode->second, upstream.portIndex, downstream.portIndex));
      break;
    case kParameterChangePortType:
      receiver.addUpstreamParameterChangeConnection(ParameterChangeConnection(
          upstreamNode->second, upstream.portIndex, downstream.portIndex));
      break;
    default:
      break;
  }
  return *this;
}

GraphBuilder& GraphBuilder::withPort(int32_t direction,
                                     int32_t portType,
                                     int32_t portIndex,
                                     const NodeEndpoint& internal) {
  std::shared_ptr<INode> node = findNodeOrThrow(nodes_, internal.id);
  if (direction != kInputPortDirection && direction != kOutputPortDirection) {
    return *this;
  }
  checkContainerPortIndex(portIndex, "GraphBuilder::withPort");
  if (internal.portIndex < 0) {
    throw std::out_of_range("GraphBuilder::withPort: negative port index " +
                            std::to_string(internal.portIndex) +
                            " of internal node `" + internal.id + "`.");
  }
  InternalPort port{std::move(node), internal.portIndex};
  if (direction == kOutputPortDirection) {
    outputPortMappings_[portType][portIndex] = std::move(port);
  } else {
    inputPortMappings_[portType][portIndex].push_back(std::move(port));
  }
  return *this;
}

std::shared_ptr<INode> GraphBuilder::getNode(const std::string& id) const {
  return findNodeOrThrow(nodes_, id);
}

std::shared_ptr<GraphContainerNode> GraphBuilder::build() const {
  const auto mappingOf = [this](int32_t portType) {
    const auto found = inputPortMappings_.find(portType);
    return found == inputPortMappings_.end() ? InputPortMapping()
                                             : found->second;
  };
  const auto outputMappingOf = [this](int32_t portType) {
    const auto found = outputPortMappings_.find(portType);
    return found == outputPortMappings_.end() ? OutputPortMapping()
                                              : found->second;
  };
  GraphBuilderUtilities::assertInputAudioPortsHaveConsistentChannels(
      mappingOf(kAudioPortType));
  std::vector<std::shared_ptr<INode>> nodes;
  nodes.reserve(nodes_.size());
  for (const auto& entry : nodes_) {
    nodes.push_back(entry.second);
  }
  return std::make_shared<GraphContainerNode>(
      std::move(nodes), makeInputPortTable(mappingOf(kAudioPortType)),
      makeInputPortTable(mappingOf(kMidiPortType)),
      makeInputPortTable(mappingOf(kParameterChangePortType)),
      makeOutputPortTable(outputMappingOf(kAudioPortType)),
      makeOutputPortTable(outputMappingOf(kMidiPortType)),
      makeOutputPortTable(outputMappingOf(kParameterChangePortType)));
}

}  // namespace Melodan::VuzezAVO::Graph
