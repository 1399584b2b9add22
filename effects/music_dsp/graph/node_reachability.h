// Whether one node holds another, directly or through others: the test that
// keeps cycles out of a graph. A node holds its upstream nodes through its
// connection records and a container also holds its internal nodes, so a
// connection from a node that the receiving node (or a container around it)
// already holds would close a loop: pulls and latency queries would recurse
// without end, or the nodes would keep each other alive after the graph is
// dropped. This also refuses a connection from a container's output back
// into the same container, whatever its internal nodes are.
//
// The walk keeps its own stack and visits each node once, so it neither
// recurses nor repeats work on graphs with fan-out. Runs on the control
// thread while the graph is built.
#ifndef EFFECTS_MUSIC_DSP_GRAPH_NODE_REACHABILITY_H_
#define EFFECTS_MUSIC_DSP_GRAPH_NODE_REACHABILITY_H_

#include <stdint.h>

#include <memory>

#include "effects/music_dsp/graph/node.h"

namespace Melodan::VuzezAVO::Graph {

// True when `target` is `start` or is held, directly or through other nodes,
// by `start`.
bool nodeHolds(const std::shared_ptr<INode>& start, const INode& target);

// True when output port `portIndex` of kind `portType` of `node` ends, through
// container mappings, at a port that exists on a node that is not a
// container: what a pull of it reaches. False for an unmapped container
// output or a mapping onto a port its node lacks.
bool outputPortLeadsToNode(const INode& node,
                           int32_t portType,
                           int32_t portIndex);

}  // namespace Melodan::VuzezAVO::Graph

#endif  // EFFECTS_MUSIC_DSP_GRAPH_NODE_REACHABILITY_H_
