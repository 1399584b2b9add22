// Assembles a GraphContainerNode: nodes under unique ids, connections made
// at once as they are declared (so the receiving node's tests fail the
// declaration itself), and the container's port mappings; `build` makes the
// container with its nodes in ascending order of id.
//
// Every failure is an exception raised before the builder or any node
// changes. One builder serves one container on one thread; `build` leaves
// the builder unchanged, so a second build makes a second container over
// the same nodes. All operations but build and getNode return the builder.
#ifndef EFFECTS_MUSIC_DSP_GRAPH_GRAPH_BUILDER_H_
#define EFFECTS_MUSIC_DSP_GRAPH_GRAPH_BUILDER_H_

#include <stdint.h>

#include <map>
#include <memory>
#include <string>

#include "effects/music_dsp/graph/graph_builder_utilities.h"
#include "effects/music_dsp/graph/graph_container_node.h"
#include "effects/music_dsp/graph/node.h"
#include "effects/music_dsp/processors/processor.h"

namespace Melodan::VuzezAVO::Graph {

// An inserted node's port: {id, port index}.
struct NodeEndpoint {
  std::string id;
  int32_t portIndex = 0;
};

class GraphBuilder {
 public:
  // std::invalid_argument "GraphBuilder::insertNode: Node id `<id>` already
  // exists. Node ids must be unique." (the node's id is left alone), and for
  // a null node; otherwise sets the node's id and stores it.
  GraphBuilder& insertNode(const std::string& id, std::shared_ptr<INode> node);
  // A new ProcessorNode over the processor, inserted under `id`; the same
  // refusal ("...must be unique", no final full stop) before the node is
  // made.
  GraphBuilder& emplaceNode(const std::string& id,
                            std::shared_ptr<Processors::IProcessor> processor);
  // Connects output `upstream` to input `downstream` (note the order) for
  // port type 0 audio, 1 MIDI, 2 parameter change; other types do nothing.
  // std::out_of_range "GraphBuilder::withConnection: upstream node id `<U>`
  // does not exist." (tested first; "downstream" likewise); the receiving
  // node's refusals pass through.
  GraphBuilder& withConnection(int32_t portType,
                               const NodeEndpoint& downstream,
                               const NodeEndpoint& upstream);
  // Records container port `portIndex` of a direction (0 input: appended,
  // one input may feed several internal inputs; 1 output: replaces) as the
  // internal endpoint; other directions record nothing. An absent node
  // raises findNodeOrThrow's error; a port index outside 0 to
  // kMaxContainerPortIndex, or a negative internal port index,
  // std::out_of_range.
  GraphBuilder& withPort(int32_t direction,
                         int32_t portType,
                         int32_t portIndex,
                         const NodeEndpoint& internal);
  // The inserted node; findNodeOrThrow's error when absent.
  std::shared_ptr<INode> getNode(const std::string& id) const;
  // Tests the input audio mappings' channel counts, then makes the
  // container from the nodes (ascending id) and the six dense tables.
  std::shared_ptr<GraphContainerNode> build() const;

 private:
  std::map<int32_t, InputPortMapping> inputPortMappings_;
  std::map<int32_t, OutputPortMapping> outputPortMappings_;
  NodeMap nodes_;
};

}  // namespace Melodan::VuzezAVO::Graph

#endif  // EFFECTS_MUSIC_DSP_GRAPH_GRAPH_BUILDER_H_
