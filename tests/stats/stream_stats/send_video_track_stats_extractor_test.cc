#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "stats/model/rtcstats_objects.h"
#include "stats/stream_stats/stream_stats_parser.h"

namespace vexo {
namespace {

namespace fsvt = stream_field;

void ExtractSenderTrack(const RTCMediaStreamTrackStats& track,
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
  ExtractSenderTrack(track, &state, &record);

  EXPECT_EQ(*record.Get<fsvt::video_send_state_1567>(), 1);
  EXPECT_EQ(*record.Get<fsvt::video_send_state_1568>(), int64_t{1} << 40);
  EXPECT_EQ(*record.Get<fsvt::video_send_state_1569>(), -3);
  EXPECT_EQ(*record.Get<fsvt::video_send_state_1570>(), 4);
  EXPECT_EQ(*record.Get<fsvt::orignal_input_framerate>(), 0u);
  EXPECT_EQ(*record.Get<fsvt::frameDroppedOnSinkUnwanted>(), 0u);
  EXPECT_EQ(*record.Get<fsvt::frameDroppedOnImporperArrive>(), 0u);
  EXPECT_EQ(*record.Get<fsvt::frameDroppedOnUnexpectedRotation>(), 0u);
  EXPECT_EQ(*record.Get<fsvt::pre_enc_delay_sum>(), 6);
  for (int position :
       {int{fsvt::codecName}, int{fsvt::denoise_model_info},
        int{fsvt::roomTargetCodec}, int{fsvt::channelTargetCodec},
        int{fsvt::codecImplementationName}, int{fsvt::content_type},
        int{fsvt::simulcastStreams}, int{fsvt::simulcast_resolution},
        int{fsvt::external_cfg_params}, int{fsvt::roomCodec},
        int{fsvt::gear_pos}, int{fsvt::video_callbak_event}}) {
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
  } steps[] = {// The accumulator wraps in 32 bits rather than overflow.
               {100, 40},
               {100, 40},
               {30, 70},
               {uint64_t{1} << 40, 40},
               {(uint64_t{1} << 40) + 0xFFFFFFFFu, 39}};
  for (const auto& step : steps) {
    RTCMediaStreamTrackStats track("t", 0, "video");
    track.enc_i_frame_nums = step.iframes;
    StreamStatsRecord record;
    ExtractSenderTrack(track, &state, &record);
    EXPECT_EQ(state.encoded_frame_count, step.total);
    EXPECT_EQ(state.prev_iframe_count, step.iframes);
    EXPECT_EQ(*record.Get<fsvt::encIFrameNums>(),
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
    ExtractSenderTrack(track, &state, &record);
    EXPECT_EQ(*record.Get<fsvt::pre_enc_delay_sum>(), c.expected)
        << c.delay << " " << c.offset;
    EXPECT_EQ(*record.Get<fsvt::preEncDelay>(), c.delay);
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
    ExtractSenderTrack(track, &state, &record);
    EXPECT_EQ(*record.Get<fsvt::auto_scc>(), c.mode);
    EXPECT_EQ(*record.Get<fsvt::sim1_enc_iframe_qp>(), 0xFFFFFFFFu);
    EXPECT_EQ(*record.Get<fsvt::sim2EncBitratebps>(), 2222);
    EXPECT_EQ(*record.Get<fsvt::sim3_enc_ms>(), 33u);
    EXPECT_EQ(*record.Get<fsvt::active_sim_streams>(), 3u);
    EXPECT_EQ(state.active_sim_streams, 3u);
    ASSERT_TRUE(record.Get<fsvt::encode_parse_stream>());
    EXPECT_TRUE(record.Get<fsvt::encode_parse_stream>()->empty());
    EXPECT_EQ(*record.Get<fsvt::sim_enc_qp_variance>(),
              (std::vector<double>{0.5, 1.5}));
    EXPECT_EQ(state.first_codec_name, "H264");
  }
}

}  // namespace
}  // namespace vexo
