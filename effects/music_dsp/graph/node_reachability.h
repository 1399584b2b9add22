// Whether pulling one output port of a node would, directly or through other
// nodes, pull a given node: the test that keeps cycles out of a graph (a
// cycle would make pulls and latency queries recurse without end).
//
// A container's output is followed into the internal node mapped to it;
// any other node depends on every one of its upstream connections. The walk
// keeps its own stack and visits each node once, so it neither recurses nor
// repeats work on graphs with fan-out. Runs on the control thread while the
// graph is built.
#ifndef EFFECTS_MUSIC_DSP_GRAPH_NODE_REACHABILITY_H_
#define EFFECTS_MUSIC_DSP_GRAPH_NODE_REACHABILITY_H_

#include <stdint.h>

#include <memory>

#include "effects/music_dsp/graph/node.h"

namespace Melodan::VuzezAVO::Graph {

// True when `target` is `start` or is pulled, directly or through other
// nodes, when output port `portIndex` of kind `portType` of `start` is
// pulled. Ports that do not exist lead nowhere.
bool pullReachesNode(const INode& target,
                     const std::shared_ptr<INode>& start,
                     int32_t portType,
                     int32_t portIndex);

// True when output port `portIndex` of kind `portType` of `node` ends, through
// container mappings, at a port that exists on a node that is not a
// container: what a pull of it reaches. False for an unmapped container
// output or a mapping onto a port its node lacks.
bool outputPortLeadsToNode(const INode& node,
                           int32_t portType,
                           int32_t portIndex);

}  // namespace Melodan::VuzezAVO::Graph

#endif  // EFFECTS_MUSIC_DSP_GRAPH_NODE_REACHABILITY_H_
