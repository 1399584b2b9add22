#include "effects/music_dsp/graph/graph_builder_utilities.h"

#include <stdexcept>

namespace Melodan::VuzezAVO::Graph {

std::shared_ptr<INode> findNodeOrThrow(const NodeMap& nodes,
                                       const std::string& id) {
  const auto found = nodes.find(id);
  if (found == nodes.end()) {
    throw std::out_of_range(
        "There is no node named '" + id +
        "' in the graph. Available nodes: " + listNodeNames(nodes));
  }
  return found->second;
}

std::string listNodeNames(const NodeMap& nodes) {
  std::string names;
  for (const auto& entry : nodes) {
    names += "'" + entry.first + "', ";
  }
  if (!names.empty()) {
    names.resize(names.size() - 2);
  }
  return names;
}

void checkContainerPortIndex(int32_t index, const char* operation) {
  if (index < 0 || index > kMaxContainerPortIndex) {
    throw std::out_of_range(std::string(operation) + ": container port index " +
                            std::to_string(index) + " is outside 0 to " +
                            std::to_string(kMaxContainerPortIndex) + ".");
  }
}

InputPortTable makeInputPortTable(const InputPortMapping& mapping) {
  if (mapping.empty()) {
    return {};
  }
  checkContainerPortIndex(mapping.begin()->first, "makeInputPortTable");
  checkContainerPortIndex(mapping.rbegin()->first, "makeInputPortTable");
  InputPortTable table(static_cast<size_t>(mapping.rbegin()->first) + 1);
  for (const auto& entry : mapping) {
    std::vector<InternalPort>& list = table[static_cast<size_t>(entry.first)];
    list.insert(list.end(), entry.second.begin(), entry.second.end());
  }
  return table;
}

OutputPortTable makeOutputPortTable(const OutputPortMapping& mapping) {
  if (mapping.empty()) {
    return {};
  }
  checkContainerPortIndex(mapping.begin()->first, "makeOutputPortTable");
  checkContainerPortIndex(mapping.rbegin()->first, "makeOutputPortTable");
  OutputPortTable table(static_cast<size_t>(mapping.rbegin()->first) + 1);
  for (const auto& entry : mapping) {
    table[static_cast<size_t>(entry.first)] = entry.second;
  }
  return table;
}

namespace GraphBuilderUtilities {

void assertInputAudioPortsHaveConsistentChannels(
    const InputPortMapping& mapping) {
  for (const auto& entry : mapping) {
    const std::vector<InternalPort>& ports = entry.second;
    if (ports.empty()) {
      continue;
    }
    const int32_t first =
        ports.front().node->getNumberOfChannelsInInputAudioPort(
            ports.front().portIndex);
    bool consistent = true;
    for (const InternalPort& port : ports) {
      if (port.node->getNumberOfChannelsInInputAudioPort(port.portIndex) !=
          first) {
        consistent = false;
      }
    }
    if (!consistent) {
      throw std::runtime_error(
          "GraphBuilderUtilities::assertInputAudioPortsHaveConsistentChannels: "
          "inconsistent number of input audio channels in nodes exposed via "
          "graph port index " +
          std::to_string(entry.first) + ".");
    }
  }
}

}  // namespace GraphBuilderUtilities

}  // namespace Melodan::VuzezAVO::Graph
