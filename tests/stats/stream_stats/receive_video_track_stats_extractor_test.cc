#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "stats/model/rtcstats_objects.h"
#include "stats/stream_stats/stream_stats_parser.h"

namespace vexo {
namespace {

namespace frvt = stream_field;

TEST(ReceiveVideoTrackStatsExtractorTest, EmptyObjectWritesTheEveryCallRows) {
  RTCMediaStreamTrackStats track("t", 0);
  StreamStatsState state;
  state.codec_name = "H264";
  state.frame_width = 640;
  state.sync_audio_user_id = "alice";
  StreamStatsRecord record;
  ExtractReceiveVideoTrackStats(track, &state, &record);

  EXPECT_EQ(*record.Get<frvt::reportId>(), "");
  EXPECT_EQ(*record.Get<frvt::codecName>(), "");
  EXPECT_EQ(state.codec_name, "");
  EXPECT_EQ(state.frame_width, 0u);
  EXPECT_EQ(*record.Get<frvt::codecImplementationName>(), "");
  EXPECT_EQ(*record.Get<frvt::model_info>(), "");
  EXPECT_EQ(*record.Get<frvt::video_abnormal_code>(), 0);
  EXPECT_EQ(*record.Get<frvt::sync_audio_user_id>(), "alice");
  EXPECT_EQ(*record.Get<frvt::net_recv_delay>(), 0u);
  EXPECT_FALSE(record.Get<frvt::netRecvDelay>());
  EXPECT_FALSE(record.Get<frvt::frameWidth>());
  EXPECT_FALSE(record.Get<frvt::sync_ntp_offset_ms>());
  EXPECT_EQ(record.PresentCount(), 7);
}

TEST(ReceiveVideoTrackStatsExtractorTest, ValuesFollowTheirRows) {
  RTCMediaStreamTrackStats track("t", 0, "video");
  track.frame_width = 1280u;
  track.frame_height = 720u;
  track.codec_name = std::string("VP8");
  track.boot_enc_state = 2;
  track.net_recv_delay = 33u;
  track.sync_ntp_offset_ms = std::vector<int64_t>{-5, int64_t{1} << 40};
  track.video_abnormal_code = 9u;  // Outside the named values: unchanged.
  track.dec_frames_detailed_failed_count = uint64_t{1} << 63;
  StreamStatsState state;
  StreamStatsRecord record;
  ExtractReceiveVideoTrackStats(track, &state, &record);

  EXPECT_EQ(*record.Get<frvt::frameWidth>(), 1280u);
  EXPECT_EQ(*record.Get<frvt::frameHeight>(), 720u);
  EXPECT_EQ(state.frame_width, 1280u);
  EXPECT_EQ(state.frame_height, 720u);
  EXPECT_EQ(*record.Get<frvt::codecName>(), "VP8");
  EXPECT_EQ(state.codec_name, "VP8");
  EXPECT_EQ(*record.Get<frvt::boot_enc_state>(), 2);
  EXPECT_EQ(*record.Get<frvt::netRecvDelay>(), 33u);
  EXPECT_EQ(*record.Get<frvt::net_recv_delay>(), 33u);
  EXPECT_EQ(*record.Get<frvt::sync_ntp_offset_ms>(),
            (std::vector<int64_t>{-5, int64_t{1} << 40}));
  EXPECT_EQ(*record.Get<frvt::video_abnormal_code>(), 9);
  EXPECT_EQ(*record.Get<frvt::decFramesDetailedFailedCount>(), INT64_MIN);
}

TEST(ReceiveVideoTrackStatsExtractorTest, BootEncoderStateZeroStaysAbsent) {
  RTCMediaStreamTrackStats track("t", 0);
  track.boot_enc_state = 0;
  StreamStatsState state;
  StreamStatsRecord record;
  ExtractReceiveVideoTrackStats(track, &state, &record);
  EXPECT_FALSE(record.Get<frvt::boot_enc_state>());
}

// The receive copy and the track extractor each advance the stall window:
// two updates per report, the first of a stream counting no stall.
TEST(ReceiveVideoTrackStatsExtractorTest, StallWindowAdvancesTwicePerReport) {
  StreamStatsState state;
  state.stall_rate_enabled = true;
  state.stats_interval_ms = 2000;
  state.video_receive_values.video_stall_time_ms = 500;
  const struct {
    uint32_t after_copy_total, after_copy_window, after_copy_percent;
    uint32_t total, window, percent;
  } reports[] = {{0, 2000, 0, 500, 4000, 12}, {1000, 6000, 16, 1500, 8000, 18}};
  for (const auto& r : reports) {
    StreamStatsRecord record;
    FillVideoReceiveExtras(&record, &state);
    EXPECT_EQ(state.stall_total_ms, r.after_copy_total);
    EXPECT_EQ(state.stall_window_ms, r.after_copy_window);
    EXPECT_EQ(state.stall_percent, r.after_copy_percent);
    RTCMediaStreamTrackStats track("t", 0);
    ExtractReceiveVideoTrackStats(track, &state, &record);
    EXPECT_EQ(state.stall_total_ms, r.total);
    EXPECT_EQ(state.stall_window_ms, r.window);
    EXPECT_EQ(state.stall_percent, r.percent);
  }
}

}  // namespace
}  // namespace vexo
