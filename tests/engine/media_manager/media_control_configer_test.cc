#include "engine/media_manager/media_control_configer.h"

#include <json/json.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/engine/engine_log.h"
#include "base/engine/source_location.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "engine/engine_service_components.h"
#include "gtest/gtest.h"
#include "rtc/util/logsdk/engine_services.h"
#include "rtc/util/logsdk/log_report.h"
#include "tests/support/telemetry_calls.h"

namespace vexo {
namespace media_control_configer_test {

const SourceLocation kConfigerTestHere("media_control_configer_test", 1);

VideoEncodeProfile P(int32_t w, int32_t h, int32_t fps, int32_t kbps) {
  VideoEncodeProfile p;
  p.width = w;
  p.height = h;
  p.fps = fps;
  p.max_send_kbps = kbps;
  p.encode_preference = 1;
  return p;
}

// An engine with its log report, server configuration, video configuration
// dispatcher and the configer in slot 11, as the component manager makes
// them.
class ConfigerEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = std::make_shared<EngineContextRef>();
    engine_->InitRuntime();
    InstallTelemetryRecorder();
    CreateLogReportComponent(*engine_);
    CreateEngineVpaasConfigComponent(*engine_);
    CreateVideoVpaasDispatcherComponent(*engine_);
    CreateMediaControlConfigerComponent(*engine_);
    configer_ = GetMediaControlConfigerComponent(*engine_);
    ASSERT_NE(configer_, nullptr);
  }
  void TearDown() override {
    configer_.reset();
    DestroyMediaControlConfigerComponent(*engine_);
    engine_->ShutdownRuntime();
    EngineContextRegistry::Destroy(engine_->engine_id());
  }

  // Applies a server configuration text and waits for its delivery.
  void ApplyServerConfig(const std::string& text) {
    GetEngineVpaasConfig(*engine_)->SetConfigText(text);
    auto queue = engine_->GetWorkerQueue().lock();
    ASSERT_TRUE(queue && queue->PostTaskAndWait(kConfigerTestHere, [] {}));
  }

  std::vector<TelemetryCall> Reports(const std::string& api_name) {
    std::vector<TelemetryCall> found;
    if (auto report = GetLogReportComponent(*engine_)) {
      for (const TelemetryCall& event : RecordedCalls(*engine_)) {
        if (event.operation == "WriteRtcInvokeStatus" &&
            ArgText(event, 2) == api_name)
          found.push_back(event);
      }
    }
    return found;
  }

  std::shared_ptr<EngineContextRef> engine_;
  std::shared_ptr<MediaControlConfiger> configer_;
};

TEST(MediaControlConfigerTest, FreshConfigerReadsTheDefaults) {
  MediaControlConfiger configer;
  EXPECT_TRUE(configer.IsFeatureEnabled());
  VideoEncodeProfile screen = configer.GetScreenVideoProfile();
  VideoEncodeProfile expected = P(1920, 1080, 15, -1);
  expected.scale_mode = 3;
  expected.encode_preference = 2;
  EXPECT_EQ(screen, expected);
  EXPECT_FALSE(configer.IsVideoCaptureStarted());
  EXPECT_FALSE(configer.GetFlag7());
  EXPECT_FALSE(configer.GetFlag19());
  EXPECT_FALSE(configer.GetFlag20());
  EXPECT_FALSE(configer.IsScreenCaptureActive());
  EXPECT_FALSE(configer.IsVolumeReportEnabled());
  EXPECT_FALSE(configer.IsAudioPropertiesReportEnabled());
  EXPECT_TRUE(configer.GetFlagMap6().empty());
  EXPECT_EQ(configer.GetEchoTestPair44(), std::make_pair(0, 0));
  EXPECT_EQ(configer.GetInt45(), 0);
  EXPECT_TRUE(configer.GetScreenSubVideoProfile().empty());
  // Server values start at their defaults.
  AutoSimulcastConfig autosim = configer.auto_simulcast_config();
  EXPECT_FALSE(autosim.enable);
  EXPECT_DOUBLE_EQ(autosim.brRatio, 0.33);
  EXPECT_DOUBLE_EQ(autosim.resRatio, 0.5);
  EXPECT_EQ(autosim.minBitrateKbps, 100);
  EXPECT_EQ(autosim.minDimension, 144);
  EXPECT_EQ(configer.min_layer_height(), 90);
  EXPECT_EQ(configer.pixel_rate_budget(), 0);
  // Each key keeps its own value.
  configer.SetFlag19(true);
  configer.SetInt45(1);
  configer.SetMirrorType(2);
  EXPECT_TRUE(configer.GetFlag19());
  EXPECT_FALSE(configer.GetFlag7());
  EXPECT_EQ(configer.GetInt45(), 1);
  EXPECT_EQ(configer.GetLocalVideoMirrorType(), 2);
}

TEST(MediaControlConfigerTest, MaxProfileDefaultsPerKind) {
  MediaControlConfiger configer;
  VideoEncodeProfile camera;
  camera.encode_preference = 1;
  VideoEncodeProfile screen;
  screen.encode_preference = 2;
  VideoEncodeProfile screen_subscribe = screen;
  screen_subscribe.scale_mode = 3;
  EXPECT_EQ(configer.GetMaxPublishProfile(), camera);
  EXPECT_EQ(configer.GetMaxSubscribeProfile(), camera);
  EXPECT_EQ(configer.GetMaxScreenSubscribeProfile(), screen_subscribe);
  EXPECT_EQ(configer.GetMaxPublishScreenProfile(), screen);
  EXPECT_EQ(configer.GetMaxPublishScreenHighFpsProfile(), screen);
  EXPECT_EQ(configer.GetMaxPublishP2PScreenProfile(), screen);
  EXPECT_EQ(configer.GetMaxPublishP2PScreenHighFpsProfile(), screen);
  EXPECT_EQ(configer.GetMaxPublishScreenShareProfile(), screen);
  EXPECT_EQ(configer.GetMaxPublishScreenShareHighFpsProfile(), screen);
}

// The camera limit comes back landscape unless the key-19 flag keeps the
// orientation; landscape and square limits are never turned.
TEST(MediaControlConfigerTest, MaxPublishProfileLandscapeTurn) {
  const struct {
    int32_t w, h;
    bool keep;
    int32_t want_w, want_h;
  } kCases[] = {
      {720, 1280, false, 1280, 720}, {720, 1280, true, 720, 1280},
      {1280, 720, false, 1280, 720}, {1280, 720, true, 1280, 720},
      {480, 480, false, 480, 480},
  };
  for (const auto& c : kCases) {
    MediaControlConfiger configer;
    configer.SetFlag19(c.keep);
    configer.SetMaxPublishProfile(P(c.w, c.h, 30, 2000));
    VideoEncodeProfile got = configer.GetMaxPublishProfile();
    EXPECT_EQ(got.width, c.want_w) << c.w << "x" << c.h << " " << c.keep;
    EXPECT_EQ(got.height, c.want_h) << c.w << "x" << c.h << " " << c.keep;
    EXPECT_EQ(got.fps, 30);
    EXPECT_EQ(got.max_send_kbps, 2000);
  }
}

// The bridge's record form and the typed setters reach the same keys.
TEST(MediaControlConfigerTest, BridgeKindsMapToTheirKeys) {
  MediaControlConfiger configer;
  const struct {
    MediaProfileKind kind;
    VideoEncodeProfile (MediaControlConfiger::*get)();
  } kKinds[] = {
      {kProfileCameraPublish, &MediaControlConfiger::GetMaxPublishProfile},
      {kProfileScreenSharePublish,
       &MediaControlConfiger::GetMaxPublishScreenShareProfile},
      {kProfileScreenShareHighFpsPublish,
       &MediaControlConfiger::GetMaxPublishScreenShareHighFpsProfile},
      {kProfileScreenCastPublish,
       &MediaControlConfiger::GetMaxPublishScreenProfile},
      {kProfileScreenCastHighFpsPublish,
       &MediaControlConfiger::GetMaxPublishScreenHighFpsProfile},
      {kProfileP2pScreenPublish,
       &MediaControlConfiger::GetMaxPublishP2PScreenProfile},
      {kProfileP2pScreenHighFpsPublish,
       &MediaControlConfiger::GetMaxPublishP2PScreenHighFpsProfile},
      {kProfileCameraSubscribe, &MediaControlConfiger::GetMaxSubscribeProfile},
      {kProfileScreenSubscribe,
       &MediaControlConfiger::GetMaxScreenSubscribeProfile},
  };
  int32_t width = 1000;
  for (const auto& k : kKinds) {
    MediaProfileLimit limit;
    limit.width = ++width;
    limit.height = 500;
    limit.frame_rate = 24;
    limit.kbps = 900;
    limit.further = {3, 4, 5, 6};
    configer.SetProfile(k.kind, limit);
  }
  width = 1000;
  for (const auto& k : kKinds) {
    VideoEncodeProfile got = (configer.*k.get)();
    EXPECT_EQ(got.width, ++width) << k.kind;
    EXPECT_EQ(got.fps, 24);
    EXPECT_EQ(got.max_send_kbps, 900);
    EXPECT_EQ(got.scale_mode, 3);
    EXPECT_EQ(got.encode_preference, 6);
  }
}

TEST_F(ConfigerEngineTest, CreatingTwiceKeepsTheFirstInstance) {
  CreateMediaControlConfigerComponent(*engine_);
  EXPECT_EQ(GetMediaControlConfigerComponent(*engine_), configer_);
}

TEST_F(ConfigerEngineTest, MaxProfileSettersReportTheirProfile) {
  configer_->SetMaxPublishProfile(P(1280, 720, 30, 2000));
  std::vector<TelemetryCall> reports = Reports("SetMaxPublishProfile");
  ASSERT_EQ(reports.size(), 1u);
  Json::Value parsed;
  ASSERT_TRUE(Json::Reader().parse(ArgText(reports[0], 0), parsed));
  ASSERT_TRUE(parsed.isArray());
  ASSERT_EQ(parsed.size(), 1u);
  EXPECT_EQ(parsed[0]["width"].asInt(), 1280);
  EXPECT_EQ(parsed[0]["maxSendKbps"].asInt(), 2000);
  EXPECT_EQ(ArgInt(reports[0], 1), 0);
  // The screen subscribe limit and key 33 make no report.
  configer_->SetMaxScreenSubscribeProfile(P(640, 360, 15, 0));
  configer_->SetPublishProfile33(P(0, 0, 0, 0));
  EXPECT_TRUE(Reports("SetMaxScreenSubscribeProfile").empty());
  configer_->SetMaxSubscribeProfile(P(640, 360, 15, 0));
  EXPECT_EQ(Reports("SetMaxSubscribeProfile").size(), 1u);
}

TEST(MediaControlConfigerJsonTest, StyledJsonSortsMembersAndEndsInANewline) {
  const std::string text = VideoSolutionsToJson({P(640, 360, 15, 600)});
  EXPECT_EQ(text,
            "[\n\t{\n\t\t\"codecMode\" : 0,\n\t\t\"codecName\" : 0,\n"
            "\t\t\"encodePreference\" : 1,\n\t\t\"fps\" : 15,\n"
            "\t\t\"height\" : 360,\n\t\t\"maxSendKbps\" : 600,\n"
            "\t\t\"scaleMode\" : 0,\n\t\t\"width\" : 640\n\t}\n]\n");
  EXPECT_EQ(VideoSolutionToJson(P(1, 2, 3, 4)).back(), '\n');
}

// Server values arrive through the video configuration dispatcher.
TEST_F(ConfigerEngineTest, ServerConfigurationFeedsTheServerValues) {
  ApplyServerConfig(R"({
    "engine_VPM": {"autoSim": {"enable": true, "brRatio": 0.4,
                               "resRatio": 0.25, "minBitrateKbps": 50,
                               "minDimension": 100}},
    "engine_videocodec": {"enc_cfg": {"autoSim_2": {"enable": true,
                                                   "fpsRatio": 0.5}}},
    "performance_table": {"video_mbps": 1000000},
    "min_publish_limition": {"height": 120}})");
  AutoSimulcastConfig autosim = configer_->auto_simulcast_config();
  EXPECT_TRUE(autosim.enable);
  EXPECT_DOUBLE_EQ(autosim.brRatio, 0.4);
  EXPECT_DOUBLE_EQ(autosim.resRatio, 0.25);
  EXPECT_EQ(autosim.minBitrateKbps, 50);
  EXPECT_EQ(autosim.minDimension, 100);
  ASSERT_EQ(configer_->encoder_config_entries().size(), 1u);
  EXPECT_EQ(configer_->encoder_config_entries()[0].type, 2);
  EXPECT_DOUBLE_EQ(configer_->encoder_config_entries()[0].fpsRatio, 0.5);
  EXPECT_EQ(configer_->pixel_rate_budget(), 1000000);
  EXPECT_EQ(configer_->min_layer_height(), 120);

  // A later configuration without those keys keeps the auto-simulcast
  // settings, budget and height, and leaves no encoder entry; a budget
  // given as text is another type and reads as absent.
  ApplyServerConfig(R"({"performance_table": {"video_mbps": "5"},
                        "other": 1})");
  EXPECT_TRUE(configer_->auto_simulcast_config().enable);
  EXPECT_TRUE(configer_->encoder_config_entries().empty());
  EXPECT_EQ(configer_->pixel_rate_budget(), 1000000);
  EXPECT_EQ(configer_->min_layer_height(), 120);
}

// A key holding a value of another type than its reader expects reads as
// absent instead of being taken as the expected record.
TEST(MediaControlConfigerTest, ServerKeyOfAnotherTypeReadsAsAbsent) {
  MediaControlConfiger configer;
  nbr::NBRMessageFieldMap config;
  config.set(kVideoKeyAutoSimulcast, nbr::NbrMessageValue::FromObject(
                                         std::make_shared<EncoderConfigEntry>(),
                                         sizeof(EncoderConfigEntry)));
  config.set(kVideoKeyEncoderConfig0, nbr::NbrMessageValue::FromInt32(7));
  config.set(kVideoKeyMinPublishHeight, nbr::NbrMessageValue::FromDouble(2.0));
  auto entry = std::make_shared<EncoderConfigEntry>();
  entry->enable = true;
  config.set(kVideoKeyEncoderConfig3, nbr::NbrMessageValue::FromObject(
                                          entry, sizeof(EncoderConfigEntry)));
  configer.OnVideoVpaasConfig(config);
  EXPECT_FALSE(configer.auto_simulcast_config().enable);
  EXPECT_DOUBLE_EQ(configer.auto_simulcast_config().brRatio, 0.33);
  ASSERT_EQ(configer.encoder_config_entries().size(), 1u);
  EXPECT_EQ(configer.encoder_config_entries()[0].type, 3);
  EXPECT_EQ(configer.min_layer_height(), 90);
}

// Profile runs and configuration notifications from different threads:
// server values and the aspect-ratio list are shared between them.
TEST(MediaControlConfigerTest, ProfileRunsAndNotificationsRunTogether) {
  MediaControlConfiger configer;
  configer.SetFlag7(true);
  configer.SetVideoEncodeProfiles({P(1280, 720, 30, 1500)}, true);
  std::thread notifier([&configer] {
    for (int i = 0; i < 200; ++i) {
      nbr::NBRMessageFieldMap config;
      config.set(kVideoKeyMinPublishHeight,
                 nbr::NbrMessageValue::FromInt32(i % 2 ? 90 : 180));
      auto autosim = std::make_shared<AutoSimulcastConfig>();
      autosim->enable = i % 2;
      config.set(kVideoKeyAutoSimulcast,
                 nbr::NbrMessageValue::FromObject(autosim,
                                                  sizeof(AutoSimulcastConfig)));
      configer.OnVideoVpaasConfig(config);
    }
  });
  for (int i = 0; i < 200; ++i) {
    std::vector<VideoEncodeProfile> got = configer.GetVideoEncodeProfiles();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].width, 1280);
    EXPECT_FALSE(configer.GetSimulcastLayerGroups().empty());
  }
  notifier.join();
}

using Profiles = std::vector<VideoEncodeProfile>;

TEST_F(ConfigerEngineTest, NothingSetGivesTheDefaultProfile) {
  std::string version;
  Profiles got = configer_->GetVideoEncodeProfiles(&version);
  EXPECT_EQ(version, "nocall");
  EXPECT_EQ(got, Profiles{P(640, 360, 15, 600)});
  std::vector<TelemetryCall> reports = Reports("GetVideoEncodeProfiles");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(ArgText(reports[0], 0),
            "apiVersionnocall profiles:" + VideoSolutionsToJson(got));
  // The automatic second profile is off by default, but its step reports.
  EXPECT_EQ(Reports("AddVideoProfilesIfNeeded").size(), 1u);
  // No simulcast run yet: one group with the default profile.
  EXPECT_EQ(configer_->GetSimulcastLayerGroups(),
            MediaControlConfiger::LayerGroups{{P(640, 360, 15, 600)}});
}

// A single profile gets an automatic second one: half size (even), the
// frame rate kept, the bitrate ratio rounded up to ten, 0 below the minimum
// bitrate or for an incoming profile under the minimum dimension.
TEST_F(ConfigerEngineTest, AutoSimulcastAddsASecondProfile) {
  ApplyServerConfig(R"({"engine_VPM": {"autoSim": {"enable": true}}})");
  const struct {
    VideoEncodeProfile in;
    VideoEncodeProfile second;
  } kCases[] = {
      {P(1280, 720, 30, 1500), P(640, 360, 30, 500)},
      {P(1280, 720, 30, 200), P(640, 360, 30, 0)},
      {P(200, 100, 30, 1000), P(100, 50, 30, 0)},
      {P(1279, 719, 25, 1000), P(640, 360, 25, 330)},
  };
  for (const auto& c : kCases) {
    configer_->SetVideoEncodeProfiles({c.in}, false);
    std::string version;
    Profiles got = configer_->GetVideoEncodeProfiles(&version);
    EXPECT_EQ(version, "v1");
    EXPECT_EQ(got, (Profiles{c.in, c.second})) << c.in.width;
  }
  std::vector<TelemetryCall> reports = Reports("AddVideoProfilesIfNeeded");
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(ArgText(reports.back(), 0).rfind("Old:", 0), 0u);
  EXPECT_NE(ArgText(reports.back(), 0).find("-> New:"), std::string::npos);
}

// Enabled encoder entries of type 0 or 2 replace the ratios, others don't.
TEST_F(ConfigerEngineTest, EncoderEntriesOfType0Or2SetTheRatios) {
  const struct {
    const char* entry;
    VideoEncodeProfile second;
  } kCases[] = {
      {"autoSim_1", P(640, 360, 30, 500)},
      {"autoSim_2", P(320, 180, 15, 750)},
      {"autoSim_0", P(320, 180, 15, 750)},
  };
  for (const auto& c : kCases) {
    ApplyServerConfig(std::string(R"({"engine_VPM": {"autoSim":
        {"enable": true}}, "engine_videocodec": {"enc_cfg": {")") +
                      c.entry + R"(": {"enable": true, "brRatio": 0.5,
        "resRatio": 0.25, "fpsRatio": 0.5}}}})");
    configer_->SetVideoEncodeProfiles({P(1280, 720, 30, 1500)}, false);
    EXPECT_EQ(configer_->GetVideoEncodeProfiles(),
              (Profiles{P(1280, 720, 30, 1500), c.second}))
        << c.entry;
  }
}

TEST_F(ConfigerEngineTest, SecondVersionWithoutSimulcastKeepsTheFirst) {
  configer_->SetVideoEncodeProfiles(
      {P(1280, 720, 30, 1500), P(640, 360, 15, 500)}, true);
  std::string version;
  EXPECT_EQ(configer_->GetVideoEncodeProfiles(&version),
            Profiles{P(1280, 720, 30, 1500)});
  EXPECT_EQ(version, "v2");
}

// The camera limit caps the frame rate and zeroes the bitrate of larger
// profiles; an unset limit changes nothing.
TEST_F(ConfigerEngineTest, MaxPublishProfileClampsTheProfiles) {
  configer_->SetVideoEncodeProfiles(
      {P(1280, 720, 30, 1500), P(320, 180, 30, 200)}, false);
  EXPECT_EQ(configer_->GetVideoEncodeProfiles(),
            (Profiles{P(1280, 720, 30, 1500), P(320, 180, 30, 200)}));
  // A portrait limit counts as landscape.
  configer_->SetMaxPublishProfile(P(360, 640, 15, 800));
  EXPECT_EQ(configer_->GetVideoEncodeProfiles(),
            (Profiles{P(1280, 720, 15, 0), P(320, 180, 15, 200)}));
}

// One 1280 x 720 profile in simulcast mode: the ladder is completed down to
// the minimum height by doubling, the table fills in the sizes between, and
// the bitrates are interpolated down from the top profile.
TEST_F(ConfigerEngineTest, SimulcastCompletesTheLadderAndGroupsTheLayers) {
  configer_->SetFlag7(true);
  configer_->SetVideoEncodeProfiles({P(1280, 720, 30, 1500)}, true);
  EXPECT_EQ(configer_->GetVideoEncodeProfiles(),
            (Profiles{P(1280, 720, 30, 1500), P(640, 360, 30, 374),
                      P(320, 180, 15, 93), P(160, 90, 15, 23)}));
  const MediaControlConfiger::LayerGroups expected = {
      {P(1280, 720, 30, 1500), P(1120, 630, 30, 1148), P(960, 540, 30, 843),
       P(800, 450, 30, 585)},
      {P(640, 360, 30, 374), P(480, 270, 30, 210)},
      {P(320, 180, 15, 93), P(256, 144, 15, 59)},
      {P(160, 90, 15, 23)}};
  EXPECT_EQ(configer_->GetSimulcastLayerGroups(), expected);
}

// A server minimum height above every doubled step leaves fewer layers.
TEST_F(ConfigerEngineTest, MinimumHeightBoundsTheLadder) {
  ApplyServerConfig(R"({"min_publish_limition": {"height": 360}})");
  configer_->SetFlag7(true);
  configer_->SetVideoEncodeProfiles({P(1280, 720, 30, 1500)}, true);
  Profiles got = configer_->GetVideoEncodeProfiles();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].width, 640);
  EXPECT_EQ(got[1].height, 360);
  EXPECT_EQ(got[1].fps, 15);
}

// The pixel-rate budget drops the top stream when even its first layer is
// over budget, and otherwise folds the second stream into the first.
TEST_F(ConfigerEngineTest, PixelRateBudgetTrimsTheGroups) {
  configer_->SetFlag7(true);
  configer_->SetVideoEncodeProfiles({P(1280, 720, 30, 1500)}, true);

  ApplyServerConfig(R"({"performance_table": {"video_mbps": 10000000}})");
  EXPECT_EQ(configer_->GetVideoEncodeProfiles(),
            (Profiles{P(640, 360, 30, 374), P(320, 180, 15, 93),
                      P(160, 90, 15, 23)}));
  EXPECT_EQ(configer_->GetSimulcastLayerGroups(),
            (MediaControlConfiger::LayerGroups{
                {P(640, 360, 30, 374), P(480, 270, 30, 210)},
                {P(320, 180, 15, 93), P(256, 144, 15, 59)},
                {P(160, 90, 15, 23)}}));

  ApplyServerConfig(R"({"performance_table": {"video_mbps": 30000000}})");
  EXPECT_EQ(configer_->GetVideoEncodeProfiles(),
            (Profiles{P(1280, 720, 30, 1500), P(320, 180, 15, 93),
                      P(160, 90, 15, 23)}));
  MediaControlConfiger::LayerGroups groups =
      configer_->GetSimulcastLayerGroups();
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0], (Profiles{P(1280, 720, 30, 1500), P(1120, 630, 30, 1148),
                                 P(960, 540, 30, 843), P(800, 450, 30, 585),
                                 P(640, 360, 30, 374), P(480, 270, 30, 210)}));
}

// A single anchor (one 160 x 90 profile at the default minimum height): the
// table range is that one size and the aspect comes from the only anchor.
TEST_F(ConfigerEngineTest, OneAnchorGivesOneGroup) {
  configer_->SetFlag7(true);
  configer_->SetVideoEncodeProfiles({P(160, 90, 15, 100)}, true);
  EXPECT_EQ(configer_->GetVideoEncodeProfiles(), Profiles{P(160, 90, 15, 100)});
  EXPECT_EQ(configer_->GetSimulcastLayerGroups(),
            MediaControlConfiger::LayerGroups{{P(160, 90, 15, 100)}});
}

// A 4:3 profile: the table sizes take the anchors' aspect.
TEST_F(ConfigerEngineTest, TableSizesFollowTheAnchorAspect) {
  configer_->SetFlag7(true);
  configer_->SetVideoEncodeProfiles({P(960, 720, 30, 1200)}, true);
  Profiles got = configer_->GetVideoEncodeProfiles();
  ASSERT_GE(got.size(), 2u);
  for (const auto& group : configer_->GetSimulcastLayerGroups()) {
    for (const VideoEncodeProfile& layer : group)
      EXPECT_EQ(layer.width * 3, layer.height * 4) << layer.height;
  }
}

// Screen profile reads log their values; a fresh configer gives the
// defaults of keys 9 and 10.
TEST(MediaControlConfigerScreenTest, ScreenProfileDefaultsAndLogLines) {
  std::vector<std::pair<std::string, std::string>> lines;
  std::mutex mutex;
  SetEngineLogSink([&](int32_t, const std::string& tag, const SourceLocation&,
                       const std::string&, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    lines.emplace_back(tag, text);
  });
  MediaControlConfiger configer;
  VideoEncodeProfile screen = configer.GetScreenVideoProfile();
  std::vector<VideoEncodeProfile> sub = configer.GetScreenSubVideoProfile();
  configer.SetScreenSubVideoProfile({P(640, 360, 5, 300), P(320, 180, 5, 100)});
  configer.SetScreenVideoProfile(P(1280, 720, 30, 2000));
  VideoEncodeProfile set = configer.GetScreenVideoProfile();
  SetEngineLogSink(nullptr);

  VideoEncodeProfile expected = P(1920, 1080, 15, -1);
  expected.scale_mode = 3;
  expected.encode_preference = 2;
  EXPECT_EQ(screen, expected);
  EXPECT_TRUE(sub.empty());
  EXPECT_EQ(set, P(1280, 720, 30, 2000));
  EXPECT_EQ(configer.GetScreenSubVideoProfile().size(), 2u);
  using Line = std::pair<std::string, std::string>;
  std::lock_guard<std::mutex> lock(mutex);
  for (const Line& line :
       {Line("MeetingAPICall",
             "SCREEN-GetScreenVideoProfile, 1920, height: 1080, fps: 15, "
             "kbps: -1"),
        Line("Media", "SCREEN-GetScreenSubVideoProfile, size: 0"),
        Line("Media", "SCREEN-SetScreenSubVideoProfile, size: 2"),
        Line("Media",
             "SCREEN-SetScreenVideoProfile, width: 1280, height: 720, fps: "
             "30, kbps: 2000")}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end())
        << line.second;
  }
}

namespace {

std::shared_ptr<nbr::NbrMessageObject> Rows(
    std::vector<std::vector<int32_t>> rows) {
  auto table = std::make_shared<ScreenResolutionFpsRows>();
  table->rows = std::move(rows);
  return table;
}

VideoEncodeProfile ScreenRow(int32_t w, int32_t h, int32_t fps, int32_t kbps) {
  VideoEncodeProfile p = P(w, h, fps, kbps);
  p.scale_mode = 3;
  p.encode_preference = 2;
  return p;
}

VideoEncodeProfile ScreenLimit(int32_t w,
                               int32_t h,
                               int32_t fps,
                               int32_t kbps) {
  VideoEncodeProfile p = P(w, h, fps, kbps);
  p.encode_preference = 2;
  return p;
}

}  // namespace

// Each server table lands under its own getter and updates its own maximum
// profile: the first row that fits the maximum's size, or the last row when
// none fits (a maximum still at 0 x 0).
TEST(MediaControlConfigerScreenTest, EachTableUpdatesItsOwnMaximum) {
  using Getter = std::vector<VideoEncodeProfile> (MediaControlConfiger::*)();
  using MaxGetter = VideoEncodeProfile (MediaControlConfiger::*)();
  using MaxSetter = void (MediaControlConfiger::*)(const VideoEncodeProfile&);
  struct Case {
    int32_t config_key;
    Getter table;
    MaxGetter max_get;
    MaxSetter max_set;
  };
  const Case cases[] = {
      {kVideoKeyScreenShareTable,
       &MediaControlConfiger::GetScreenShareResolutionFpsTable,
       &MediaControlConfiger::GetMaxPublishScreenShareProfile,
       &MediaControlConfiger::SetMaxPublishScreenShareProfile},
      {kVideoKeyScreenShareHighFpsTable,
       &MediaControlConfiger::GetScreenShareHighFpsResolutionFpsTable,
       &MediaControlConfiger::GetMaxPublishScreenShareHighFpsProfile,
       &MediaControlConfiger::SetMaxPublishScreenShareHighFpsProfile},
      {kVideoKeyScreenP2PTable,
       &MediaControlConfiger::GetScreenP2PResolutionFpsTable,
       &MediaControlConfiger::GetMaxPublishP2PScreenProfile,
       &MediaControlConfiger::SetMaxPublishP2PScreenProfile},
      {kVideoKeyScreenP2PHighFpsTable,
       &MediaControlConfiger::GetScreenP2PHighFpsResolutionFpsTable,
       &MediaControlConfiger::GetMaxPublishP2PScreenHighFpsProfile,
       &MediaControlConfiger::SetMaxPublishP2PScreenHighFpsProfile},
      {kVideoKeyScreenCastTable,
       &MediaControlConfiger::GetScreenCastResolutionFpsTable,
       &MediaControlConfiger::GetMaxPublishScreenProfile,
       &MediaControlConfiger::SetMaxPublishScreenProfile},
      {kVideoKeyScreenCastHighFpsTable,
       &MediaControlConfiger::GetScreenCastHighFpsResolutionFpsTable,
       &MediaControlConfiger::GetMaxPublishScreenHighFpsProfile,
       &MediaControlConfiger::SetMaxPublishScreenHighFpsProfile},
  };
  const std::vector<std::vector<int32_t>> share = {
      {1920, 1080, 15, 3000}, {1280, 720, 15, 1500}, {640, 360, 10, 600}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].config_key);
    // The case's maximum at 1280 x 720 takes that row; every other maximum
    // stays at 0 x 0 and takes the last row.
    MediaControlConfiger configer;
    (configer.*cases[i].max_set)(ScreenLimit(1280, 720, 5, 100));
    nbr::NBRMessageFieldMap config;
    config.set(cases[i].config_key,
               nbr::NbrMessageValue::FromObject(
                   Rows(share), sizeof(ScreenResolutionFpsRows)));
    configer.OnVideoVpaasConfig(config);
    EXPECT_EQ((configer.*cases[i].table)(),
              (std::vector<VideoEncodeProfile>{ScreenRow(1920, 1080, 15, 3000),
                                               ScreenRow(1280, 720, 15, 1500),
                                               ScreenRow(640, 360, 10, 600)}));
    EXPECT_EQ((configer.*cases[i].max_get)(), ScreenLimit(1280, 720, 15, 1500));
    for (size_t j = 0; j < std::size(cases); ++j) {
      if (j == i)
        continue;
      EXPECT_TRUE((configer.*cases[j].table)().empty()) << j;
      EXPECT_EQ((configer.*cases[j].max_get)(), ScreenLimit(0, 0, 0, 0)) << j;
    }
  }
}

TEST(MediaControlConfigerScreenTest, MaximumAtZeroTakesTheLastRow) {
  MediaControlConfiger configer;
  nbr::NBRMessageFieldMap config;
  config.set(kVideoKeyScreenShareTable,
             nbr::NbrMessageValue::FromObject(Rows({{1920, 1080, 15, 3000},
                                                    {1280, 720, 15, 1500},
                                                    {640, 360, 15, 600}}),
                                              sizeof(ScreenResolutionFpsRows)));
  configer.OnVideoVpaasConfig(config);
  EXPECT_EQ(configer.GetMaxPublishScreenShareProfile(),
            ScreenLimit(0, 0, 15, 600));
}

// Malformed rows are skipped; a table of only malformed rows, a missing
// table or a key of another type leaves an empty table and the maximum as
// it was.
TEST(MediaControlConfigerScreenTest, MalformedAndMissingTables) {
  MediaControlConfiger configer;
  configer.SetMaxPublishScreenProfile(ScreenLimit(1280, 720, 5, 100));
  configer.SetMaxPublishScreenShareProfile(ScreenLimit(1280, 720, 5, 100));
  nbr::NBRMessageFieldMap config;
  config.set(kVideoKeyScreenShareTable,
             nbr::NbrMessageValue::FromObject(
                 Rows({{1920, 1080, 15, 3000}, {1280, 720, 30}, {}}),
                 sizeof(ScreenResolutionFpsRows)));
  config.set(kVideoKeyScreenCastTable,
             nbr::NbrMessageValue::FromObject(Rows({{1280, 720, 30}}),
                                              sizeof(ScreenResolutionFpsRows)));
  config.set(kVideoKeyScreenP2PTable, nbr::NbrMessageValue::FromInt32(3));
  configer.OnVideoVpaasConfig(config);
  EXPECT_EQ(configer.GetScreenShareResolutionFpsTable(),
            std::vector<VideoEncodeProfile>{ScreenRow(1920, 1080, 15, 3000)});
  // The only well-formed row is larger than the maximum: the last row.
  EXPECT_EQ(configer.GetMaxPublishScreenShareProfile(),
            ScreenLimit(1280, 720, 15, 3000));
  EXPECT_TRUE(configer.GetScreenCastResolutionFpsTable().empty());
  EXPECT_EQ(configer.GetMaxPublishScreenProfile(),
            ScreenLimit(1280, 720, 5, 100));
  EXPECT_TRUE(configer.GetScreenP2PResolutionFpsTable().empty());

  // A later configuration without tables empties them all and keeps the
  // maximum profiles.
  configer.OnVideoVpaasConfig(nbr::NBRMessageFieldMap());
  EXPECT_TRUE(configer.GetScreenShareResolutionFpsTable().empty());
  EXPECT_EQ(configer.GetMaxPublishScreenShareProfile(),
            ScreenLimit(1280, 720, 15, 3000));
}

// The server's JSON reaches the tables through the video configuration
// dispatcher; a table holding anything but integer arrays is refused.
TEST_F(ConfigerEngineTest, ServerScreenTablesReachTheConfiger) {
  configer_->SetMaxPublishScreenShareProfile(ScreenLimit(1280, 720, 5, 100));
  ApplyServerConfig(R"({"engine_VPM": {"screen_resolution_fps_table": {
      "share": [[1920,1080,15,3000],[1280,720,15,1500],[640,360,15,600]],
      "high_fps_cast": [[1280,720,60,4000],[1280,720,30]],
      "p2p": [[1280,720,"30",1000]],
      "cast": {"rows": 1}}}})");
  EXPECT_EQ(configer_->GetScreenShareResolutionFpsTable().size(), 3u);
  EXPECT_EQ(configer_->GetMaxPublishScreenShareProfile(),
            ScreenLimit(1280, 720, 15, 1500));
  EXPECT_EQ(configer_->GetScreenCastHighFpsResolutionFpsTable(),
            std::vector<VideoEncodeProfile>{ScreenRow(1280, 720, 60, 4000)});
  EXPECT_EQ(configer_->GetMaxPublishScreenHighFpsProfile(),
            ScreenLimit(0, 0, 60, 4000));
  EXPECT_TRUE(configer_->GetScreenP2PResolutionFpsTable().empty());
  EXPECT_TRUE(configer_->GetScreenCastResolutionFpsTable().empty());
}

}  // namespace media_control_configer_test
}  // namespace vexo
