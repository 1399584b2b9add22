#include "effects/music_dsp/graph/node_reachability.h"

#include <set>
#include <tuple>
#include <vector>

#include "effects/music_dsp/graph/graph_container_node.h"

namespace Melodan::VuzezAVO::Graph {

namespace {

// A pull still to follow: an output port of a node.
struct PendingPull {
  const INode* node;
  int32_t portType;
  int32_t portIndex;
};

}  // namespace

bool pullReachesNode(const INode& target,
                     const std::shared_ptr<INode>& start,
                     int32_t portType,
                     int32_t portIndex) {
  std::vector<PendingPull> pending;
  if (start) {
    pending.push_back({start.get(), portType, portIndex});
  }
  // Containers are visited per output port (each leads to one internal
  // node), other nodes once whatever port is pulled.
  std::set<std::tuple<const INode*, int32_t, int32_t>> visitedContainerPorts;
  std::set<const INode*> visitedNodes;
  while (!pending.empty()) {
    const PendingPull pull = pending.back();
    pending.pop_back();
    if (pull.node == nullptr) {
      continue;
    }
    if (pull.node == &target) {
      return true;
    }
    if (const auto* container =
            dynamic_cast<const GraphContainerNode*>(pull.node)) {
      if (!visitedContainerPorts
               .insert({pull.node, pull.portType, pull.portIndex})
               .second) {
        continue;
      }
      const InternalPort* internal =
          container->findOutputPort(pull.portType, pull.portIndex);
      if (internal != nullptr && internal->node) {
        pending.push_back(
            {internal->node.get(), pull.portType, internal->portIndex});
      }
      continue;
    }
    if (!visitedNodes.insert(pull.node).second) {
      continue;
    }
    for (const AudioConnection& c : pull.node->getUpstreamAudioConnections()) {
      pending.push_back(
          {c.upstreamNode.get(), kAudioPortType, c.upstreamPortIndex});
    }
    for (const MidiConnection& c : pull.node->getUpstreamMidiConnections()) {
      pending.push_back(
          {c.upstreamNode.get(), kMidiPortType, c.upstreamPortIndex});
    }
    for (const ParameterChangeConnection& c :
         pull.node->getUpstreamParameterChangeConnections()) {
      pending.push_back({c.upstreamNode.get(), kParameterChangePortType,
                         c.upstreamPortIndex});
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
