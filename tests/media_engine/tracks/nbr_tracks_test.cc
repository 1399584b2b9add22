#include "media_engine/tracks/nbr_tracks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_network_context.h"
#include "media_engine/framework/nbr_pipeline_common.h"
#include "media_engine/tracks/nbr_audio_receive_track.h"
#include "media_engine/tracks/nbr_audio_send_track.h"
#include "media_engine/tracks/nbr_video_receive_track.h"
#include "media_engine/tracks/nbr_video_send_track.h"
#include "tests/media_engine/log_capture.h"
#include "tests/media_engine/tracks/track_test_doubles.h"

namespace nbr {
namespace {

using track_test::Journal;
using track_test::RecordingNetPipeline;
using track_test::RecordingPipeline;
using Entries = std::vector<std::string>;

constexpr uint32_t kTracksTestId = 7;

// One track of a kind over recording pipelines named "a" and "b" (the
// kind's own pipelines in linking order) and the network pipeline "net".
struct TrackRig {
  explicit TrackRig(int32_t kind, bool with_engine = true)
      : engine(with_engine ? track_test::MakeTestEngine() : nullptr),
        net(std::make_shared<RecordingNetPipeline>(&journal)),
        config(create_track_config(kind, kTracksTestId)) {
    switch (kind) {
      case kNBRAudioSendTrack: {
        a = Own("a", kPipelineTypeAudioSend);
        auto* c = static_cast<NBRAudioSendTrackConfig*>(config.get());
        c->audio_send_pipeline = a;
        c->net_pipeline = net;
        track = create_audio_send_track(config, engine.get());
        break;
      }
      case kNBRAudioReceiveTrack: {
        a = Own("a", kPipelineTypeAudioReceive);
        auto* c = static_cast<NBRAudioReceiveTrackConfig*>(config.get());
        c->audio_receive_pipeline = a;
        c->net_pipeline = net;
        track = create_audio_receive_track(config, engine.get());
        break;
      }
      case kNBRVideoSendTrack: {
        a = Own("a", kPipelineTypeVideoInput);
        b = Own("b", kPipelineTypeVideoEncode);
        auto* c = static_cast<NBRVideoSendTrackConfig*>(config.get());
        c->video_input_pipeline = a;
        c->video_encode_pipeline = b;
        c->net_pipeline = net;
        track = create_video_send_track(config, engine.get());
        break;
      }
      case kNBRVideoReceiveTrack: {
        a = Own("a", kPipelineTypeVideoDecode);
        b = Own("b", kPipelineTypeVideoOutput);
        auto* c = static_cast<NBRVideoReceiveTrackConfig*>(config.get());
        c->video_decode_pipeline = a;
        c->video_output_pipeline = b;
        c->net_pipeline = net;
        track = create_video_receive_track(config, engine.get());
        break;
      }
    }
  }

  std::shared_ptr<RecordingPipeline> Own(const char* name, int32_t type) {
    return std::make_shared<RecordingPipeline>(&journal, name, type,
                                               kTracksTestId);
  }

  Journal journal;
  std::unique_ptr<NBRMediaEngine> engine;
  std::shared_ptr<RecordingNetPipeline> net;
  std::shared_ptr<RecordingPipeline> a;
  std::shared_ptr<RecordingPipeline> b;
  std::shared_ptr<NBRTrackConfig> config;
  std::unique_ptr<NBRTrack> track;
};

TEST(NBRTracksTest, CreationGivesKindNameAndFreshRecord) {
  struct Case {
    int32_t kind;
    const char* name;
  } cases[] = {{0, "AST7"}, {1, "ART7"}, {2, "VST7"}, {3, "VRT7"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TrackRig rig(c.kind);
    EXPECT_EQ(rig.track->type(), c.kind);
    EXPECT_EQ(rig.track->id(), kTracksTestId);
    EXPECT_EQ(rig.track->name(), c.name);
    EXPECT_EQ(rig.track->get_config(), rig.config.get());
    EXPECT_EQ(rig.track->media_engine(), rig.engine.get());
    EXPECT_FALSE(rig.track->is_linked());
    EXPECT_TRUE(rig.config->params_flag);
    EXPECT_EQ(rig.track->update_local_sdp(nullptr), 3);
    if (c.kind == 1) {
      auto* config = static_cast<NBRAudioReceiveTrackConfig*>(rig.config.get());
      EXPECT_EQ(config->event_relay, config->embedded_relay.get());
    }
    if (c.kind == 3) {
      auto* config = static_cast<NBRVideoReceiveTrackConfig*>(rig.config.get());
      EXPECT_EQ(config->event_relay, config->embedded_relay.get());
    }
  }
  EXPECT_EQ(NBRTrackName(0, 4294967295u), "AST4294967295");
}

TEST(NBRTracksDeathTest, UnknownKindIsFatal) {
  EXPECT_DEATH(create_track_config(4, 1), "FATAL\\(\\)");
}

TEST(NBRTracksTest, ParamsFlagFollowsTheRecord) {
  TrackRig rig(0);
  rig.config->params_flag = false;
  EXPECT_FALSE(rig.track->config_flag());
}

TEST(NBRTracksTest, SetStateOrderPerKind) {
  struct Case {
    int32_t kind;
    int32_t state;
    int32_t first_result;
    int32_t expected;
    Entries entries;
  } cases[] = {
      // Send kinds: playing refreshes and opens the network entry first.
      {0, 2, 0, 0, {"net.refresh", "net.entry:7:2", "a.state:2"}},
      {0, 1, 0, 0, {"a.state:1", "net.entry:7:1"}},
      {0, 0, 0, 0, {"a.state:0", "net.entry:7:0"}},
      {2, 2, 0, 0, {"net.refresh", "net.entry:7:2", "a.state:2", "b.state:2"}},
      {2, 3, 0, 0, {"a.state:3", "b.state:3", "net.entry:7:3"}},
      // Receive kinds: the network entry plays only after the pipelines.
      {1, 2, 0, 0, {"a.state:2", "net.entry:7:2"}},
      {1, 3, 0, 0, {"net.entry:7:3", "a.state:3"}},
      {3, 2, 0, 0, {"a.state:2", "b.state:2", "net.entry:7:2"}},
      {3, 1, 0, 0, {"net.entry:7:1", "a.state:1", "b.state:1"}},
      // An asynchronous or failed first pipeline leaves the second alone.
      {3, 1, 2, 2, {"net.entry:7:1", "a.state:1"}},
      {2, 2, 1, 1, {"net.refresh", "net.entry:7:2", "a.state:2"}},
      // Audio kinds answer with their one pipeline's result.
      {1, 1, 2, 2, {"net.entry:7:1", "a.state:1"}},
      // An unknown state is logged as such and passed on.
      {3, 9, 0, 0, {"net.entry:7:9", "a.state:9", "b.state:9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "kind " << c.kind << " state " << c.state);
    TrackRig rig(c.kind);
    rig.a->state_result = c.first_result;
    test::LogCapture log;
    EXPECT_EQ(rig.track->set_state(c.state), c.expected);
    EXPECT_EQ(rig.journal.Take(), c.entries);
    if (c.state == 9) {
      EXPECT_TRUE(log.Contains("set_state id:7 state:unknown state"));
    }
  }
}

TEST(NBRTracksTest, SetStateWithoutNetworkPipelineFails) {
  TrackRig rig(1);
  static_cast<NBRAudioReceiveTrackConfig*>(rig.config.get())
      ->net_pipeline.reset();
  test::LogCapture log;
  EXPECT_EQ(rig.track->set_state(1), 1);
  EXPECT_TRUE(
      log.Contains("NBRAudioReceiveTrack::set_state, id:7 state:kReady"));
  EXPECT_TRUE(log.Contains("config or net_pipeline is nullptr"));
  EXPECT_EQ(rig.journal.Take(), Entries{});
}

TEST(NBRTracksTest, LinkChainsPerKind) {
  struct Case {
    int32_t kind;
    Entries entries;
  } cases[] = {{0, {"a.link:net"}},
               {1, {"net.link:a"}},
               {2, {"a.link:b", "b.link:net"}},
               {3, {"net.link:a", "a.link:b"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TrackRig rig(c.kind);
    EXPECT_TRUE(rig.track->link_pipelines());
    EXPECT_TRUE(rig.track->is_linked());
    EXPECT_EQ(rig.journal.Take(), c.entries);
    // A second link only warns.
    test::LogCapture log;
    EXPECT_TRUE(rig.track->link_pipelines());
    EXPECT_EQ(rig.journal.Take(), Entries{});
    EXPECT_TRUE(log.Contains(std::string("track with name ") +
                             rig.track->name() + " has already linked!"));
  }
}

TEST(NBRTracksTest, FailedSecondLinkUndoesTheFirst) {
  TrackRig rig(3);
  rig.a->link_result = false;
  test::LogCapture log;
  EXPECT_FALSE(rig.track->link_pipelines());
  EXPECT_FALSE(rig.track->is_linked());
  EXPECT_EQ(rig.journal.Take(),
            (Entries{"net.link:a", "a.link:b", "net.unlink:a"}));
  EXPECT_TRUE(log.Contains("link a and b failed"));
}

TEST(NBRTracksTest, FailedFirstLinkStaysUnlinked) {
  TrackRig rig(0);
  rig.a->link_result = false;
  test::LogCapture log;
  EXPECT_FALSE(rig.track->link_pipelines());
  EXPECT_FALSE(rig.track->is_linked());
  EXPECT_TRUE(log.Contains("link a and net failed"));
}

TEST(NBRTracksTest, ReleaseStopsUnlinksAndClearsOnce) {
  TrackRig rig(2);
  ASSERT_TRUE(rig.track->link_pipelines());
  rig.journal.Take();
  rig.track->release_pipelines();
  EXPECT_EQ(rig.journal.Take(),
            (Entries{"a.state:0", "b.state:0", "net.entry:7:0", "a.unlink:b",
                     "b.unlink:net"}));
  EXPECT_FALSE(rig.track->is_linked());
  for (int32_t type : {6, 7, 10})
    EXPECT_EQ(rig.track->get_pipeline(type), nullptr);
  rig.track->release_pipelines();
  EXPECT_EQ(rig.journal.Take(), Entries{});
}

TEST(NBRTracksTest, ReleaseOfUnlinkedTrackStillStops) {
  TrackRig rig(1);
  rig.track->release_pipelines();
  EXPECT_EQ(rig.journal.Take(), (Entries{"net.entry:7:0", "a.state:0"}));
  EXPECT_EQ(rig.track->get_pipeline(5), nullptr);
}

TEST(NBRTracksTest, DestructionReleases) {
  TrackRig rig(3);
  ASSERT_TRUE(rig.track->link_pipelines());
  rig.journal.Take();
  rig.track.reset();
  EXPECT_EQ(rig.journal.Take(),
            (Entries{"net.entry:7:0", "a.state:0", "b.state:0", "net.unlink:a",
                     "a.unlink:b"}));
}

TEST(NBRTracksTest, GetPipelineAnswersTheKindsTypes) {
  struct Case {
    int32_t kind;
    int32_t type;
    const char* name;  // null: empty answer
  } cases[] = {{0, 4, "a"}, {0, 10, "net"}, {0, 5, nullptr},
               {1, 5, "a"}, {1, 10, "net"}, {1, 4, nullptr},
               {2, 6, "a"}, {2, 7, "b"},    {2, 8, nullptr},
               {3, 8, "a"}, {3, 9, "b"},    {3, 5, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << "/" << c.type);
    TrackRig rig(c.kind);
    std::shared_ptr<NBRPipeline> pipeline = rig.track->get_pipeline(c.type);
    if (c.name) {
      ASSERT_TRUE(pipeline) << c.name;
      EXPECT_EQ(pipeline->name(), c.name);
    } else {
      EXPECT_EQ(pipeline, nullptr);
    }
  }
}

NBRTrackMediaDescription AudioDescription(int payload_type) {
  NBRTrackMediaDescription desc;
  desc.name = "audio";
  desc.media_type = 0;
  desc.header_extensions.emplace_back("urn:a", 1);
  desc.header_extensions.emplace_back("urn:b", 2);
  desc.audio_codecs.emplace_back(payload_type, "opus", 48000, 2);
  return desc;
}

TEST(NBRTracksTest, RemoteDescriptionPausesAppliesAndPlays) {
  TrackRig rig(1);
  rig.engine->global_context()->add_audio_recv_pipeline(kTracksTestId);
  rig.engine->global_context()->add_network_pipeline(kTracksTestId, false, 1);
  NBRTrackMediaDescription desc = AudioDescription(111);
  EXPECT_EQ(rig.track->update_remote_sdp(&desc), 0);
  EXPECT_EQ(rig.journal.Take(), (Entries{"net.entry:7:3", "a.state:3",
                                         "a.state:2", "net.entry:7:2"}));
  NBRNetworkContext* network =
      rig.engine->global_context()->find_network_context(kTracksTestId);
  ASSERT_TRUE(network);
  EXPECT_EQ(network->header_extensions.size(), 2u);
  EXPECT_EQ(network->payload_type_list, std::vector<int32_t>{111});

  // The same description with its lists reordered changes nothing.
  NBRTrackMediaDescription same = desc;
  std::swap(same.header_extensions[0], same.header_extensions[1]);
  EXPECT_EQ(rig.track->update_remote_sdp(&same), 0);
  EXPECT_EQ(rig.journal.Take(), Entries{});
  EXPECT_EQ(rig.track->update_remote_sdp(nullptr), 0);

  NBRTrackMediaDescription other = AudioDescription(100);
  EXPECT_EQ(rig.track->update_remote_sdp(&other), 0);
  EXPECT_EQ(network->payload_type_list, std::vector<int32_t>{100});
}

TEST(NBRTracksTest, RemoteDescriptionAdaptorFailureStillPlays) {
  // No network context for the id: the adaptor fails, the track plays.
  TrackRig rig(0);
  NBRTrackMediaDescription desc = AudioDescription(111);
  EXPECT_EQ(rig.track->update_remote_sdp(&desc), 1);
  EXPECT_EQ(rig.journal.Take(),
            (Entries{"a.state:3", "net.entry:7:3", "net.refresh",
                     "net.entry:7:2", "a.state:2"}));
}

TEST(NBRTracksTest, KindOperationsWithoutEngineWarn) {
  test::LogCapture log;
  TrackRig send(0, false);
  auto* audio_send = static_cast<NBRAudioSendTrack*>(send.track.get());
  EXPECT_EQ(audio_send->set_mute(true), 1);
  EXPECT_EQ(audio_send->ssrc(), 0u);
  NBRTrackMediaDescription desc;
  EXPECT_EQ(audio_send->update_remote_sdp(&desc), 1);
  TrackRig receive(1, false);
  auto* audio_receive = static_cast<NBRAudioReceiveTrack*>(receive.track.get());
  EXPECT_TRUE(audio_receive->set_output_volume(0.5));
  EXPECT_TRUE(audio_receive->set_output_direction({}));
  EXPECT_EQ(audio_receive->rescale_stream_volume(50, 0), 1);
  TrackRig video(3, false);
  auto* video_receive = static_cast<NBRVideoReceiveTrack*>(video.track.get());
  EXPECT_FALSE(video_receive->has_video_render());
  EXPECT_EQ(video_receive->set_mute(false), 1);
  VideoReceiveTrackParams params;
  EXPECT_EQ(video_receive->set_parameters(params), 3);
  EXPECT_TRUE(log.Contains("media engine is empty, track id:7"));
}

}  // namespace
}  // namespace nbr
