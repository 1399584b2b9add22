#include "video/nbr_video_gear_analysis.h"

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/rtc/clock.h"
#include "gtest/gtest.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "video/nbr_video_gear_analysis_adapter.h"
#include "video/nbr_video_pre_analysis_node.h"

namespace nbr {
namespace nbr_video_gear_analysis_test {

const EncoderChoice kOpenH264{MakeVideoCodecConfig(0, 1, 2, 2),
                              kEncoderPresetMedium};
const EncoderChoice kX264{MakeVideoCodecConfig(0, 1, 2, 3), kEncoderPresetFast};
const EncoderChoice kHardware{MakeVideoCodecConfig(0, 2, 5, 5),
                              kEncoderPresetMedium};

GearRequest Request(int32_t reason, int32_t direction, int32_t target) {
  GearRequest request;
  request.reason = reason;
  request.direction = direction;
  request.target_bps = target;
  request.max_bitrate = 2000000;
  request.width = 1280;
  request.height = 720;
  request.max_framerate = 15;
  request.min_framerate = 4;
  request.allowed = {kOpenH264};
  return request;
}

struct GearFixture {
  rtc::SimulatedClock clock{int64_t{7000} * 1000};
  NBRVideoGearAnalysis gear{GearParams(), &clock};
};

TEST(NBRVideoGearAnalysisTest, InitialGearByBitrate) {
  struct Case {
    int32_t bitrate;
    int32_t width, height, fps, gear_bitrate;
  };
  const Case cases[] = {
      {1600000, 1280, 720, 15, 1600000}, {1599999, 1280, 720, 9, 1400000},
      {1500000, 1280, 720, 9, 1400000},  {1200000, 960, 540, 15, 1200000},
      {200000, 480, 270, 12, 200000},    {199999, 480, 270, 12, 200000},
      {1, 480, 270, 12, 200000},
  };
  for (const Case& c : cases) {
    GearFixture f;
    ASSERT_TRUE(f.gear.ResetPosition(kOpenH264, c.bitrate, std::nullopt));
    const GearTableEntry& g = f.gear.current();
    EXPECT_EQ(c.width, g.width) << c.bitrate;
    EXPECT_EQ(c.height, g.height) << c.bitrate;
    EXPECT_EQ(c.fps, g.framerate) << c.bitrate;
    EXPECT_EQ(c.gear_bitrate, g.bitrate) << c.bitrate;
  }
}

TEST(NBRVideoGearAnalysisTest, ResetNeedsAGearCodecAndABitrate) {
  GearFixture f;
  EXPECT_FALSE(f.gear.ResetPosition(kOpenH264, 0, std::nullopt));
  EXPECT_FALSE(f.gear.ResetPosition(kHardware, 1000000, std::nullopt));
  EXPECT_FALSE(f.gear.ResetPosition(kOpenH264, 1000000, std::make_pair(0, 0)));
  EXPECT_FALSE(
      f.gear.ResetPosition(EncoderChoice{kOpenH264.config, kEncoderPresetFast},
                           1000000, std::nullopt));
  EXPECT_FALSE(f.gear.valid());
  ASSERT_TRUE(f.gear.ResetPosition(kX264, 1000000, std::nullopt));
  EXPECT_EQ(kX264.config, f.gear.current().config);
  // A valid software gear is not reset again.
  ASSERT_TRUE(f.gear.ResetPosition(kOpenH264, 1600000, std::nullopt));
  EXPECT_EQ(1000000, f.gear.current().bitrate);

  // Hardware gears only when allowed, and then on every reset.
  GearParams params;
  params.allow_hardware = true;
  NBRVideoGearAnalysis hw(params, &f.clock);
  ASSERT_TRUE(hw.ResetPosition(kHardware, 1000000, std::nullopt));
  EXPECT_FLOAT_EQ(1.0f, hw.current().cost);
  ASSERT_TRUE(hw.ResetPosition(kHardware, 1600000, std::nullopt));
  EXPECT_EQ(1600000, hw.current().bitrate);
}

// The table's cost holds until SetResolution recomputes it.
TEST(NBRVideoGearAnalysisTest, CostOfTheTableUntilResized) {
  GearFixture f;
  ASSERT_TRUE(f.gear.ResetPosition(kOpenH264, 1600000, std::nullopt));
  EXPECT_FLOAT_EQ(28.35f, f.gear.current().cost);
  EXPECT_FALSE(f.gear.SetResolution(0, 720));
  ASSERT_TRUE(f.gear.SetResolution(1280, 720));
  EXPECT_NEAR(28.67, f.gear.current().cost, 0.005);
  EXPECT_NEAR(28.67, EncodeCost(kOpenH264, 1280, 720), 0.005);
  // Below 240 x 120 the cost stays at one unit's.
  EXPECT_FLOAT_EQ(EncodeCost(kX264, 240, 120), EncodeCost(kX264, 16, 16));
  EXPECT_NEAR((1.4018 - 0.0101 + 1.4902) / 2.88, EncodeCost(kX264, 240, 120),
              1e-5);
  EXPECT_FLOAT_EQ(1.0f, EncodeCost(kHardware, 1920, 1080));
}

TEST(NBRVideoGearAnalysisTest, BitrateUpgradeNeedsTwoHundredKbitAboveTheGear) {
  GearFixture f;
  ASSERT_TRUE(f.gear.ResetPosition(kOpenH264, 1200000, std::nullopt));
  EXPECT_FALSE(f.gear.AdaptUp(Request(kGearReasonBr, kGearUp, 1399999)).first);
  EXPECT_FALSE(
      f.gear.AdaptUp(Request(kGearReasonBr, kGearDown, 1600000)).first);
  const auto up = f.gear.AdaptUp(Request(kGearReasonBr, kGearUp, 1400000));
  ASSERT_TRUE(up.first);
  EXPECT_EQ(1400000, up.second.bitrate);
  EXPECT_EQ(1280, up.second.width);
  EXPECT_EQ(9, up.second.framerate);
}

TEST(NBRVideoGearAnalysisTest, BitrateDowngradeAtEightyPercent) {
  GearFixture f;
  ASSERT_TRUE(f.gear.ResetPosition(kOpenH264, 1000000, std::nullopt));
  EXPECT_FALSE(
      f.gear.AdaptDown(Request(kGearReasonBr, kGearDown, 800001)).first);
  const auto down = f.gear.AdaptDown(Request(kGearReasonBr, kGearDown, 800000));
  ASSERT_TRUE(down.first);
  EXPECT_EQ(800000, down.second.bitrate);
  EXPECT_EQ(9, down.second.framerate);
  // A performance downgrade has no such threshold.
  const auto perf =
      f.gear.AdaptDown(Request(kGearReasonPerf, kGearDown, 790000));
  ASSERT_TRUE(perf.first);
  EXPECT_EQ(600000, perf.second.bitrate);
}

// Overloaded while the bitrate holds: a lower row of the same encoder at a
// smaller size, or first the current gear at the frame rate the encoder
// keeps up with, which a later upgrade takes back. A frame rate the encoder
// sustains above the current one is no downgrade.
TEST(NBRVideoGearAnalysisTest, PerfDowngradeLowersTheFrameRateFirst) {
  GearFixture f;
  ASSERT_TRUE(f.gear.ResetPosition(kOpenH264, 1500000, std::nullopt));
  ASSERT_EQ(9, f.gear.current().framerate);
  GearRequest down = Request(kGearReasonPerf, kGearDown, 1500000);
  down.avg_encode_ms = 150;
  auto result = f.gear.AdaptDown(down);
  ASSERT_TRUE(result.first);
  EXPECT_EQ(1280, result.second.width);
  EXPECT_EQ(1400000, result.second.bitrate);
  EXPECT_EQ(6, result.second.framerate);

  GearRequest up = Request(kGearReasonPerf, kGearUp, 1500000);
  up.avg_encode_ms = 20;
  up.max_encode_ms = 20;
  result = f.gear.AdaptUp(up);
  ASSERT_TRUE(result.first);
  EXPECT_EQ(1400000, result.second.bitrate);
  EXPECT_EQ(9, result.second.framerate);
  EXPECT_FALSE(f.gear.AdaptUp(up).first) << "already there";

  // At 60 ms a frame the encoder sustains 16 fps: no lowering to 15, the
  // next smaller row instead.
  down.avg_encode_ms = 60;
  result = f.gear.AdaptDown(down);
  ASSERT_TRUE(result.first);
  EXPECT_EQ(960, result.second.width);
  EXPECT_EQ(1200000, result.second.bitrate);
  EXPECT_EQ(15, result.second.framerate);
}

// Overloaded with no lower row that keeps up: the lowest row of the
// current table, or of x264's when x264 is allowed.
TEST(NBRVideoGearAnalysisTest, PerfFallbackToTheLowestRow) {
  struct Case {
    std::vector<EncoderChoice> allowed;
    bool pinned;
    VideoCodecConfig config;
    int32_t fps;
  };
  const Case cases[] = {
      {{kOpenH264}, false, kOpenH264.config, 4},
      {{kOpenH264, kX264}, false, kX264.config, 5},
      {{kOpenH264, kX264}, true, kOpenH264.config, 4},
  };
  for (const Case& c : cases) {
    GearFixture f;
    ASSERT_TRUE(f.gear.ResetPosition(kOpenH264, 1600000, std::nullopt));
    GearRequest request = Request(kGearReasonPerf, kGearDown, 1600000);
    request.allowed = c.allowed;
    request.codec_pinned = c.pinned;
    request.avg_encode_ms = 5000;  // no row of any table keeps up
    const auto down = f.gear.AdaptDown(request);
    ASSERT_TRUE(down.first);
    EXPECT_EQ(c.config, down.second.config);
    EXPECT_EQ(200000, down.second.bitrate);
    // Too slow even there: the smallest size, at the rate it sustains.
    EXPECT_EQ(240, down.second.width);
    EXPECT_EQ(120, down.second.height);
    EXPECT_EQ(c.fps, down.second.framerate);
  }
}

TEST(NBRVideoGearAnalysisTest, HistoryTextAndRing) {
  GearFixture f;
  ASSERT_TRUE(f.gear.ResetPosition(kOpenH264, 1200000, std::nullopt));
  EXPECT_EQ("<H264.BP.SW.medium,960x540,15,1200>{br,0,0,1200,20.35,7000}",
            f.gear.HistoryToString(1));
  GearRequest up = Request(kGearReasonPerf, kGearUp, 1600000);
  up.avg_encode_ms = 20;
  up.max_encode_ms = 30;
  for (int i = 0; i < 6; ++i) {
    f.clock.AdvanceTimeMilliseconds(1000);
    GearRequest down = Request(kGearReasonPerf, kGearDown, 1600000);
    f.gear.AdaptDown(down);
    f.gear.AdaptUp(up);
  }
  const std::vector<GearHistoryRecord> records = f.gear.History();
  ASSERT_EQ(5u, records.size());
  for (size_t k = 1; k < records.size(); ++k)
    EXPECT_LE(records[k - 1].time_ms, records[k].time_ms);
  const std::string all = f.gear.HistoryToString(-1);
  EXPECT_EQ(all, f.gear.HistoryToString(9));
  size_t joins = 0;
  for (size_t at = all.find("->"); at != std::string::npos;
       at = all.find("->", at + 2)) {
    ++joins;
  }
  EXPECT_EQ(4u, joins);
}

TEST(NBRVideoRingBufferTest, OverwriteOrRefuse) {
  NBRVideoRingBuffer<int> ring(3, true);
  for (int i = 1; i <= 5; ++i)
    ring.Push(i);
  EXPECT_EQ((std::vector<int>{3, 4, 5}), ring.Snapshot());
  NBRVideoRingBuffer<int> strict(2, false);
  EXPECT_TRUE(strict.Push(1));
  EXPECT_TRUE(strict.Push(2));
  EXPECT_FALSE(strict.Push(3));
  EXPECT_EQ((std::vector<int>{1, 2}), strict.Snapshot());
}

// The statistics reader snapshots the ring while the analysis pushes.
TEST(NBRVideoRingBufferTest, SnapshotsWhilePushing) {
  NBRVideoRingBuffer<GearHistoryRecord> ring;
  std::thread writer([&ring] {
    for (int i = 0; i < 2000; ++i) {
      GearHistoryRecord record;
      record.time_ms = i;
      ring.Push(record);
    }
  });
  for (int i = 0; i < 200; ++i) {
    const std::vector<GearHistoryRecord> records = ring.Snapshot();
    ASSERT_LE(records.size(), 5u);
    for (size_t k = 1; k < records.size(); ++k)
      EXPECT_EQ(records[k - 1].time_ms + 1, records[k].time_ms);
  }
  writer.join();
  EXPECT_EQ(1999, ring.Snapshot().back().time_ms);
}

TEST(NBRVideoGearAnalysisTest, EligibilityAndNames) {
  struct Case {
    int64_t pixels;
    VideoCodecConfig config;
    int32_t preset;
    bool hw_allowed;
    bool eligible;
  };
  const Case cases[] = {
      {129600, kOpenH264.config, 1, false, true},
      {129599, kOpenH264.config, 1, false, false},
      {921600, kOpenH264.config, 0, false, false},
      {921600, kX264.config, 0, false, true},
      {921600, kX264.config, 1, false, false},
      {921600, kHardware.config, 1, false, false},
      {921600, kHardware.config, 0, true, true},
      {921600, MakeVideoCodecConfig(1, 1, 11, 11), 1, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.eligible,
              GearEligible(c.pixels, c.config, c.preset, c.hw_allowed))
        << c.pixels << " " << VideoCodecConfigToString(c.config);
  }
  GearTableEntry gear = GearTable(2)[0];
  EXPECT_EQ("H264.HP.HW.medium", GearName(gear));
  gear.config.profile = 9;
  gear.config.implementation = 0;
  gear.preset = 2;
  EXPECT_EQ("H264.unknown.unknown.unknown", GearName(gear));
}

TEST(NBRVideoGearAnalysisTest, EncodeSizeRoundsToEight) {
  struct Case {
    int32_t w0, h0;
    int64_t pixels;
    int32_t w, h;
  };
  const Case cases[] = {
      {1920, 1080, 960 * 540, 960, 544},  {1280, 720, 960 * 540, 960, 544},
      {1280, 720, 1152 * 648, 1280, 720},  // ratio below 1.5
      {1280, 720, 640 * 360, 640, 360},   {1280, 720, 480 * 270, 480, 272},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::make_pair(c.w, c.h), GearEncodeSize(c.w0, c.h0, c.pixels))
        << c.w0 << "x" << c.h0 << " " << c.pixels;
  }
}

// Through the pre-analysis node: a gear stream follows its target down.
TEST(NBRVideoGearAnalysisAdapterTest, NodeRunsGearsOnTheTarget) {
  constexpr int32_t kId = 31;
  rtc::SimulatedClock clock(int64_t{1000} * 1000000);
  NBRGlobalContext context{0};
  context.add_video_send_pipeline(kId, 1, 1);
  NBRMessageManager manager;
  NBRNodeFactoryRegistry registry;
  NBRPipelineDescription description;
  description.pipeline_id = kId;
  description.pipeline_type = 7;
  NBRPipeline pipeline(&registry, &context, "vpa", &manager, &description);
  auto made = std::make_unique<NBRVideoPreAnalysisNode>(
      nullptr, VideoPreAnalysisParams(), &clock);
  NBRVideoPreAnalysisNode* node = made.get();
  pipeline.add_node(std::move(made));
  NBRVideoSettings& config = context.video_settings();
  config.QualityMode = 3;
  config.AdjustingByBR = 1;
  NBRVideoSendSubpipelineContext* send =
      context.find_video_send_subpipeline_context(kId);
  EncoderConfig layer;
  layer.width = 1280;
  layer.height = 720;
  layer.max_bitrate = 2000000;
  layer.frame_rate = 15;
  send->cfg_enc_params = {layer};
  send->working_enc_params = {layer};
  send->encode_engine_cfg_index_map = {0};
  send->layer_configs = {EncodeLayerConfig{1280, 720, 15}};
  send->send_side_target.encoder_rate_bps = 1500000;
  ASSERT_EQ(0, node->set_state(kReady));
  ASSERT_EQ(0, node->set_state(kPlaying));
  ASSERT_EQ(NBRQualityAnalysisKind::kGear, node->quality_analysis_kind());

  auto push = [&] {
    std::unique_ptr<NBRBuffer> frame = NBRVideoFrame::CreateI420(1280, 720);
    node->on_push(nullptr, frame);
  };
  const NBRSubPipelineStatistics* stats =
      context.find_sub_pipeline_statistics(kId);
  push();
  EXPECT_EQ(15, send->layer_configs[0].frame_rate) << "no decision yet";

  // A drop to 1 Mbit/s places the first gear there, and changes nothing.
  send->send_side_target.encoder_rate_bps = 1000000;
  push();
  EXPECT_TRUE(stats->gear_history_text.empty());
  EXPECT_EQ(15, send->layer_configs[0].frame_rate);

  // At 0.7 Mbit/s the 600 kbit/s gear, held at the layer's size (gears do
  // not change the size here) at the frame rate its bitrate allows.
  send->send_side_target.encoder_rate_bps = 700000;
  push();
  EXPECT_NE(std::string::npos,
            stats->gear_history_text.find("1280x720,4,600>{br,0,0,700,"))
      << stats->gear_history_text;
  EXPECT_EQ(1280, send->layer_configs[0].width);
  EXPECT_EQ(720, send->layer_configs[0].height);
  EXPECT_EQ(4, send->layer_configs[0].frame_rate);
  EXPECT_EQ(MakeVideoCodecConfig(0, 1, 2, 2),
            send->layer_codec_states[0].codec);
}

}  // namespace nbr_video_gear_analysis_test
}  // namespace nbr
