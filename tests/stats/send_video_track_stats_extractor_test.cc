#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "stats/rtcstats_objects.h"
#include "stats/stream_stats_parser.h"

namespace vexo {
namespace {

namespace fst = stream_field;

void Extract(const RTCMediaStreamTrackStats& track,
             StreamStatsState* state,
             StreamStatsRecord* record) {
  StreamStatsParser::ExtractVideoSenderTrack(track, *state, *record);
}

TEST(SendVideoTrackStatsExtractorTest, EmptyObjectWritesTheAlwaysRows) {
  RTCMediaStreamTrackStats track("t", 0);
  StreamStatsState state;
  state.entry.video_send_state_1567 = 1;
  state.entry.video_send_state_1568 = int64_t{1} << 40;
  state.entry.video_send_state_1569 = -3;
  state.entry.video_send_state_1570 = 4;
  state.entry.pre_enc_delay_offset = 6;
  state.prev_iframe_count = 50;
  state.prev_pframe_count = 70;
  StreamStatsRecord record;
  Extract(track, &state, &record);

  EXPECT_EQ(*record.Get<fst::video_send_state_1567>(), 1);
  EXPECT_EQ(*record.Get<fst::video_send_state_1568>(), int64_t{1} << 40);
  EXPECT_EQ(*record.Get<fst::video_send_state_1569>(), -3);
  EXPECT_EQ(*record.Get<fst::video_send_state_1570>(), 4);
  EXPECT_EQ(*record.Get<fst::orignal_input_framerate>(), 0u);
  EXPECT_EQ(*record.Get<fst::frameDroppedOnSinkUnwanted>(), 0u);
  EXPECT_EQ(*record.Get<fst::frameDroppedOnImporperArrive>(), 0u);
  EXPECT_EQ(*record.Get<fst::frameDroppedOnUnexpectedRotation>(), 0u);
  EXPECT_EQ(*record.Get<fst::pre_enc_delay_sum>(), 6);
  for (int position :
       {int{fst::codecName}, int{fst::denoise_model_info},
        int{fst::roomTargetCodec}, int{fst::channelTargetCodec},
        int{fst::codecImplementationName}, int{fst::content_type},
        int{fst::simulcastStreams}, int{fst::simulcast_resolution},
        int{fst::external_cfg_params}, int{fst::roomCodec}, int{fst::gear_pos},
        int{fst::video_callbak_event}}) {
    const std::string* text = record.GetAt<std::string>(position);
    ASSERT_TRUE(text) << position;
    EXPECT_EQ(*text, "") << position;
  }
  EXPECT_EQ(record.PresentCount(), 21);
  EXPECT_EQ(state.prev_iframe_count, 0u);
  EXPECT_EQ(state.prev_pframe_count, 0u);
  EXPECT_EQ(state.first_codec_name, "");
}

TEST(SendVideoTrackStatsExtractorTest, FrameCountsRestartAndAccumulate) {
  StreamStatsState state;
  state.prev_iframe_count = 60;
  const struct {
    uint64_t iframes;
    int32_t total;
  } steps[] = {{100, 40}, {100, 40}, {30, 70}};
  for (const auto& step : steps) {
    RTCMediaStreamTrackStats track("t", 0, "video");
    track.enc_i_frame_nums = step.iframes;
    StreamStatsRecord record;
    Extract(track, &state, &record);
    EXPECT_EQ(state.encoded_frame_count, step.total);
    EXPECT_EQ(state.prev_iframe_count, step.iframes);
    EXPECT_EQ(*record.Get<fst::encIFrameNums>(),
              static_cast<int64_t>(step.iframes));
  }
}

TEST(SendVideoTrackStatsExtractorTest, PreEncodeDelayWithOffset) {
  const struct {
    uint32_t delay;
    int32_t offset;
    int32_t expected;
  } cases[] = {{20, -5, 15}, {20, -25, -4}, {0, 0, 0}, {7, 3, 10}};
  for (const auto& c : cases) {
    RTCMediaStreamTrackStats track("t", 0);
    track.pre_enc_delay = c.delay;
    StreamStatsState state;
    state.entry.pre_enc_delay_offset = c.offset;
    StreamStatsRecord record;
    Extract(track, &state, &record);
    EXPECT_EQ(*record.Get<fst::pre_enc_delay_sum>(), c.expected)
        << c.delay << " " << c.offset;
    EXPECT_EQ(*record.Get<fst::preEncDelay>(), c.delay);
  }
}

TEST(SendVideoTrackStatsExtractorTest, ScreenContentModeAndLayers) {
  const struct {
    uint32_t member;
    SccMode mode;
  } cases[] = {
      {0, SccMode::kVideo}, {1, SccMode::kScreen}, {2, SccMode::kUnknown}};
  for (const auto& c : cases) {
    RTCMediaStreamTrackStats track("t", 0);
    track.auto_scc = c.member;
    track.sim1_enc_iframe_qp = -1;
    track.sim2_enc_bitratebps = 2222;
    track.sim3_enc_ms = 33u;
    track.active_sim_streams = 3u;
    track.encode_parse_stream = std::vector<uint32_t>{};
    track.sim_enc_qp_variance = std::vector<double>{0.5, 1.5};
    track.codec_name = std::string("H264");
    StreamStatsState state;
    StreamStatsRecord record;
    Extract(track, &state, &record);
    EXPECT_EQ(*record.Get<fst::auto_scc>(), c.mode);
    EXPECT_EQ(*record.Get<fst::sim1_enc_iframe_qp>(), 0xFFFFFFFFu);
    EXPECT_EQ(*record.Get<fst::sim2EncBitratebps>(), 2222);
    EXPECT_EQ(*record.Get<fst::sim3_enc_ms>(), 33u);
    EXPECT_EQ(*record.Get<fst::active_sim_streams>(), 3u);
    EXPECT_EQ(state.active_sim_streams, 3u);
    ASSERT_TRUE(record.Get<fst::encode_parse_stream>());
    EXPECT_TRUE(record.Get<fst::encode_parse_stream>()->empty());
    EXPECT_EQ(*record.Get<fst::sim_enc_qp_variance>(),
              (std::vector<double>{0.5, 1.5}));
    EXPECT_EQ(state.first_codec_name, "H264");
  }
}

}  // namespace
}  // namespace vexo
