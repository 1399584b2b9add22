#include "media_engine/tracks/nbr_topology_graph.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "media_engine/framework/nbr_node.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/framework/nbr_pipeline_common.h"
#include "media_engine/tracks/nbr_tracks.h"
#include "tests/media_engine/log_capture.h"
#include "tests/media_engine/tracks/track_test_doubles.h"

namespace nbr {
namespace {

// A plain pipeline holding named nodes.
class TopologyPipeline : public NBRPipeline {
 public:
  TopologyPipeline(const std::string& name, int32_t type)
      : NBRPipeline(nullptr, nullptr, name, nullptr, nullptr) {
    NBRPipelineDescription description;
    description.pipeline_type = type;
    set_description(description);
  }
  NBRNode* Add(const std::string& name) {
    auto node = std::make_unique<NBRNode>();
    node->set_name(name);
    NBRNode* raw = node.get();
    add_node(std::move(node));
    return raw;
  }
};

// Connects a new output port of `from` to a new input port of `to`.
void Connect(NBRNode* from, NBRNode* to) {
  NBROutputPort* out = from->create_output_port({});
  NBRInputPort* in = to->create_input_port({});
  NBRPort::link(out, in);
}

struct TopologyRig {
  explicit TopologyRig(int32_t kind) : config(create_track_config(kind, 7)) {}
  std::shared_ptr<NBRTrackConfig> config;
  std::unique_ptr<NBRTrack> track;
};

TEST(NBRTopologyGraphTest, AudioReceiveTrackLine) {
  auto net =
      std::make_shared<TopologyPipeline>("net", kPipelineTypeNetTransport);
  auto receive =
      std::make_shared<TopologyPipeline>("arp", kPipelineTypeAudioReceive);
  NBRNode* a = net->Add("A");
  NBRNode* b = net->Add("B");
  NBRNode* c = receive->Add("C");
  Connect(a, b);
  Connect(b, c);
  // A port that leads outside the track's pipelines adds no link.
  TopologyPipeline elsewhere("other", kPipelineTypeAudioReceive);
  Connect(c, elsewhere.Add("X"));

  auto config = create_track_config(1, 7);
  auto* kind = static_cast<NBRAudioReceiveTrackConfig*>(config.get());
  kind->net_pipeline = net;
  kind->audio_receive_pipeline = receive;
  auto track = create_audio_receive_track(config, nullptr);
  EXPECT_EQ(NBRTopologyGraph::PrintTrack(track.get()),
            "trk:ART7;nodes:[A,s:0;B,s:0;C,s:0];links:[01,r:0;12,r:0]");
  kind->net_pipeline.reset();
  kind->audio_receive_pipeline.reset();
}

TEST(NBRTopologyGraphTest, SharedNodeAppearsOnce) {
  auto input =
      std::make_shared<TopologyPipeline>("in", kPipelineTypeVideoInput);
  auto encode =
      std::make_shared<TopologyPipeline>("enc", kPipelineTypeVideoEncode);
  auto net =
      std::make_shared<TopologyPipeline>("net", kPipelineTypeNetTransport);
  NBRNode* source = input->Add("Src");
  NBRNode* encoder = encode->Add("Enc");
  Connect(source, encoder);
  auto config = create_track_config(2, 3);
  auto* kind = static_cast<NBRVideoSendTrackConfig*>(config.get());
  kind->video_input_pipeline = input;
  kind->video_encode_pipeline = encode;
  // The network pipeline is missing: skipped.
  auto track = create_video_send_track(config, nullptr);
  NBRTopologyGraph graph;
  NBRTopologyGraph::CollectNodes(&graph, track.get());
  EXPECT_EQ(graph.nodes().size(), 2u);
  EXPECT_EQ(graph.links().size(), 1u);
  EXPECT_EQ(NBRTopologyGraph::PrintTrack(track.get()),
            "trk:VST3;nodes:[Src,s:0;Enc,s:0];links:[01,r:0]");
}

TEST(NBRTopologyGraphTest, LinkIdsUseFourSymbolsFromNode64) {
  struct Case {
    uint16_t key;
    const char* id;
  } cases[] = {{(70 << 8) | 3, "1603"},  {(3 << 8) | 4, "34"},
               {(63 << 8) | 62, "._"},   {(64 << 8) | 0, "1000"},
               {(0 << 8) | 255, "003."}, {(10 << 8) | 36, "Aa"}};
  for (const Case& c : cases)
    EXPECT_EQ(NBRTopologyGraph::LinkId(c.key), c.id) << c.key;
}

TEST(NBRTopologyGraphTest, NodeSeventyLinksToNodeThree) {
  auto net =
      std::make_shared<TopologyPipeline>("net", kPipelineTypeNetTransport);
  auto decode =
      std::make_shared<TopologyPipeline>("dec", kPipelineTypeVideoDecode);
  auto output =
      std::make_shared<TopologyPipeline>("out", kPipelineTypeVideoOutput);
  std::vector<NBRNode*> nodes;
  for (int i = 0; i < 71; ++i)
    nodes.push_back(net->Add("n" + std::to_string(i)));
  Connect(nodes[70], nodes[3]);
  Connect(nodes[3], nodes[4]);
  auto config = create_track_config(3, 1);
  auto* kind = static_cast<NBRVideoReceiveTrackConfig*>(config.get());
  kind->net_pipeline = net;
  kind->video_decode_pipeline = decode;
  kind->video_output_pipeline = output;
  auto track = create_video_receive_track(config, nullptr);
  const std::string text = NBRTopologyGraph::PrintTrack(track.get());
  EXPECT_NE(text.find(";links:[34,r:0;1603,r:0]"), std::string::npos) << text;
  EXPECT_EQ(text.rfind("trk:VRT1;nodes:[n0,s:0;n1,s:0;", 0), 0u);
  kind->net_pipeline.reset();
  kind->video_decode_pipeline.reset();
  kind->video_output_pipeline.reset();
}

// A track of a kind the graph does not know.
class UnknownKindTrack : public NBRAudioSendTrackInterface {
 public:
  UnknownKindTrack() : NBRAudioSendTrackInterface() {}
  int32_t type() const override { return 5; }
  void release_pipelines() override {}
  std::shared_ptr<NBRPipeline> get_pipeline(int32_t) override {
    return nullptr;
  }
  bool link_pipelines() override { return false; }
  int32_t set_state(int32_t) override { return 1; }
  int32_t get_parameters(AudioSendTrackParams&) override { return 1; }
  int32_t set_parameters(AudioSendTrackParams&) override { return 1; }
  int32_t update_rtp_parameters(vexo::RtpParameters) override { return 1; }
  uint32_t ssrc() override { return 0; }
  int32_t set_mute(bool) override { return 1; }
  void set_event_observer(NBRTrackEventObserver*) override {}
};

TEST(NBRTopologyGraphTest, UnknownKindGivesEmptyLists) {
  UnknownKindTrack track;
  test::LogCapture log;
  EXPECT_EQ(NBRTopologyGraph::PrintTrack(&track),
            "trk:audio_send_track;nodes:[];links:[]");
  EXPECT_TRUE(log.Contains("not support video track in only audio mode"));
}

}  // namespace
}  // namespace nbr
