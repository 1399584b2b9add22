/*
 * NBRTopologyGraph: the one-line text of a track's pipelines for the
 * engine's periodic "Topology:" log: the nodes with their names and states
 * and the links between them with their current rates, e.g.
 *   trk:ART7;nodes:[NTra,s:2;NRCC7,s:2;ADec,s:2];links:[01,r:50;12,r:50]
 *
 * A graph is built fresh for one track on the topology task's thread; node
 * and port descriptions take their own locks. Only the key-letter table is
 * shared, built once.
 */
#ifndef MEDIA_ENGINE_TRACKS_NBR_TOPOLOGY_GRAPH_H_
#define MEDIA_ENGINE_TRACKS_NBR_TOPOLOGY_GRAPH_H_

#include <stdint.h>

#include <map>
#include <string>
#include <unordered_map>

namespace nbr {

class NBRNode;
class NBROutputPort;
class NBRTrack;

class NBRTopologyGraph {
 public:
  NBRTopologyGraph();

  // The text of the track: "trk:<name>;nodes:[...];links:[...]".
  static std::string PrintTrack(NBRTrack* track);
  // Fills the node table from the track's pipelines, then the link table.
  static void CollectNodes(NBRTopologyGraph* graph, NBRTrack* track);
  // Fills the link table from the node table.
  static void CollectLinks(NBRTopologyGraph* graph);

  // Two symbols when both numbers are below 64, else four.
  static std::string LinkId(uint16_t key);

  const std::unordered_map<NBRNode*, uint32_t>& nodes() const { return nodes_; }
  const std::map<uint16_t, NBROutputPort*>& links() const { return links_; }

 private:
  std::unordered_map<NBRNode*, uint32_t> nodes_;
  std::map<uint16_t, NBROutputPort*> links_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_TRACKS_NBR_TOPOLOGY_GRAPH_H_
