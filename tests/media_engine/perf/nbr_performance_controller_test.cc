#include "media_engine/perf/nbr_performance_controller.h"

#include <gtest/gtest.h>

#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "media_engine/config/vexortc_engine_configure.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace nbr_performance_controller_test {

Json::Value ParseJson(const std::string& text) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  EXPECT_TRUE(
      reader->parse(text.data(), text.data() + text.size(), &root, &errors))
      << text;
  return root;
}

DeviceCapability Machine(uint32_t mem,
                         uint32_t cores,
                         uint32_t hyper,
                         uint32_t freq) {
  DeviceCapability c;
  c.mem_size = mem;
  c.cpu_cores = cores;
  c.hyper_times = hyper;
  c.cpu_freq = freq;
  c.device_model = "test";
  return c;
}

MaxVideoProfile P(uint32_t w, uint32_t h, uint32_t fps) {
  return MaxVideoProfile::Make(w, h, fps);
}

MaxVideoProfile FpsOnly(uint32_t fps) {
  MaxVideoProfile p;
  p.fps = fps;
  return p;
}

// The three machines of the built-in tables, through the capability seam.
TEST(PerformanceControllerTest, BuiltInTablesOnThreeMachines) {
  const struct {
    const char* name;
    DeviceCapability machine;
    std::vector<MaxVideoProfile> profiles;
    MaxVideoProfile subscribe;
    uint32_t share_fps;
    uint32_t high_fps_share_fps;
    MaxVideoProfile screen_subscribe;
    int32_t enhancements;
  } machines[] = {
      {"strong",
       Machine(16384, 8, 2, 2400),
       {P(1920, 1080, 30), P(1280, 720, 30), P(640, 360, 30), P(320, 180, 30)},
       P(1920, 1080, 30),
       15,
       30,
       P(3840, 2160, 30),
       3},
      {"4 cores, no frequency",
       Machine(4096, 4, 1, 0),
       {P(640, 360, 30), P(320, 180, 30)},
       P(1280, 720, 30),
       8,
       30,
       P(0, 0, 0),
       0},
      {"2 cores, no frequency",
       Machine(4096, 2, 1, 0),
       {P(640, 360, 15), P(320, 180, 15)},
       P(1280, 720, 30),
       5,
       15,
       P(0, 0, 0),
       0},
  };
  for (const auto& m : machines) {
    SCOPED_TRACE(m.name);
    test::LogCapture log;
    const DeviceCapability machine = m.machine;
    NBRPerformanceController controller(
        NBRPerformanceController::CapabilitySource(
            [machine] { return machine; }));
    EXPECT_TRUE(controller.ApplyDefaultTables());
    EXPECT_EQ(m.profiles, controller.GetMaxVideoProfiles());
    EXPECT_EQ(m.profiles.front(), controller.GetPublishLimitation());
    EXPECT_EQ(m.subscribe, controller.GetSubscribeLimitation());
    EXPECT_EQ(FpsOnly(m.share_fps), controller.GetScreenShareLimitation());
    EXPECT_EQ(FpsOnly(m.high_fps_share_fps),
              controller.GetScreenShareHighFpsLimitation());
    EXPECT_EQ(m.screen_subscribe, controller.GetScreenSubscribeLimitation());
    // Screen casting has no table: unset until a configuration sets it.
    EXPECT_EQ(MaxVideoProfile(), controller.GetScreenCastRelayLimitation());
    EXPECT_EQ(MaxVideoProfile(),
              controller.GetScreenCastRelayHighFpsLimitation());
    EXPECT_EQ(MaxVideoProfile(), controller.GetScreenCastP2PLimitation());
    EXPECT_EQ(MaxVideoProfile(),
              controller.GetScreenCastP2PHighFpsLimitation());
    EXPECT_EQ(m.enhancements, controller.supported_enhancements().value_or(-1));
    EXPECT_EQ(15, controller.evaluated_enhancements().value_or(-1));
    // The built-in tables have neither level.
    // The first satisfied screen subscribe level ends the search.
    EXPECT_EQ(m.screen_subscribe == P(0, 0, 0),
              log.Contains("2k-sub-share doesn't exit"));
    EXPECT_TRUE(log.Contains("HDR_720P doesn't exit"));
    EXPECT_TRUE(log.Contains("SuperResolution4X doesn't exit"));
    if (m.machine.cpu_freq == 0) {
      EXPECT_TRUE(log.Contains("get cpu frequency failed"));
    }
    EXPECT_TRUE(
        log.Contains("publish_limitation: " + m.profiles.front().ToString()));
  }
}

TEST(PerformanceControllerTest, ConstraintTable) {
  NBRPerformanceController controller(Machine(1000, 4, 2, 2000));
  const struct {
    const char* constraint;
    uint32_t measured;
    bool holds;
  } cases[] = {
      {R"([">", 1000])", 1000, false},
      {R"([">=", 1000])", 1000, true},
      {R"(["==", 1000])", 1000, true},
      {R"(["<=", 999])", 1000, false},
      {R"(["<", 1001])", 1000, true},
      {R"(["!=", 5])", 1000, false},
      {R"([">=", 0])", 1000, false},
      {R"(["<", -5])", 1000, false},
      {R"([{"comparator": ">="}, {"param": 4}])", 4, true},
      {R"([{"comparator": ">="}, {"param": 5}])", 4, false},
      {R"([">="])", 4, false},
      {R"([">=", 1, 2])", 4, false},
      {R"([">=", "4"])", 4, false},
      {R"([">=", 4.5])", 4, false},
      {R"([">=", 4.0])", 4, true},
      {R"([">=", 4294967296])", 4, false},
      {R"([7, 4])", 4, false},
      {R"({"a": 1})", 4, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.holds,
              controller.MatchConstraint(ParseJson(c.constraint), c.measured))
        << c.constraint;
  }
  test::LogCapture log;
  EXPECT_FALSE(controller.MatchConstraint(ParseJson(R"([">="])"), 4));
  EXPECT_TRUE(log.Contains("invalid input: "));
}

TEST(PerformanceControllerTest, LevelsAndAlternatives) {
  NBRPerformanceController controller(Machine(4096, 4, 1, 0));
  const Json::Value table = ParseJson(R"({
    "empty": [{}],
    "foreign": [{"gpu": [">", 1]}],
    "second": [{"cpu_freq": [">=", 1]}, {"cpu_cores": [">=", 4]}],
    "bad alternative": [7, {"mem_size": [">", 1]}],
    "none": [{"mem_size": [">", 8000]}],
    "not array": {"mem_size": [">", 1]},
    "partly bad": [{"mem_size": [">", 1], "cpu_cores": ["x"]}]
  })");
  const struct {
    const char* level;
    bool valid;
    bool satisfied;
  } cases[] = {
      {"empty", true, true},       {"foreign", true, true},
      {"second", true, true},      {"bad alternative", true, true},
      {"none", true, false},       {"not array", false, false},
      {"partly bad", true, false}, {"missing", false, false},
  };
  for (const auto& c : cases) {
    const auto result = controller.EvaluateLevel(table, c.level);
    EXPECT_EQ(c.valid, result.first) << c.level;
    EXPECT_EQ(c.satisfied, result.second) << c.level;
  }
  EXPECT_FALSE(controller.EvaluateLevel(ParseJson("[1]"), "empty").first);
}

TEST(PerformanceControllerTest, ProfileOrderAndText) {
  EXPECT_EQ("width: 1280, height: 720, fps: 30, bps: nil",
            P(1280, 720, 30).ToString());
  EXPECT_EQ("width: nil, height: nil, fps: nil, bps: nil",
            MaxVideoProfile().ToString());
  EXPECT_TRUE(P(1920, 1080, 15) < P(1920, 1080, 30));
  MaxVideoProfile no_fps = P(1920, 1080, 30);
  no_fps.fps.reset();
  EXPECT_TRUE(no_fps < P(1920, 1080, 1));
  EXPECT_TRUE(P(640, 360, 60) < P(1280, 720, 1));
  MaxVideoProfile with_bps = P(640, 360, 30);
  with_bps.bps = 5;
  EXPECT_TRUE(P(640, 360, 30) < with_bps);
  EXPECT_FALSE(P(640, 360, 30) < P(640, 360, 30));
  // Without a full size only width, then height count.
  MaxVideoProfile width_only;
  width_only.width = 2000;
  EXPECT_TRUE(width_only < P(2001, 1, 1));
  EXPECT_FALSE(P(2000, 1, 1) < width_only);
  EXPECT_TRUE(width_only < P(2000, 1, 1));
  EXPECT_NE(with_bps, P(640, 360, 30));
}

class ConfiguredControllerTest : public ::testing::Test {
 protected:
  ConfiguredControllerTest() : controller_(Machine(16384, 8, 2, 2400)) {
    controller_.ApplyDefaultTables();
  }
  void Apply(const std::string& text) {
    ASSERT_EQ(0, configure_.Parse(text)) << text;
    controller_.UpdateFromConfiguration(&configure_);
  }
  NBREngineConfigure configure_;
  NBRPerformanceController controller_;
};

TEST_F(ConfiguredControllerTest, ConfigurationWithoutTablesResets) {
  test::LogCapture log;
  Apply("{}");
  EXPECT_TRUE(controller_.GetMaxVideoProfiles().empty());
  EXPECT_EQ(MaxVideoProfile(), controller_.GetPublishLimitation());
  EXPECT_EQ(MaxVideoProfile(), controller_.GetSubscribeLimitation());
  EXPECT_EQ(MaxVideoProfile(), controller_.GetScreenShareLimitation());
  // Kept from the built-in tables.
  EXPECT_EQ(P(3840, 2160, 30), controller_.GetScreenSubscribeLimitation());
  EXPECT_EQ(3, controller_.supported_enhancements().value_or(-1));
  EXPECT_TRUE(log.Contains("configuration do not have performance_table"));
  EXPECT_TRUE(
      log.Contains("configuration do not have video_enhance_perf_table"));
  log.Clear();
  controller_.UpdateFromConfiguration(nullptr);
  EXPECT_TRUE(log.Contains("configuration is null"));
  EXPECT_EQ(P(3840, 2160, 30), controller_.GetScreenSubscribeLimitation());
}

TEST_F(ConfiguredControllerTest, ConfiguredTablesAndCaps) {
  test::LogCapture log;
  Apply(R"({
    "performance_table": {"mac": {"720p-30fps": [{}], "30": [{}],
                                  "2k-sub-share": [{}], "15-fps-share": [{}]}},
    "video_enhance_perf_table": {"mac": {"HDR_720P": [{}]}},
    "engine_network": {"max_encode_bits_for_relay": 800000,
                       "max_encode_fps_for_relay": 20,
                       "max_encode_fps_for_p2p": 0},
    "engine_VPM": {"screen_bitrate_kbps": 1500,
                   "screen_max_resolution": {"high_fps_share": 2073600,
                                             "cast": 0}}
  })");
  EXPECT_EQ((std::vector<MaxVideoProfile>{P(1280, 720, 30), P(640, 360, 30),
                                          P(320, 180, 30)}),
            controller_.GetMaxVideoProfiles());
  EXPECT_EQ(P(1280, 720, 30), controller_.GetSubscribeLimitation());
  EXPECT_EQ(P(2560, 1440, 30), controller_.GetScreenSubscribeLimitation());
  MaxVideoProfile share = FpsOnly(15);
  share.bps = 1500000;
  EXPECT_EQ(share, controller_.GetScreenShareLimitation());
  MaxVideoProfile budget;
  budget.width = 2073600;
  budget.height = 1;
  EXPECT_EQ(budget, controller_.GetScreenShareHighFpsLimitation());
  MaxVideoProfile relay;
  relay.bps = 800000;
  relay.fps = 20;
  EXPECT_EQ(relay, controller_.GetScreenCastRelayLimitation());
  MaxVideoProfile relay_high;
  relay_high.bps = 800000;
  EXPECT_EQ(relay_high, controller_.GetScreenCastRelayHighFpsLimitation());
  EXPECT_EQ(MaxVideoProfile(), controller_.GetScreenCastP2PLimitation());
  EXPECT_TRUE(log.Contains("using max_encode_fps_for_relay: 20"));
  EXPECT_FALSE(log.Contains("using max_encode_fps_for_p2p"));
  EXPECT_EQ(8, controller_.supported_enhancements().value_or(-1));
  EXPECT_TRUE(controller_.IsVideoEnhancementSupported(8 | 1));
  EXPECT_FALSE(controller_.IsVideoEnhancementSupported(1));
  EXPECT_FALSE(controller_.IsVideoEnhancementSupported(16));
}

TEST_F(ConfiguredControllerTest, NoScalingFrames) {
  test::LogCapture log;
  Apply(R"({"engine_network": {"max_encode_bits_for_p2p": 900000},
            "engine_VPM": {"no_scaling": {
      "enable": true, "p2p_enable": true,
      "share_frame_pixels": [1920, 1080, 10],
      "p2p_high_fps_share_frame_pixels": [1280, 720, 30]}}})");
  EXPECT_EQ(P(1920, 1080, 10), controller_.GetScreenShareLimitation());
  EXPECT_EQ(P(1920, 1080, 10), controller_.GetScreenCastRelayLimitation());
  // The whole-frame assignment replaces the bitrate cap.
  EXPECT_EQ(P(1280, 720, 30), controller_.GetScreenCastP2PHighFpsLimitation());
  MaxVideoProfile p2p;
  p2p.bps = 900000;
  EXPECT_EQ(p2p, controller_.GetScreenCastP2PLimitation());
  EXPECT_TRUE(log.Contains("using no scaling config for screen sharing"));
  EXPECT_FALSE(log.Contains("using no scaling config for screen casting"));
}

// A table whose "mac" member is not an object: every level is missing.
TEST_F(ConfiguredControllerTest, MalformedTableCountsAsMissing) {
  Apply(R"({"performance_table": {"mac": [1, 2]},
            "video_enhance_perf_table": "not json"})");
  EXPECT_EQ((std::vector<MaxVideoProfile>{P(640, 360, 15), P(320, 180, 15)}),
            controller_.GetMaxVideoProfiles());
  EXPECT_EQ(FpsOnly(5), controller_.GetScreenShareLimitation());
  EXPECT_EQ(P(0, 0, 0), controller_.GetScreenSubscribeLimitation());
  EXPECT_EQ(3, controller_.supported_enhancements().value_or(-1));
}

}  // namespace nbr_performance_controller_test
}  // namespace nbr
