#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "stats/model/rtcstats_objects.h"
#include "stats/stream_stats/stream_stats_parser.h"

namespace vexo {
namespace {

namespace fin = stream_field;

TEST(InboundAudioStatsExtractorTest, EmptyObjectWritesZerosAndFixedFields) {
  RTCInboundRtpStreamStats in("in", 0);
  StreamStatsState state;
  // Figures of an earlier report are overwritten with 0.
  state.audio_remote_rx_quality = 5;
  state.audio_bandwidth = 3.5f;
  state.audio_rtt_ms = 40;
  state.audio_jitter_ms = 9;
  state.audio_recv_bitrate = 64000;
  state.audio_stall_count = 2;
  state.qos_qdelay_jitter = 7;
  // The two state figures copied only when present keep their values.
  state.downlink_send_side_bwe = 1200;
  state.recv_fraction_net_loss_ratio = 0.25;
  StreamStatsRecord record;
  ExtractInboundAudioStats(in, &state, &record);

  EXPECT_EQ(*record.Get<fin::remote_rx_quality>(), 0u);
  EXPECT_EQ(*record.Get<fin::remote_tx_quality>(), 0u);
  EXPECT_EQ(*record.Get<fin::local_rx_quality>(), 0u);
  EXPECT_EQ(*record.Get<fin::bandwidth>(), 0.0);
  EXPECT_EQ(*record.Get<fin::rttms>(), 0);
  EXPECT_EQ(*record.Get<fin::cap_to_enc_elapse>(), 0);
  EXPECT_EQ(*record.Get<fin::qos_qdelay_jitter>(), 0);
  EXPECT_EQ(*record.Get<fin::jitter>(), 0.0);
  EXPECT_EQ(*record.Get<fin::fractionLost>(), 0.0);
  EXPECT_EQ(*record.Get<fin::inbound_fixed_one>(), 1.0);
  EXPECT_EQ(*record.Get<fin::inbound_fixed_zero>(), 0.0);
  EXPECT_EQ(record.PresentCount(), 11);
  EXPECT_FALSE(record.Has(fin::ssrc));
  EXPECT_FALSE(record.Has(fin::stall_start_time));

  EXPECT_EQ(state.audio_remote_rx_quality, 0);
  EXPECT_EQ(state.audio_bandwidth, 0.0f);
  EXPECT_EQ(state.audio_rtt_ms, 0);
  EXPECT_EQ(state.audio_jitter_ms, 0);
  EXPECT_EQ(state.audio_recv_bitrate, 0u);
  EXPECT_EQ(state.audio_stall_count, 0u);
  EXPECT_EQ(state.qos_qdelay_jitter, 0);
  EXPECT_EQ(state.downlink_send_side_bwe, 1200u);
  EXPECT_EQ(state.recv_fraction_net_loss_ratio, 0.25);
}

TEST(InboundAudioStatsExtractorTest, ValuesFollowTheirConversionRules) {
  RTCInboundRtpStreamStats in("in", 0);
  in.remote_rx_quality = -1;
  in.remote_tx_quality = 3;
  in.local_rx_quality = -2;
  in.network_quality = 4;
  in.rttms = 0x80000000u;
  in.bandwidth = 1.0 / 3.0;
  in.fraction_lost = 0.125;
  in.ssrc = 1234u;
  in.packets_lost = -5;
  in.stuck_times = uint64_t{4294967296};
  in.active_length = uint64_t{4294967297};
  in.dtx_ms = uint64_t{0xFFFFFFFFFFFFFFFF};
  in.downlink_media_br = 0xFFFFFFFEu;
  in.packet_trigger = true;
  in.downlink_send_side_bwe = 800u;
  in.fraction_net_loss_ratio = 0.5;
  in.stall_start_time = std::vector<int64_t>{};
  in.stall_segment_duration = std::vector<uint32_t>{30, 40};
  StreamStatsState state;
  StreamStatsRecord record;
  ExtractInboundAudioStats(in, &state, &record);

  // A negative grade reaches the record bit for bit and the state as 0.
  EXPECT_EQ(*record.Get<fin::remote_rx_quality>(), 4294967295u);
  EXPECT_EQ(state.audio_remote_rx_quality, 0);
  EXPECT_EQ(*record.Get<fin::remote_tx_quality>(), 3u);
  EXPECT_EQ(state.audio_remote_tx_quality, 3);
  EXPECT_EQ(*record.Get<fin::local_rx_quality>(), 4294967294u);
  EXPECT_EQ(state.audio_local_rx_quality, -2);
  EXPECT_EQ(state.audio_network_quality, 4);
  EXPECT_EQ(*record.Get<fin::rttms>(), INT32_MIN);
  EXPECT_EQ(*record.Get<fin::bandwidth>(), 1.0 / 3.0);
  EXPECT_EQ(state.audio_bandwidth, static_cast<float>(1.0 / 3.0));
  EXPECT_EQ(*record.Get<fin::fractionLost>(), 0.125);
  EXPECT_EQ(state.audio_fraction_lost, 0.125f);
  EXPECT_EQ(*record.Get<fin::ssrc>(), 1234u);
  EXPECT_EQ(*record.Get<fin::packetsLost>(), -5);
  EXPECT_EQ(*record.Get<fin::stuck_times>(), 0u);
  EXPECT_EQ(*record.Get<fin::active_length>(), 1u);
  EXPECT_FALSE(record.Has(fin::stuck_length));
  EXPECT_EQ(*record.Get<fin::dtx_ms>(), -1);
  EXPECT_EQ(*record.Get<fin::downlinkMediaBr>(), -2);
  EXPECT_TRUE(*record.Get<fin::packet_trigger>());
  EXPECT_EQ(state.downlink_send_side_bwe, 800u);
  EXPECT_EQ(state.recv_fraction_net_loss_ratio, 0.5);
  // A defined empty sequence is an empty list; the whole list otherwise.
  ASSERT_TRUE(record.Has(fin::stall_start_time));
  EXPECT_TRUE(record.Get<fin::stall_start_time>()->empty());
  EXPECT_EQ(*record.Get<fin::stall_segment_duration>(),
            (std::vector<uint32_t>{30, 40}));
}

TEST(InboundAudioStatsExtractorTest, JitterInMillisecondsAndRounded) {
  struct Case {
    double seconds;
    double record_ms;
    int32_t state_ms;
  };
  for (const Case& c :
       {Case{0.0123, 12.3, 12}, Case{0.0125, 12.5, 13}, Case{0.0, 0.0, 0}}) {
    RTCInboundRtpStreamStats in("in", 0);
    in.jitter = c.seconds;
    StreamStatsState state;
    StreamStatsRecord record;
    ExtractInboundAudioStats(in, &state, &record);
    EXPECT_NEAR(*record.Get<fin::jitter>(), c.record_ms, 1e-9) << c.seconds;
    EXPECT_EQ(state.audio_jitter_ms, c.state_ms) << c.seconds;
  }
}

TEST(InboundAudioStatsExtractorTest, OctetDeltaAcrossReports) {
  struct Step {
    bool present;
    uint64_t bytes;
    int64_t delta;
    uint64_t previous;
  };
  const Step kSteps[] = {
      {true, 1000, 1000, 1000}, {true, 1500, 500, 1500},
      {true, 700, 0, 700},  // a restarted counter
      {false, 0, 0, 0},     // absent: the next delta is the whole counter
      {true, 300, 300, 300},
  };
  StreamStatsState state;
  for (const Step& s : kSteps) {
    RTCInboundRtpStreamStats in("in", 0);
    if (s.present)
      in.bytes_received = s.bytes;
    StreamStatsRecord record;
    ExtractInboundAudioStats(in, &state, &record);
    EXPECT_EQ(state.audio_octets_delta, s.delta) << s.bytes;
    EXPECT_EQ(state.audio_last_octets, s.previous) << s.bytes;
  }
}

}  // namespace
}  // namespace vexo
