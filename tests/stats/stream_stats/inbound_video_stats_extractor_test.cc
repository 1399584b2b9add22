#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "stats/model/rtcstats_objects.h"
#include "stats/stream_stats/stream_stats_parser.h"

namespace vexo {
namespace {

namespace fiv = stream_field;

TEST(InboundVideoStatsExtractorTest, EmptyObjectWritesOnlyTheEveryCallRows) {
  RTCInboundRtpStreamStats in("in", 0);
  StreamStatsState state;
  state.video_last_octets = 1500;
  state.remote_rx_quality = 4;
  state.jitter_ms = 9;
  state.downlink_send_side_bwe = 77;
  state.recv_fraction_net_loss_ratio = 0.5;
  state.remote_video_decreased = true;
  StreamStatsRecord record;
  ExtractInboundVideoStats(in, &state, &record);

  // The inbound type defines its playout delay bounds (-1) from the start.
  EXPECT_EQ(record.PresentCount(), 8);
  EXPECT_EQ(*record.Get<fiv::playout_delay_min>(), -1);
  EXPECT_EQ(*record.Get<fiv::bandwidth>(), 0.0);
  EXPECT_EQ(*record.Get<fiv::rttms>(), 0);
  EXPECT_EQ(*record.Get<fiv::half_total_rtt_ms>(), 0u);
  EXPECT_EQ(*record.Get<fiv::cap_to_enc_elapse>(), 0);
  EXPECT_EQ(*record.Get<fiv::qos_qdelay_jitter>(), 0);
  EXPECT_EQ(*record.Get<fiv::total_delay>(), 0);
  EXPECT_EQ(state.video_last_octets, 0u);
  EXPECT_EQ(state.video_octets_delta, 0);
  EXPECT_EQ(state.remote_rx_quality, 0);
  EXPECT_EQ(state.jitter_ms, 0);
  EXPECT_EQ(state.bandwidth, 0.0f);
  // The rows copied only when present keep what the state held.
  EXPECT_EQ(state.downlink_send_side_bwe, 77u);
  EXPECT_EQ(state.recv_fraction_net_loss_ratio, 0.5);
  EXPECT_TRUE(state.remote_video_decreased);
}

TEST(InboundVideoStatsExtractorTest, ValuesFollowTheirConversionRules) {
  RTCInboundRtpStreamStats in("in", 0);
  in.remote_rx_quality = -1;
  in.local_rx_quality = -1;
  in.rttms = 0xFFFFFFFFu;
  in.total_rtt_ms = 7u;
  in.jitter = 2.5;
  in.pli_count = 9u;
  in.fraction_lost = 0.25;
  in.downlink_send_side_bwe = 0x80000000u;
  in.rev_ltr_info = std::vector<uint32_t>{3, 0, 7};
  in.e2e_delay_ms = 40u;
  in.cap_to_enc_elapse = 15u;
  StreamStatsState state;
  state.video_receive_values.video_recv_state_1015 = 30;
  StreamStatsRecord record;
  ExtractInboundVideoStats(in, &state, &record);

  EXPECT_EQ(state.remote_rx_quality, 0);
  EXPECT_EQ(state.local_rx_quality, -1);
  // Same width: the unsigned round trip reads as -1.
  EXPECT_EQ(*record.Get<fiv::rttms>(), -1);
  EXPECT_EQ(state.rtt_ms, -1);
  EXPECT_EQ(*record.Get<fiv::half_total_rtt_ms>(), 3u);
  EXPECT_EQ(state.half_total_rtt_ms, 3u);
  EXPECT_EQ(*record.Get<fiv::totalRttMS>(), 7u);
  EXPECT_EQ(state.jitter_ms, 3);
  EXPECT_EQ(*record.Get<fiv::jitter>(), 2.5);
  EXPECT_EQ(*record.Get<fiv::pliCount>(), 9u);
  EXPECT_EQ(*record.Get<fiv::firCount>(), 9u);
  EXPECT_EQ(state.fraction_lost, 0.25f);
  EXPECT_EQ(*record.Get<fiv::fractionLost>(), 0.25);
  EXPECT_EQ(*record.Get<fiv::downlinkSendSideBwe>(),
            std::numeric_limits<int32_t>::min());
  EXPECT_EQ(state.downlink_send_side_bwe, 0x80000000u);
  EXPECT_EQ(*record.Get<fiv::rev_ltr_info>(), (std::vector<uint32_t>{3, 0, 7}));
  EXPECT_EQ(*record.Get<fiv::total_delay>(), 85);
}

TEST(InboundVideoStatsExtractorTest, RoundedJitterTable) {
  struct Case {
    double jitter;
    int32_t expected;
  } cases[] = {{2.5, 3},    {2.49, 2},         {-2.5, -2},
               {0.0125, 0}, {std::nan(""), 0}, {1e30, -1}};
  for (const Case& c : cases) {
    RTCInboundRtpStreamStats in("in", 0);
    in.jitter = c.jitter;
    StreamStatsState state;
    StreamStatsRecord record;
    ExtractInboundVideoStats(in, &state, &record);
    // Beyond the 64-bit range the nearest end, then its low 32 bits.
    EXPECT_EQ(state.jitter_ms, c.expected) << c.jitter;
  }
}

// The octet counter's growth never goes below 0 on the receiving side: a
// restarted counter gives 0 and becomes the new previous one.
TEST(InboundVideoStatsExtractorTest, DeltaSinceLastReportWithARestart) {
  StreamStatsState state;
  state.video_last_octets = 1500;
  const struct {
    uint64_t counter;
    int64_t delta;
  } steps[] = {{1000, 0}, {1200, 200}, {5000, 3800}};
  for (const auto& step : steps) {
    RTCInboundRtpStreamStats in("in", 0);
    in.bytes_received = step.counter;
    StreamStatsRecord record;
    ExtractInboundVideoStats(in, &state, &record);
    EXPECT_EQ(state.video_octets_delta, step.delta);
    EXPECT_EQ(state.video_last_octets, step.counter);
  }
}

}  // namespace
}  // namespace vexo
