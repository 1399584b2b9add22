#include "effects/music_dsp/graph/node_reachability.h"

#include <set>
#include <vector>

#include "effects/music_dsp/graph/graph_container_node.h"

namespace Melodan::VuzezAVO::Graph {

bool nodeHolds(const std::shared_ptr<INode>& start, const INode& target) {
  std::vector<const INode*> pending;
  std::set<const INode*> visited;
  pending.push_back(start.get());
  while (!pending.empty()) {
    const INode* node = pending.back();
    pending.pop_back();
    if (node == nullptr || !visited.insert(node).second) {
      continue;
    }
    if (node == &target) {
      return true;
    }
    for (const AudioConnection& c : node->getUpstreamAudioConnections()) {
      pending.push_back(c.upstreamNode.get());
    }
    for (const MidiConnection& c : node->getUpstreamMidiConnections()) {
      pending.push_back(c.upstreamNode.get());
    }
    for (const ParameterChangeConnection& c :
         node->getUpstreamParameterChangeConnections()) {
      pending.push_back(c.upstreamNode.get());
    }
    if (const auto* container = dynamic_cast<const GraphContainerNode*>(node)) {
      for (const std::shared_ptr<INode>& internal :
           container->getInternalNodes()) {
        pending.push_back(internal.get());
      }
    }
  }
  return false;
}

bool outputPortLeadsToNode(const INode& node,
                           int32_t portType,
                           int32_t portIndex) {
  const INode* current = &node;
  int32_t index = portIndex;
  // Every step goes one container down, so the walk ends.
  while (const auto* container =
             dynamic_cast<const GraphContainerNode*>(current)) {
    const InternalPort* internal = container->findOutputPort(portType, index);
    if (internal == nullptr) {
      return false;
    }
    current = internal->node.get();
    index = internal->portIndex;
  }
  if (index < 0) {
    return false;
  }
  switch (portType) {
    case kAudioPortType:
      return index < current->getNumberOfOutputAudioPorts();
    case kMidiPortType:
      return index < current->getNumberOfOutputMidiPorts();
    case kParameterChangePortType:
      return index < current->getNumberOfOutputParameterChangePorts();
    default:
      return false;
  }
}

}  // namespace Melodan::VuzezAVO::Graph
