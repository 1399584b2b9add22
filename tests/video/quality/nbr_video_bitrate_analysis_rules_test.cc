#include "video/quality/nbr_video_bitrate_analysis_rules.h"

#include <cmath>
#include <limits>

#include "gtest/gtest.h"
#include "media_engine/config/vexortc_engine_configure.h"
#include "video/encoder_preset.h"

namespace nbr {
namespace nbr_video_bitrate_analysis_rules_test {

using namespace nbr_bitrate_rules;  // NOLINT

NBRVideoTargetBitrateAnalysis Table() {
  return NBRVideoTargetBitrateAnalysis(
      TargetBitrateTable{{230400, {{15, 400000}, {30, 500000}}},
                         {921600, {{15, 800000}, {30, 1000000}}},
                         {2073600, {{30, 2000000}}}});
}

TEST(BitrateRulesTest, UnsetBitrateTimesTruncatedProfileFactor) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    int32_t profile;
    std::optional<float> live;
    int32_t expected;
  } cases[] = {
      {"communication", 0, 2.5f, 1000000},
      {"live 2.5 gives 2", 1, 2.5f, 2000000},
      {"live default 2.0", 1, std::nullopt, 2000000},
      {"live 0.9 gives 0", 1, 0.9f, 0},
      {"live NaN gives 0", 1, nan, 0},
      {"saturates", 1, 1e6f, 2147483647},
      {"game default", 2, 3.0f, 2000000},
      {"cloud game default", 3, 3.0f, 2000000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UnsetLayerBitrate(Table(), 1280, 720, 30, c.profile, c.live,
                                std::nullopt, std::nullopt),
              c.expected)
        << c.name;
  }
  // A product beyond int32 looks up the largest resolution.
  EXPECT_EQ(UnsetLayerBitrate(Table(), 65536, 65536, 30, 0, {}, {}, {}),
            2000000);
}

TEST(BitrateRulesTest, CheckedFloatToInt) {
  EXPECT_EQ(CheckedFloatToInt(2.99), 2);
  EXPECT_EQ(CheckedFloatToInt(-2.99), -2);
  EXPECT_EQ(CheckedFloatToInt(1e12), 2147483647);
  EXPECT_EQ(CheckedFloatToInt(-1e12), -2147483647 - 1);
  EXPECT_EQ(CheckedFloatToInt(std::nan("")), 0);
  EXPECT_EQ(CheckedFloatToInt(INFINITY), 2147483647);
}

TEST(BitrateRulesTest, DerivedMinimums) {
  struct Case {
    int32_t max;
    int64_t pixels;
    uint32_t streams;
    int32_t min;
  } cases[] = {
      {1000000, 921600, 1, 10000},  // A single stream.
      {1000000, 921600, 3, 450000}, {1000000, 921599, 3, 400000},
      {1000000, 518400, 3, 400000}, {1000000, 518399, 3, 350000},
      {1000000, 230400, 3, 350000}, {1000000, 96000, 3, 300000},
      {1000000, 95999, 3, 250000},  {1000000, 0, 2, 250000},
      {1000000, -1, 2, 25000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DerivedMinBitrate(c.max, c.pixels, c.streams), c.min) << c.pixels;
  }
}

int32_t FakeClassTarget(int32_t width, int32_t height) {
  return width * height >= 921600 ? 1200000 : 500000;
}

EncoderConfig Config(int32_t width,
                     int32_t height,
                     int32_t max_bps,
                     int32_t min_bps,
                     int32_t layer) {
  EncoderConfig c;
  c.width = width;
  c.height = height;
  c.max_bitrate = max_bps;
  c.min_bitrate = min_bps;
  c.frame_rate = 30;
  c.layer_id = layer;
  return c;
}

TEST(BitrateRulesTest, LayerBitrateConfigFromEncodeConfig) {
  struct Case {
    const char* name;
    EncoderConfig config;
    uint32_t streams;
    int32_t min, target, max;
  } cases[] = {
      // Target: the class default or three quarters of the maximum.
      {"720p of 1 Mbps", Config(1280, 720, 1000000, 0, 0), 3, 450000, 750000,
       1000000},
      {"class default lower", Config(1280, 720, 2000000, 0, 0), 3, 900000,
       1200000, 2000000},
      // A target below the minimum becomes the maximum.
      {"target below min", Config(640, 360, 2000000, 600000, 1), 3, 600000,
       2000000, 2000000},
      {"single stream", Config(640, 360, 800000, 0, 0), 1, 10000, 500000,
       800000},
      {"no bitrate", Config(640, 360, 0, 0, 0), 3, 0, 0, 0},
      {"negative minimum", Config(640, 360, 800000, -5, 0), 3, -5, 0, 800000},
      {"negative maximum", Config(640, 360, -1, 100000, 0), 3, 100000, 0, -1},
  };
  for (const Case& c : cases) {
    LayerBitrateConfig layer =
        BuildLayerBitrateConfig(c.config, c.streams, &FakeClassTarget);
    EXPECT_EQ(layer.min_bps, c.min) << c.name;
    EXPECT_EQ(layer.target_bps, c.target) << c.name;
    EXPECT_EQ(layer.max_bps, c.max) << c.name;
    EXPECT_EQ(layer.width, c.config.width);
    EXPECT_EQ(layer.index, c.config.layer_id);
    EXPECT_EQ(layer.fps, c.config.frame_rate);
  }
}

VideoCodecConfig FakeResolve(const std::string& name) {
  if (name == "vc1-sw")
    return {1, 1, 11, 11};
  if (name == "vc1-any")
    return {1, 1, 11, 14};
  return {0, 0, 1, 0};
}

TEST(BitrateRulesTest, CompressionRatioOfMatchingVexoVC1Layers) {
  DynamicCodecParams params;
  params.enable = true;
  params.codec_priority_list = {
      {"h264-sw", "kEncoderPresetFast", 0, 100000000},
      {"vc1-sw", "kEncoderPresetMedium", 230400, 921600}};
  params.codec_resolution_bitrate_compression_ratio[1] = {{921600, 2.0f},
                                                          {230400, 1.25f}};
  const VideoCodecConfig vc1{1, 1, 11, 11};
  struct Case {
    const char* name;
    VideoCodecConfig codec;
    int32_t preset;
    int64_t width, height;
    bool applied;
    int32_t max;
  } cases[] = {
      {"720p ratio 2", vc1, kEncoderPresetMedium, 1280, 720, true, 500000},
      {"360p ratio 1.25", vc1, kEncoderPresetMedium, 640, 360, true, 800000},
      {"other preset", vc1, kEncoderPresetFast, 1280, 720, false, 1000000},
      {"too large", vc1, kEncoderPresetMedium, 1920, 1080, false, 1000000},
      {"too small", vc1, kEncoderPresetMedium, 320, 180, false, 1000000},
      {"H.264 layer",
       {0, 1, 2, 2},
       kEncoderPresetMedium,
       1280,
       720,
       false,
       1000000},
      {"engine unset",
       {1, 1, 11, 0},
       kEncoderPresetMedium,
       1280,
       720,
       false,
       1000000},
      {"other engine",
       {1, 1, 11, 5},
       kEncoderPresetMedium,
       1280,
       720,
       false,
       1000000},
      {"layer engine any",
       {1, 1, 11, 14},
       kEncoderPresetMedium,
       1280,
       720,
       true,
       500000},
  };
  for (const Case& c : cases) {
    LayerBitrateConfig layer;
    layer.width = c.width;
    layer.height = c.height;
    layer.min_bps = 400000;
    layer.target_bps = 700000;
    layer.max_bps = 1000000;
    EXPECT_EQ(
        ApplyCompressionRatio(params, c.codec, c.preset, &layer, &FakeResolve),
        c.applied)
        << c.name;
    EXPECT_EQ(layer.max_bps, c.max) << c.name;
    if (c.applied && c.max == 500000) {
      EXPECT_EQ(layer.target_bps, 350000);
      EXPECT_EQ(layer.min_bps, 200000);
    }
  }
  // A zero ratio applies nothing.
  params.codec_resolution_bitrate_compression_ratio[1] = {{0, 0.0f}};
  LayerBitrateConfig layer;
  layer.width = 1280;
  layer.height = 720;
  layer.max_bps = 1000000;
  EXPECT_FALSE(ApplyCompressionRatio(params, vc1, kEncoderPresetMedium, &layer,
                                     &FakeResolve));
  EXPECT_EQ(layer.max_bps, 1000000);
}

LayerBitrateConfig Limits(int32_t min, int32_t max) {
  LayerBitrateConfig c;
  c.min_bps = min;
  c.max_bps = max;
  return c;
}

TEST(BitrateRulesTest, NetworkAllocatorLimits) {
  const std::vector<LayerBitrateConfig> layers = {
      Limits(450000, 1500000), Limits(0, 0), Limits(150000, 500000),
      Limits(50000, 200000)};
  struct Case {
    uint32_t mask;
    int32_t max;
  } cases[] = {
      {0b0001, 1500000},
      {0b0101, 2000000},
      // Layer 1 has no maximum: the next higher layer with one counts.
      {0b0010, 500000},
      {0b0110, 500000},
      {0b1011, 2200000},
      {0, 0},
  };
  for (const Case& c : cases) {
    NetworkLimits limits = NetworkAllocatorLimits(layers, c.mask);
    EXPECT_EQ(limits.max_enc_bps, c.max) << c.mask;
    EXPECT_EQ(limits.min_enc_bps, 0) << c.mask;  // Smallest over all layers.
  }
  EXPECT_EQ(NetworkAllocatorLimits(
                {Limits(300000, 900000), Limits(100000, 300000)}, 0b1)
                .min_enc_bps,
            100000);
}

TEST(BitrateRulesTest, HysteresisKeepsSmallChanges) {
  struct Case {
    int32_t t, b, target0, allocated0, target, allocated;
  } cases[] = {
      {500000, 500000, 0, 0, 500000, 500000},            // From 0: replaced.
      {520000, 520000, 500000, 500000, 500000, 500000},  // +4 %: kept.
      {530000, 530000, 500000, 500000, 530000, 530000},  // +6 %: replaced.
      {491000, 491000, 500000, 500000, 500000, 500000},  // -1.8 %: kept.
      {485000, 485000, 500000, 500000, 485000, 485000},  // -3 %: replaced.
      {500, 500, 500000, 500000, 1000, 500},  // Targets are at least 1000.
  };
  for (const Case& c : cases) {
    int32_t target = c.target0;
    int32_t allocated = c.allocated0;
    HysteresisUpdate(c.t, c.b, 2, 5, &target, &allocated);
    EXPECT_EQ(target, c.target) << c.t;
    EXPECT_EQ(allocated, c.allocated) << c.t;
  }
}

TEST(BitrateRulesTest, LayerMessageTargetAndReportCodes) {
  EXPECT_EQ(LayerMessageTarget(true, 700000, 3, 1280, 720), 700000);
  EXPECT_EQ(LayerMessageTarget(false, 700000, 3, 1280, 720), 0);
  EXPECT_EQ(LayerMessageTarget(true, 0, 3, 1280, 720), 0);
  EXPECT_EQ(LayerMessageTarget(false, 700000, 4, 1920, 1080), -1);
  EXPECT_EQ(LayerMessageTarget(false, 700000, 4, 1080, 1920), -1);
  EXPECT_EQ(LayerMessageTarget(false, 700000, 3, 1920, 1080), 0);
  EXPECT_EQ(LayerMessageTarget(true, 700000, 4, 1920, 1080), 700000);

  EXPECT_EQ(FallbackReportCode(1), 2);
  EXPECT_EQ(FallbackReportCode(2), 0);
  EXPECT_EQ(FallbackReportCode(3), 3);
  EXPECT_EQ(FallbackReportCode(4), 1);
  EXPECT_FALSE(FallbackReportCode(0));
  EXPECT_FALSE(FallbackReportCode(5));
}

TEST(BitrateRulesTest, DemandMasks) {
  EXPECT_EQ(PresentLayerBits({0, 1, 2}), 0b111u);
  EXPECT_EQ(PresentLayerBits({33}), 0b10u);
  EXPECT_EQ(PresentLayerBits({}), 0u);
  EXPECT_EQ(DemandMaskInForce(-1, 0b101, 3), 0b101u);
  EXPECT_EQ(DemandMaskInForce(0b1111, 0b101, 3), 0b111u);
  EXPECT_EQ(DemandMaskInForce(0, 0b101, 3), 0u);
  EXPECT_EQ(DemandMaskInForce(-2, 0, 32), 0xFFFFFFFEu);
}

TEST(DemandWaitTest, FirstCheckDecidesThenMaskAndTimeout) {
  struct Case {
    bool only_without_default;
    std::optional<int32_t> default_demand;
    bool waiting;
  } first[] = {
      {false, std::nullopt, true},
      {false, 3, true},
      {true, std::nullopt, false},
      {true, 0, true},
      {true, 3, false},
  };
  for (const Case& c : first) {
    NBRDemandWait wait;
    EXPECT_EQ(
        wait.Check(1000, -1, c.only_without_default, c.default_demand, 500),
        c.waiting);
  }
  NBRDemandWait wait;
  ASSERT_TRUE(wait.Check(1000, -1, false, std::nullopt, 500));
  EXPECT_TRUE(wait.Check(1499, -1, false, std::nullopt, 500));
  EXPECT_TRUE(wait.Check(1499, 0, false, std::nullopt, 500));
  EXPECT_FALSE(wait.Check(1499, 0b1, false, std::nullopt, 500));
  EXPECT_FALSE(wait.Check(1500, -1, false, std::nullopt, 500));
  // Without a positive timeout the wait lasts until a demand arrives.
  NBRDemandWait endless;
  ASSERT_TRUE(endless.Check(1000, -1, false, std::nullopt, 0));
  EXPECT_TRUE(endless.Check(1000 + 86400000, -1, false, std::nullopt, 0));
}

TEST(RcQualityModeTest, ParameterRangesAndWindow) {
  RcQualityModeParams p{true, 1000, 10000, 0.8f};
  EXPECT_TRUE(p.Valid());
  EXPECT_EQ(p.WindowCapacity(), 60u);
  struct Case {
    RcQualityModeParams params;
    bool valid;
  } cases[] = {
      {{true, 99, 10000, 0.8f}, false},    {{true, 100, 10000, 0.8f}, true},
      {{true, 100000, 10000, 0.1f}, true}, {{true, 100001, 10000, 0.8f}, false},
      {{true, 1000, 9999, 0.8f}, false},   {{true, 1000, 10000, 1.0f}, true},
      {{true, 1000, 10000, 1.01f}, false}, {{true, 1000, 10000, 0.09f}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.params.Valid(), c.valid) << c.params.min_duration_ms;
  EXPECT_EQ((RcQualityModeParams{true, 10, 10000, 0.5f}).WindowCapacity(), 1u);
}

TEST(RcQualityModeTest, SwitchesOnAfterASteadyWindowAndOffAtOnce) {
  const RcQualityModeParams p{true, 1000, 10000, 0.8f};
  NBRRcQualityModeLayer layer(p.WindowCapacity());
  int64_t now = 20000;
  // 30 fps at 90 % of the configured bitrate: on once the window holds 30
  // frames of the last second.
  int frames = 0;
  while (!layer.Update(now, 900000, 1000000, 30, p) && frames < 100) {
    now += 33;
    ++frames;
  }
  EXPECT_EQ(frames, 29);
  // One frame below the threshold switches it off.
  EXPECT_FALSE(layer.Update(now += 33, 700000, 1000000, 30, p));
  // Back above: the window must clear of the low sample, and the switch
  // interval from the switch-off must pass.
  const int64_t off_at = now;
  while (!layer.Update(now += 33, 900000, 1000000, 30, p) &&
         now < off_at + 20000) {
  }
  EXPECT_GE(now - off_at, 10000);
  EXPECT_LT(now - off_at, 10000 + 33);
  // A configured bitrate below 1 counts as a zero ratio.
  EXPECT_FALSE(layer.Update(now += 33, 900000, 0, 30, p));
  layer.Reset(now);
  EXPECT_FALSE(layer.on());
}

}  // namespace nbr_video_bitrate_analysis_rules_test
}  // namespace nbr
