#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "stats/model/rtcstats_objects.h"
#include "stats/stream_stats/stream_stats_parser.h"

namespace vexo {
namespace {

namespace fov = stream_field;

TEST(OutboundVideoStatsExtractorTest, EmptyObjectSetsExactlyTheZeroRows) {
  RTCOutboundRtpStreamStats out("out", 0);
  StreamStatsState state;
  state.video_last_octets = 700;
  state.net_jitter_ms = 4;
  state.send_fraction_net_loss_ratio = 0.75;
  state.gcc_available_bandwidth = 3000;
  StreamStatsRecord record;
  ExtractOutboundVideoStats(out, &state, &record);

  EXPECT_EQ(record.PresentCount(), 3);
  EXPECT_EQ(*record.Get<fov::bandwidth>(), 0.0);
  EXPECT_EQ(*record.Get<fov::rttms>(), 0);
  EXPECT_EQ(*record.Get<fov::qos_qdelay_jitter>(), 0);
  EXPECT_EQ(state.video_last_octets, 0u);
  EXPECT_EQ(state.video_octets_delta, -700);
  EXPECT_EQ(state.net_jitter_ms, 0);
  EXPECT_EQ(state.send_fraction_net_loss_ratio, 0.75);
  EXPECT_EQ(state.gcc_available_bandwidth, 3000u);
}

TEST(OutboundVideoStatsExtractorTest, ValuesFollowTheirConversionRules) {
  RTCOutboundRtpStreamStats out("out", 0);
  out.bytes_sent = uint64_t{1000};
  out.rtt = (int64_t{1} << 32) + 5;
  out.enc_bitratebps = -1999;
  out.net_jitter = 2.5;
  out.pli_count = 4u;
  out.frames_drop_feedback_by_pacer = std::vector<uint32_t>{3, 0, 7};
  out.frames_dropby_capturer = std::vector<uint32_t>{};
  out.gcc_overuse_report = uint64_t{1} << 63;
  out.downlink_media_br = 4294967295u;
  out.gcc_available_bandwidth = 640u;
  StreamStatsState state;
  state.video_last_octets = 1500;
  StreamStatsRecord record;
  ExtractOutboundVideoStats(out, &state, &record);

  // Plain delta: a sender whose counter went back gives a negative delta.
  EXPECT_EQ(state.video_octets_delta, -500);
  EXPECT_EQ(state.video_last_octets, 1000u);
  EXPECT_EQ(*record.Get<fov::rttms>(), 5);
  EXPECT_EQ(state.rtt_ms, 5);
  EXPECT_EQ(state.enc_bitrate_kbps, -1);
  EXPECT_EQ(*record.Get<fov::codecBitratebps>(), 4294965297u);
  EXPECT_EQ(state.net_jitter_ms, 3);
  EXPECT_EQ(*record.Get<fov::jitter>(), 2.5);
  EXPECT_EQ(*record.Get<fov::pliCount>(), 4u);
  EXPECT_EQ(*record.Get<fov::firCount>(), 4u);
  EXPECT_EQ(*record.Get<fov::frames_drop_feedback_by_pacer>(),
            (std::vector<uint32_t>{3, 0, 7}));
  // A defined empty list sets the field to an empty list.
  ASSERT_TRUE(record.Get<fov::frames_dropby_capturer>());
  EXPECT_TRUE(record.Get<fov::frames_dropby_capturer>()->empty());
  EXPECT_EQ(*record.Get<fov::gcc_overuse_report>(), INT64_MIN);
  EXPECT_EQ(*record.Get<fov::downlinkMediaBr>(), -1);
  EXPECT_EQ(*record.Get<fov::gcc_available_bandwidth>(), 640u);
  EXPECT_EQ(state.gcc_available_bandwidth, 640u);
}

TEST(OutboundVideoStatsExtractorTest, EncoderKbitPerSecondTruncates) {
  const struct {
    int32_t bps;
    int32_t kbps;
  } cases[] = {{1999, 1}, {-1999, -1}, {999, 0}, {INT32_MIN, -2147483}};
  for (const auto& c : cases) {
    RTCOutboundRtpStreamStats out("out", 0);
    out.enc_bitratebps = c.bps;
    StreamStatsState state;
    StreamStatsRecord record;
    ExtractOutboundVideoStats(out, &state, &record);
    EXPECT_EQ(state.enc_bitrate_kbps, c.kbps) << c.bps;
  }
}

// The outbound type carries two members named "mediaBitratebps": the later
// one wins when both are defined, otherwise the one that is.
TEST(OutboundVideoStatsExtractorTest, LaterMediaBitrateMemberWins) {
  RTCOutboundRtpStreamStats both("out", 0);
  both.media_bitratebps = 1;
  both.media_bitratebps_2 = 2;
  RTCOutboundRtpStreamStats first_only("out", 0);
  first_only.media_bitratebps = 1;
  for (auto [object, expected] :
       {std::pair<RTCOutboundRtpStreamStats*, int32_t>{&both, 2},
        {&first_only, 1}}) {
    StreamStatsState state;
    StreamStatsRecord record;
    ExtractOutboundVideoStats(*object, &state, &record);
    EXPECT_EQ(*record.Get<fov::recvMediaBitratebps>(), expected);
  }
}

}  // namespace
}  // namespace vexo
