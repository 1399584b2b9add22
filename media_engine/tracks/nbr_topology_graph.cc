#include "media_engine/tracks/nbr_topology_graph.h"

#include <memory>
#include <vector>

#include "base/rtc/logging.h"
#include "media_engine/framework/nbr_node.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/framework/nbr_pipeline_common.h"
#include "media_engine/tracks/nbr_tracks.h"

namespace nbr {
namespace nbr_topology_graph {

const char kLinkAlphabet[] =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_.";

const std::map<std::string, char>& KeyLetters() {
  static const std::map<std::string, char>* const letters =
      new std::map<std::string, char>{
          {"state", 's'}, {"name", 'n'}, {"rate", 'r'}};
  return *letters;
}

// The track's pipelines in linking order; false for an unknown kind.
bool TrackPipelines(NBRTrack* track, std::vector<NBRPipeline*>* out) {
  static const int32_t kOrders[4][3] = {
      {kPipelineTypeAudioSend, kPipelineTypeNetTransport, 0},
      {kPipelineTypeNetTransport, kPipelineTypeAudioReceive, 0},
      {kPipelineTypeVideoInput, kPipelineTypeVideoEncode,
       kPipelineTypeNetTransport},
      {kPipelineTypeNetTransport, kPipelineTypeVideoDecode,
       kPipelineTypeVideoOutput}};
  const int32_t kind = track->type();
  if (kind < 0 || kind > 3)
    return false;
  for (int32_t type : kOrders[kind]) {
    if (type == 0)
      continue;
    std::shared_ptr<NBRPipeline> pipeline = track->get_pipeline(type);
    // The pipelines stay alive in the track's configuration.
    if (pipeline)
      out->push_back(pipeline.get());
  }
  return true;
}

void AppendEntries(const NBRJsonMap& map, std::string* text) {
  const auto& letters = KeyLetters();
  for (const auto& entry : map) {
    auto letter = letters.find(entry.first);
    if (letter == letters.end() || letter->second == 'n')
      continue;
    text->push_back(',');
    text->push_back(letter->second);
    text->push_back(':');
    text->append(entry.second);
  }
}

}  // namespace nbr_topology_graph

NBRTopologyGraph::NBRTopologyGraph() {
  nodes_.max_load_factor(1.0f);
}

std::string NBRTopologyGraph::LinkId(uint16_t key) {
  const uint32_t source = key >> 8;
  const uint32_t destination = key & 0xff;
  const char* alphabet = nbr_topology_graph::kLinkAlphabet;
  std::string id;
  if (source < 64 && destination < 64) {
    id.push_back(alphabet[source]);
    id.push_back(alphabet[destination]);
  } else {
    id.push_back(alphabet[source / 64]);
    id.push_back(alphabet[source % 64]);
    id.push_back(alphabet[destination / 64]);
    id.push_back(alphabet[destination % 64]);
  }
  return id;
}

void NBRTopologyGraph::CollectNodes(NBRTopologyGraph* graph, NBRTrack* track) {
  std::vector<NBRPipeline*> pipelines;
  if (!nbr_topology_graph::TrackPipelines(track, &pipelines)) {
    RTC_LOG_M(LM_ENGINE, LS_ERROR)
        << "not support video track in only audio mode";
    return;
  }
  graph->nodes_.clear();
  for (NBRPipeline* pipeline : pipelines) {
    for (size_t i = 0; i < pipeline->child_count(); ++i) {
      NBRNode* node = pipeline->child(i);
      if (node && graph->nodes_.count(node) == 0) {
        const uint32_t number = static_cast<uint32_t>(graph->nodes_.size());
        graph->nodes_.emplace(node, number);
      }
    }
  }
  CollectLinks(graph);
}

void NBRTopologyGraph::CollectLinks(NBRTopologyGraph* graph) {
  for (const auto& entry : graph->nodes_) {
    for (auto& port : entry.first->output_ports()) {
      NBRPort* peer = port->peer();
      if (!peer)
        continue;
      auto other = graph->nodes_.find(peer->owner());
      if (other == graph->nodes_.end())
        continue;
      const uint16_t key = static_cast<uint16_t>(((entry.second & 0xff) << 8) |
                                                 (other->second & 0xff));
      graph->links_.emplace(key, port.get());
    }
  }
}

std::string NBRTopologyGraph::PrintTrack(NBRTrack* track) {
  NBRTopologyGraph graph;
  CollectNodes(&graph, track);
  std::string text;
  text.reserve(256);
  text.append("trk:");
  text.append(track->name());

  std::vector<NBRNode*> ordered(graph.nodes_.size(), nullptr);
  for (const auto& entry : graph.nodes_)
    ordered[entry.second] = entry.first;
  text.append(";nodes:[");
  for (size_t i = 0; i < ordered.size(); ++i) {
    if (i > 0)
      text.push_back(';');
    NBRJsonMap description;
    ordered[i]->to_json(description);
    auto name = description.find("name");
    if (name != description.end())
      text.append(name->second);
    nbr_topology_graph::AppendEntries(description, &text);
  }
  text.append("]");

  text.append(";links:[");
  bool first = true;
  for (const auto& link : graph.links_) {
    if (!first)
      text.push_back(';');
    first = false;
    text.append(LinkId(link.first));
    NBRJsonMap description;
    link.second->report_rate(description);
    nbr_topology_graph::AppendEntries(description, &text);
  }
  text.append("]");
  return text;
}

}  // namespace nbr
