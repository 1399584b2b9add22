// The steps the graph builder relies on: looking a node up by id with a
// helpful failure, testing that the internal inputs behind one container
// input audio port agree on their channel count, and turning the builder's
// sparse port mappings into the dense tables a container is made with.
//
// Container port indices run from 0 to kMaxContainerPortIndex: a mapping
// outside that range is refused with std::out_of_range before any table is
// made (a table has one element per index up to the largest). Free
// functions without state, for the control thread.
#ifndef EFFECTS_MUSIC_DSP_GRAPH_GRAPH_BUILDER_UTILITIES_H_
#define EFFECTS_MUSIC_DSP_GRAPH_GRAPH_BUILDER_UTILITIES_H_

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "effects/music_dsp/graph/graph_container_node.h"
#include "effects/music_dsp/graph/node.h"

namespace Melodan::VuzezAVO::Graph {

// The largest port index a container may have: 1023.
constexpr int32_t kMaxContainerPortIndex = 1023;

using NodeMap = std::map<std::string, std::shared_ptr<INode>>;
using InputPortMapping = std::map<int32_t, std::vector<InternalPort>>;
using OutputPortMapping = std::map<int32_t, InternalPort>;

// The node under `id`; std::out_of_range "There is no node named '<id>' in
// the graph. Available nodes: 'a', 'b'" when absent.
std::shared_ptr<INode> findNodeOrThrow(const NodeMap& nodes,
                                       const std::string& id);
// Every id in ascending order, each in single quotes, separated by ", ".
std::string listNodeNames(const NodeMap& nodes);

// Raises std::out_of_range when `index` is outside 0 to
// kMaxContainerPortIndex; `operation` names the caller in the text.
void checkContainerPortIndex(int32_t index, const char* operation);

// Input table of one kind: one list per index up to the largest, in mapping
// order; unnamed indices stay empty.
InputPortTable makeInputPortTable(const InputPortMapping& mapping);
// Output table of one kind: one entry per index up to the largest; unnamed
// indices have no node.
OutputPortTable makeOutputPortTable(const OutputPortMapping& mapping);

namespace GraphBuilderUtilities {

// For each container input audio port in ascending order, asks every listed
// internal node for its input's channel count; the first port whose answers
// differ raises std::runtime_error "GraphBuilderUtilities::
// assertInputAudioPortsHaveConsistentChannels: inconsistent number of input
// audio channels in nodes exposed via graph port index <i>.".
void assertInputAudioPortsHaveConsistentChannels(
    const InputPortMapping& mapping);

}  // namespace GraphBuilderUtilities

}  // namespace Melodan::VuzezAVO::Graph

#endif  // EFFECTS_MUSIC_DSP_GRAPH_GRAPH_BUILDER_UTILITIES_H_
