#include "media_engine/congestion_control/resilience_controller.h"

#include <memory>

#include "gtest/gtest.h"
#include "media_engine/congestion_control/nbr_network_bwa.h"
#include "media_engine/congestion_control/network_statistics.h"
#include "media_engine/congestion_control/report_block_statistics.h"
#include "media_engine/net/nbr_session_observer.h"

namespace nbr {
namespace {

constexpr int64_t kRcStartMs = 100000;
constexpr int64_t kRcStepMs = 100;

// A sub-pipeline observer whose targets span [min_bps, max_bps].
std::shared_ptr<NBRSessionObserver> RcObserver(int32_t media_type,
                                               uint32_t min_bps,
                                               uint32_t max_bps) {
  auto observer = std::make_shared<NBRSessionObserver>(7, 0, media_type);
  observer->SetState(false, min_bps, max_bps, 0, 0, 0, kRcStartMs);
  return observer;
}

TargetRateRecord RcTarget(int32_t target_bps, float loss, int32_t rtt_ms) {
  TargetRateRecord target;
  target.target_bitrate_bps = target_bps;
  target.link_quality.loss = loss;
  target.link_quality.fraction_loss = loss;
  target.link_quality.rtt_ms = rtt_ms;
  target.link_quality.measured_rtt_ms = rtt_ms;
  return target;
}

// Tiered allocation, so that each entry's total is split by its controller.
DesiredBwaConfig RcTieredConfig() {
  DesiredBwaConfig config;
  config.desired_bwa = 1;
  return config;
}

// Runs `rounds` allocator updates at a steady link state and returns the
// last allocation of `id`.
BwaAllocation RcRun(NBRNetworkBwa& bwa,
                    uint32_t id,
                    const TargetRateRecord& target,
                    int rounds,
                    int64_t& now_ms) {
  BwaAllocationMap result;
  for (int i = 0; i < rounds; ++i) {
    now_ms += kRcStepMs;
    result = bwa.Update(target, now_ms);
  }
  auto found = result.find(id);
  EXPECT_NE(found, result.end());
  return found == result.end() ? BwaAllocation{} : found->second;
}

TEST(ResilienceControllerTest, NeedsAnObserver) {
  EXPECT_EQ(CreateResilienceController(2, nullptr), nullptr);
}

// The video share of FEC follows the smoothed loss, and a long round trip
// raises it to one FEC packet per media packet where a short one uses half.
TEST(ResilienceControllerTest, AllocatorVideoFecFollowsLossAndRtt) {
  struct Case {
    float loss;
    int32_t rtt_ms;
    int32_t fec_level;
    uint32_t total;
    uint32_t encoder_rate;
  };
  const Case cases[] = {
      // No loss: the whole maximum target goes to the encoder.
      {0.0f, 250, 0, 1000000, 1000000},
      // Loss 12.5 % with a short round trip: half-rate FEC (127 / 255); the
      // split truncates the media share.
      {0.125f, 100, 127, 1498039, 999999},
      // The same loss with a long round trip: full-rate FEC.
      {0.125f, 250, 255, 2000000, 1000000},
      // Heavy loss: full-rate FEC whatever the round trip.
      {0.3f, 100, 255, 2000000, 1000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "loss " << c.loss << " rtt " << c.rtt_ms);
    NBRNetworkBwa bwa(RcTieredConfig(), nullptr, nullptr);
    bwa.AddSubPipeline(3, 2, RcObserver(2, 100000, 1000000));
    int64_t now_ms = kRcStartMs;
    const BwaAllocation entry =
        RcRun(bwa, 3, RcTarget(5000000, c.loss, c.rtt_ms), 80, now_ms);
    EXPECT_EQ(entry.fec1.level, c.fec_level);
    EXPECT_EQ(entry.fec2.level, c.fec_level);
    EXPECT_EQ(entry.fec1.kind, 2);
    EXPECT_EQ(entry.fec2.kind, 3);
    EXPECT_EQ(entry.total, c.total);
    EXPECT_EQ(entry.encoder_rate, c.encoder_rate);
    EXPECT_EQ(entry.remainder, entry.total - entry.encoder_rate);
    EXPECT_EQ(entry.flag, 1);
  }
}

// FEC is not granted at once: the first two lossy rounds give none.
TEST(ResilienceControllerTest, AllocatorVideoFecStartsOnThirdLossyRound) {
  NBRNetworkBwa bwa(RcTieredConfig(), nullptr, nullptr);
  bwa.AddSubPipeline(3, 2, RcObserver(2, 100000, 1000000));
  int64_t now_ms = kRcStartMs;
  const TargetRateRecord lossy = RcTarget(5000000, 0.3f, 250);
  EXPECT_EQ(RcRun(bwa, 3, lossy, 2, now_ms).fec1.level, 0);
  EXPECT_GT(RcRun(bwa, 3, lossy, 1, now_ms).fec1.level, 0);
}

// A short target leaves the encoder its share of what the link gives, the
// FEC the rest.
TEST(ResilienceControllerTest, AllocatorSplitsAShortTarget) {
  NBRNetworkBwa bwa(RcTieredConfig(), nullptr, nullptr);
  bwa.AddSubPipeline(3, 2, RcObserver(2, 100000, 1000000));
  int64_t now_ms = kRcStartMs;
  const BwaAllocation entry =
      RcRun(bwa, 3, RcTarget(800000, 0.3f, 250), 80, now_ms);
  EXPECT_EQ(entry.total, 800000u);
  EXPECT_EQ(entry.encoder_rate, 400000u);
  EXPECT_EQ(entry.remainder, 400000u);
}

// Audio redundancy levels from loss and round trip reach the allocation as
// its granted level.
TEST(ResilienceControllerTest, AllocatorAudioRedundancyFollowsLossAndRtt) {
  struct Case {
    float loss;
    int32_t rtt_ms;
    uint64_t level;
  };
  const Case cases[] = {
      {0.0f, 150, 0}, {0.12f, 150, 1}, {0.3f, 50, 1},
      {0.3f, 150, 2}, {0.6f, 150, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "loss " << c.loss << " rtt " << c.rtt_ms);
    NBRNetworkBwa bwa(RcTieredConfig(), nullptr, nullptr);
    bwa.AddSubPipeline(1, 1, RcObserver(1, 20000, 64000));
    int64_t now_ms = kRcStartMs;
    const BwaAllocation entry =
        RcRun(bwa, 1, RcTarget(5000000, c.loss, c.rtt_ms), 5, now_ms);
    EXPECT_EQ(entry.fw_cnt, c.level);
    EXPECT_EQ(entry.total, 64000u * (c.level + 1));
    EXPECT_EQ(entry.encoder_rate, 64000u);
    // No FEC for audio, only redundancy.
    EXPECT_EQ(entry.fec1.level, 0);
  }
}

// Every mode makes a controller; modes outside 1 to 4 get the video kind.
TEST(ResilienceControllerTest, ModesSelectStrategyKinds) {
  struct Case {
    int mode;
    bool fec;         // Video-like FEC levels.
    bool redundancy;  // Audio redundancy level.
  };
  const Case cases[] = {
      {1, false, false}, {2, true, false}, {3, false, true},
      {0, true, false},  {7, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode);
    auto controller =
        CreateResilienceController(c.mode, RcObserver(2, 100000, 1000000));
    ASSERT_NE(controller, nullptr);
    ResilienceParameterSet set;
    set.strategy_mode = static_cast<uint8_t>(c.mode);
    controller->SetParameters(set);
    controller->SetSubPipelineId(9);
    LinkQualityReport link;
    link.loss = 0.3f;
    link.rtt_ms = 250;
    link.measured_rtt_ms = 250;
    int64_t now_ms = kRcStartMs;
    for (int i = 0; i < 80; ++i) {
      now_ms += kRcStepMs;
      controller->Update(link, 5000000, now_ms);
    }
    BwaAllocation entry;
    entry.total = 2000000;
    controller->MediaRateFor(entry);
    EXPECT_EQ(entry.fec1.level > 0, c.fec);
    EXPECT_EQ(entry.fw_cnt > 0, c.redundancy);
    EXPECT_EQ(controller->GetParameters().strategy_mode, c.mode);
    EXPECT_EQ(controller->GetAllocationRequest(now_ms).sub_pipeline_id, 9u);
  }
}

// The request carries the observer's targets and send rates.
TEST(ResilienceControllerTest, RequestFromObserver) {
  auto observer = RcObserver(4, 150000, 1500000);
  auto controller = CreateResilienceController(1, observer);
  ASSERT_NE(controller, nullptr);
  controller->SetSubPipelineId(5);
  int64_t now_ms = kRcStartMs;
  for (int i = 0; i < 20; ++i) {
    now_ms += kRcStepMs;
    observer->OnPacketSent(11, kSessionPacketMedia, 12500, 1, now_ms);
    observer->OnPacketSent(11, kSessionPacketRetransmission, 1250, 1, now_ms);
  }
  controller->Update(LinkQualityReport{}, 2000000, now_ms);
  const BwaAllocationRequest request = controller->GetAllocationRequest(now_ms);
  EXPECT_EQ(request.sub_pipeline_id, 5u);
  EXPECT_EQ(request.media_type, 4);
  EXPECT_EQ(request.sendable, 1);
  EXPECT_EQ(request.excluded, 0);
  EXPECT_EQ(request.bt, 150000u);
  EXPECT_EQ(request.be, 1500000u);
  EXPECT_LE(request.bt, request.mi);
  EXPECT_LE(request.mi, request.be);
  EXPECT_LE(request.be, request.ma);
  EXPECT_EQ(request.maximum_request_bps, request.ma);
  EXPECT_EQ(request.minimum_request_bps, request.mi);
  EXPECT_GT(request.m, 0u);
  EXPECT_GT(request.r, 0u);
  EXPECT_LT(request.r, request.m);
  EXPECT_EQ(request.realsend, request.m + request.r);
  // Retransmissions are protection the maximum makes room for.
  EXPECT_GT(request.ma, request.be);
}

// Without a target the sub-pipeline takes no part in the allocation.
TEST(ResilienceControllerTest, NoTargetNoRequest) {
  NBRNetworkBwa bwa(RcTieredConfig(), nullptr, nullptr);
  bwa.AddSubPipeline(3, 2, RcObserver(2, 0, 0));
  const BwaAllocationMap result =
      bwa.Update(RcTarget(5000000, 0.0f, 100), kRcStartMs + kRcStepMs);
  EXPECT_TRUE(result.empty());
  const BwaLimits limits = bwa.GetAllocLimits();
  EXPECT_EQ(limits.reported_total_bps, 0u);
}

// The hold flag forces the send factor to its floor; released, it doubles
// back at most once a second.
TEST(ResilienceControllerTest, HoldForcesMinimumSendFactor) {
  auto controller = CreateResilienceController(2, RcObserver(2, 1, 1000000));
  ASSERT_NE(controller, nullptr);
  int64_t now_ms = kRcStartMs;
  controller->Update(LinkQualityReport{}, 1000000, now_ms);
  EXPECT_FLOAT_EQ(controller->GetAllocationRequest(now_ms).factor, 1.0f);
  controller->SetHold(true);
  EXPECT_FLOAT_EQ(controller->GetAllocationRequest(now_ms).factor, 0.2f);
  controller->SetHold(false);
  now_ms += 999;
  EXPECT_FLOAT_EQ(controller->GetAllocationRequest(now_ms).factor, 0.2f);
  now_ms += 1;
  EXPECT_FLOAT_EQ(controller->GetAllocationRequest(now_ms).factor, 0.4f);
}

// With the statistics switch on, the remote side's record for the
// sub-pipeline bounds its media rate.
TEST(ResilienceControllerTest, StatisticsSourceBoundsMedia) {
  auto statistics = std::make_shared<ReportBlockStatistics>();
  NetworkReportRecord record;
  record.source_ssrc = 77;
  record.media_ssrc = 1234;
  record.reported_rate_kbps = 300;
  record.target_bitrate_kbps = 300;
  statistics->StoreRecord(record, 3, kRcStartMs);

  for (bool with_source : {false, true}) {
    SCOPED_TRACE(with_source);
    DesiredBwaConfig config = RcTieredConfig();
    config.video_set.statistics_switch = with_source ? 1 : 0;
    NBRNetworkBwa bwa(config, statistics, nullptr);
    bwa.AddSubPipeline(3, 2, RcObserver(2, 100000, 1000000));
    int64_t now_ms = kRcStartMs;
    const BwaAllocation entry =
        RcRun(bwa, 3, RcTarget(5000000, 0.0f, 100), 1, now_ms);
    EXPECT_EQ(entry.encoder_rate, with_source ? 300000u : 1000000u);
  }
}

// The allocator's statistics view reads the controller's split statistics.
TEST(ResilienceControllerTest, SubPipelineStateFromStrategyStatistics) {
  NBRNetworkBwa bwa(RcTieredConfig(), nullptr, nullptr);
  bwa.AddSubPipeline(3, 2, RcObserver(2, 100000, 1000000));
  int64_t now_ms = kRcStartMs;
  RcRun(bwa, 3, RcTarget(5000000, 0.3f, 250), 80, now_ms);
  const auto [values, percent] = bwa.GetSubPipelineState(3);
  // Split FEC percent and split overhead percent of a full-rate FEC split.
  EXPECT_EQ(values[6], 100u);
  EXPECT_EQ(values[4], 100u);
  EXPECT_EQ(percent, 100);
}

}  // namespace
}  // namespace nbr
