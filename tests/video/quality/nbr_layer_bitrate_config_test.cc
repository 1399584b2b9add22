#include "video/quality/nbr_layer_bitrate_config.h"

#include <algorithm>

#include "gtest/gtest.h"
#include "media_engine/config/vexortc_engine_configure.h"

namespace nbr {
namespace nbr_layer_bitrate_config_test {

using nbr_layer_bitrate::PreferredDemandLevel;
using nbr_layer_bitrate::ReorderByDemandLevel;
using nbr_layer_bitrate::ReverseBits32;
using nbr_layer_bitrate::ReverseLowBits;

TEST(LayerBitrateConfigTest, TextFormPrintsAllLayersInOneBracePair) {
  std::vector<LayerBitrateConfig> layers = {
      {320, 180, 100000, 300000, 200000, 15, 2},
      {1280, 720, 450000, 1000000, 750000, 30, 0}};
  EXPECT_EQ(LayerBitrateConfigText(layers),
            "{[res: 320x180, fps:15, Bitrate min: 100000, target: 200000, "
            "max: 300000][res: 1280x720, fps:30, Bitrate min: 450000, "
            "target: 750000, max: 1000000]}");
  EXPECT_EQ(LayerBitrateConfigText({}), "{}");
}

TEST(LayerBitrateConfigTest, TextFormPrintsSizesUnsigned) {
  LayerBitrateConfig layer;
  layer.width = -1;
  EXPECT_NE(LayerBitrateConfigText({layer}).find("18446744073709551615x0"),
            std::string::npos);
}

TEST(LayerBitrateConfigTest, WithoutSimFallbackSectionEveryMemberIsAbsent) {
  NBREngineConfigure engine;
  ASSERT_EQ(engine.Parse(R"({"engine_VPM": {"ondemand": {"enable": true}}})"),
            0);
  SimFallbackConfig c = SimFallbackConfig::FromEngineConfig(engine.simfallback);
  EXPECT_FALSE(c.force_enable);
  EXPECT_FALSE(c.dn_bwe_ms);
  EXPECT_FALSE(c.up_bwe_ms);
  EXPECT_FALSE(c.bwe_frames);
  EXPECT_FALSE(c.threshold);
  EXPECT_FALSE(c.resume_buffer);
  EXPECT_FALSE(c.adjust_interval);
  EXPECT_FALSE(c.start_wait);
}

TEST(LayerBitrateConfigTest, SimFallbackTenthsBecomeFactors) {
  NBREngineConfigure engine;
  ASSERT_EQ(engine.Parse(R"({"engine_VPM": {"simfallback": {
      "force_enable": true, "up_bwe_ms": 2500, "threshold": 13,
      "resume_buffer": 12, "adjust_interval": 20000, "start_wait": 0}}})"),
            0);
  SimFallbackConfig c = SimFallbackConfig::FromEngineConfig(engine.simfallback);
  ASSERT_TRUE(c.force_enable);
  EXPECT_TRUE(*c.force_enable);
  EXPECT_EQ(c.up_bwe_ms, 2500);
  EXPECT_FLOAT_EQ(*c.threshold, 1.3f);
  EXPECT_FLOAT_EQ(*c.resume_buffer, 1.2f);
  EXPECT_FLOAT_EQ(*c.adjust_interval, 20000.0f);
  EXPECT_EQ(c.start_wait, 0);
  EXPECT_FALSE(c.dn_bwe_ms);
}

TEST(LayerBitrateConfigTest, AllocationConfigDefaults) {
  BitrateAllocationConfig c;
  EXPECT_EQ(c.bitrate_threshold, 800000);
  EXPECT_FLOAT_EQ(c.start_factor, 1.5f);
  EXPECT_EQ(c.hold_time_ms, -1);
}

TEST(LayerBitrateHelpersTest, BitReversal) {
  EXPECT_EQ(ReverseBits32(1u), 0x80000000u);
  EXPECT_EQ(ReverseBits32(0b110u), 0x60000000u);
  // A set holding layer 0 is larger than any set without it.
  EXPECT_GT(ReverseBits32(0b001u), ReverseBits32(0b110u));
  EXPECT_EQ(ReverseLowBits(0b001u, 3), 0b100u);
  EXPECT_EQ(ReverseLowBits(0b011u, 3), 0b110u);
  EXPECT_EQ(ReverseLowBits(0b1u, 0), 0u);
  EXPECT_EQ(ReverseLowBits(0b1u, 33), 0u);
  EXPECT_EQ(ReverseLowBits(1u, 32), 0x80000000u);
}

TEST(LayerBitrateHelpersTest, PreferredDemandLevel) {
  struct Case {
    std::vector<int32_t> counts;
    float threshold;
    int32_t level;
  } cases[] = {
      {{}, 0.5f, -1},
      {{0, 0, 0}, 0.5f, 2},
      {{6, 2, 2}, 0.5f, 0},
      {{5, 5, 0}, 0.5f, 2},  // 0.5 is not above 0.5.
      {{1, 8, 1}, 0.5f, 1},
      {{1, 1, 8}, 0.5f, 2},  // The last level is never
                             // tested.
      {{3}, 0.1f, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PreferredDemandLevel(c.counts, c.threshold), c.level)
        << ::testing::PrintToString(c.counts);
  }
}

std::vector<LayerBitrateConfig> LayersWithIndices(std::vector<int32_t> idx) {
  std::vector<LayerBitrateConfig> layers(idx.size());
  for (size_t i = 0; i < idx.size(); ++i)
    layers[i].index = idx[i];
  return layers;
}

TEST(LayerBitrateHelpersTest, ReorderGroupsByPreferredLevel) {
  // Smallest first with falling indices (index 0 is the largest layer).
  auto layers = LayersWithIndices({0, 1, 2});
  const std::vector<int32_t> base = {2, 1, 0};
  EXPECT_EQ(ReorderByDemandLevel(base, layers, 1),
            (std::vector<int32_t>{1, 2, 0}));
  EXPECT_EQ(ReorderByDemandLevel(base, layers, 0),
            (std::vector<int32_t>{2, 0, 1}));
  EXPECT_EQ(ReorderByDemandLevel(base, layers, 2),
            (std::vector<int32_t>{2, 1, 0}));
  EXPECT_EQ(ReorderByDemandLevel(base, layers, -1),
            (std::vector<int32_t>{2, 1, 0}));
}

TEST(LayerBitrateHelpersTest, ReorderIsAlwaysAPermutation) {
  // Rising and falling indices, repeated indices, every level.
  const std::vector<std::vector<int32_t>> layouts = {
      {0, 1, 2}, {2, 1, 0}, {0, 0, 1}, {1, 0, 1, 0}, {3, 1, 2, 0}};
  for (const auto& indices : layouts) {
    auto layers = LayersWithIndices(indices);
    std::vector<int32_t> identity(indices.size());
    for (size_t i = 0; i < identity.size(); ++i)
      identity[i] = static_cast<int32_t>(i);
    std::vector<int32_t> base = identity;
    for (int32_t c = -1; c <= static_cast<int32_t>(indices.size()); ++c) {
      for (int pass = 0; pass < 2; ++pass) {
        std::vector<int32_t> order = ReorderByDemandLevel(base, layers, c);
        std::vector<int32_t> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, identity)
            << "indices " << ::testing::PrintToString(indices) << " c " << c;
        std::reverse(base.begin(), base.end());
      }
    }
  }
}

TEST(LayerBitrateHelpersTest, StampedSamplesUseTheCallersClock) {
  NbrStampedSamples samples(10);
  samples.SetNow(1000);
  samples.Add(5);
  samples.SetNow(2000);
  samples.Add(9);
  EXPECT_EQ(samples.Max(3000), 9);
  EXPECT_EQ(samples.Min(3000), 5);
  samples.SetNow(3500);
  // Only the sample of 2000 is younger than 2000 ms.
  EXPECT_EQ(samples.Min(2000), 9);
}

}  // namespace nbr_layer_bitrate_config_test
}  // namespace nbr
