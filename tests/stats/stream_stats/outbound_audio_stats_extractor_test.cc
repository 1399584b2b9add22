#include <gtest/gtest.h>

#include <cstdint>

#include "stats/model/rtcstats_objects.h"
#include "stats/stream_stats/stream_stats_parser.h"

namespace vexo {
namespace {

namespace fout = stream_field;

TEST(OutboundAudioStatsExtractorTest, EmptyObjectSetsExactlyTheZeroRows) {
  RTCOutboundRtpStreamStats out("out", 0);
  StreamStatsState state;
  state.audio_last_octets = 700;
  state.audio_net_jitter_ms = 4;
  state.audio_sent_bitrate = 9;
  state.audio_uplink_lost_rate = 0.5f;
  state.send_fraction_net_loss_ratio = 0.75;
  state.gcc_available_bandwidth = 3000;
  StreamStatsRecord record;
  ExtractOutboundAudioStats(out, &state, &record);

  EXPECT_EQ(record.PresentCount(), 4);
  EXPECT_EQ(*record.Get<fout::local_tx_quality>(), 0);
  EXPECT_EQ(*record.Get<fout::bandwidth>(), 0.0);
  EXPECT_EQ(*record.Get<fout::rttms>(), 0);
  EXPECT_EQ(*record.Get<fout::qos_qdelay_jitter>(), 0);
  EXPECT_EQ(state.audio_last_octets, 0u);
  EXPECT_EQ(state.audio_octets_delta, -700);
  EXPECT_EQ(state.audio_net_jitter_ms, 0);
  EXPECT_EQ(state.audio_sent_bitrate, 0u);
  EXPECT_EQ(state.audio_uplink_lost_rate, 0.0f);
  EXPECT_EQ(state.send_fraction_net_loss_ratio, 0.75);
  EXPECT_EQ(state.gcc_available_bandwidth, 3000u);
}

TEST(OutboundAudioStatsExtractorTest, ValuesFollowTheirConversionRules) {
  RTCOutboundRtpStreamStats out("out", 0);
  out.local_tx_quality = -3;
  out.bytes_sent = uint64_t{500};
  out.rtt = (int64_t{1} << 32) + 5;
  out.fraction_lost = 0.25;
  out.net_jitter = 2.5;
  out.gcc_overuse_report = uint64_t{1} << 63;
  out.downlink_media_br = 4294967295u;
  out.gcc_available_bandwidth = 640u;
  out.fraction_net_loss_ratio = 0.125;
  out.sent_bitrate = 32000u;
  StreamStatsState state;
  state.audio_last_octets = 800;  // a restarted sender
  StreamStatsRecord record;
  ExtractOutboundAudioStats(out, &state, &record);

  EXPECT_EQ(*record.Get<fout::local_tx_quality>(), -3);
  EXPECT_EQ(state.audio_local_tx_quality, -3);
  EXPECT_EQ(state.audio_octets_delta, -300);
  EXPECT_EQ(state.audio_last_octets, 500u);
  EXPECT_EQ(state.audio_rtt_ms, 5);
  EXPECT_EQ(*record.Get<fout::rttms>(), 5);
  EXPECT_EQ(state.audio_fraction_lost, 0.25f);
  EXPECT_EQ(*record.Get<fout::fractionLost>(), 0.25);
  EXPECT_EQ(*record.Get<fout::jitter>(), 2.5);
  EXPECT_EQ(state.audio_net_jitter_ms, 3);
  EXPECT_EQ(*record.Get<fout::gcc_overuse_report>(), INT64_MIN);
  EXPECT_EQ(*record.Get<fout::downlinkMediaBr>(), -1);
  EXPECT_EQ(*record.Get<fout::gcc_available_bandwidth>(), 640u);
  EXPECT_EQ(state.gcc_available_bandwidth, 640u);
  EXPECT_EQ(state.send_fraction_net_loss_ratio, 0.125);
  EXPECT_EQ(state.audio_sent_bitrate, 32000u);
  EXPECT_FALSE(record.Has(fout::packetsSent));

  // A negative jitter rounds toward zero after adding 0.5.
  out.net_jitter = -2.5;
  ExtractOutboundAudioStats(out, &state, &record);
  EXPECT_EQ(state.audio_net_jitter_ms, -2);
  EXPECT_EQ(state.audio_octets_delta, 0);
}

TEST(OutboundAudioStatsExtractorTest, LaterMediaBitrateMemberWinsWhenDefined) {
  RTCOutboundRtpStreamStats out("out", 0);
  out.media_bitratebps = 100;
  StreamStatsState state;
  StreamStatsRecord record;
  ExtractOutboundAudioStats(out, &state, &record);
  EXPECT_EQ(*record.Get<fout::recvMediaBitratebps>(), 100);
  out.media_bitratebps_2 = 200;
  ExtractOutboundAudioStats(out, &state, &record);
  EXPECT_EQ(*record.Get<fout::recvMediaBitratebps>(), 200);
}

}  // namespace
}  // namespace vexo
