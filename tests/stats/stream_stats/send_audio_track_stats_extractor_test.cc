#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "stats/model/rtcstats_objects.h"
#include "stats/stream_stats/stream_stats_parser.h"

namespace vexo {
namespace {

namespace fst = stream_field;

TEST(SendAudioTrackExtractorTest, EmptyObjectSetsExactlyTheDefaults) {
  RTCMediaStreamTrackStats track("track", 0);
  StreamStatsState state;
  state.audio_send_state_1571 = -7;
  state.audio_send_state_1572 = 9;
  state.encoder_sample_rate = 48000;
  state.audio_channels = 2;
  state.audio_sample_rate = 44100;
  StreamStatsRecord record;
  ExtractSendAudioTrackStats(track, &state, &record);

  EXPECT_EQ(*record.Get<fst::audio_send_state_1571>(), -7);
  EXPECT_EQ(*record.Get<fst::audio_send_state_1572>(), 9);
  for (const std::string* text :
       {record.Get<fst::codecName>(), record.Get<fst::audio_router>(),
        record.Get<fst::audioLayer>(), record.Get<fst::audio_device_mode>()}) {
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(*text, "");
  }
  EXPECT_EQ(*record.Get<fst::recordSampleRate>(), 0);
  EXPECT_EQ(*record.Get<fst::audioLevel>(), 0.0);
  EXPECT_EQ(*record.Get<fst::audioLevelRight>(), 0.0);
  EXPECT_EQ(*record.Get<fst::totalAudioEnergy>(), 0.0);
  EXPECT_EQ(*record.Get<fst::select_mic>(), 0);
  EXPECT_EQ(*record.Get<fst::select_mic_input_level>(), 0u);
  EXPECT_EQ(*record.Get<fst::select_mic_output_level>(), 0u);
  EXPECT_EQ(*record.Get<fst::prep_front_aec_mode>(), 1);
  EXPECT_EQ(*record.Get<fst::prep_front_aec_level>(), 1);
  EXPECT_EQ(*record.Get<fst::prep_aec_scene>(), 1);
  EXPECT_EQ(*record.Get<fst::prep_front_aec_delay_ms>(), 0u);
  EXPECT_EQ(*record.Get<fst::prep_front_filter_input_level>(), 0u);
  EXPECT_EQ(*record.Get<fst::prep_front_filter_output_level>(), 0u);
  EXPECT_EQ(*record.Get<fst::prep_back_filter_input_level>(), 0u);
  EXPECT_EQ(*record.Get<fst::prep_back_filter_output_level>(), 0u);
  EXPECT_EQ(*record.Get<fst::volume>(), 0u);
  EXPECT_EQ(record.PresentCount(), 22);
  EXPECT_EQ(state.encoder_sample_rate, 0);
  EXPECT_EQ(state.audio_channels, 0u);
  EXPECT_EQ(state.audio_sample_rate, 0);
}

TEST(SendAudioTrackExtractorTest, EnumerationsAndConversions) {
  struct Case {
    int32_t aec_mode;
    uint32_t ainr;
    uint32_t dagc;
    int32_t input_state;
    int32_t want_aec_mode;
    int32_t want_ainr;
    int32_t want_dagc;
    int32_t want_input_state;
  };
  const Case kCases[] = {
      {6, 2, 2, 0, 7, 5, 0, 0},
      {9, 7, 3, 4, 10, 0, 2, 0},
      {0, 5, 1, 3, 1, 4, 1, 3},
      {-1, 3, 0, 1, 0, 2, 0, 1},
  };
  for (const Case& c : kCases) {
    RTCMediaStreamTrackStats track("track", 0);
    track.prep_front_aec_mode = c.aec_mode;
    track.mic_ainr_type = c.ainr;
    track.mic_dagc_type = c.dagc;
    track.input_stream_state = c.input_state;
    StreamStatsState state;
    StreamStatsRecord record;
    ExtractSendAudioTrackStats(track, &state, &record);
    EXPECT_EQ(*record.Get<fst::prep_front_aec_mode>(), c.want_aec_mode);
    EXPECT_EQ(*record.Get<fst::mic_ainr_type>(), c.want_ainr) << c.ainr;
    EXPECT_EQ(*record.Get<fst::mic_dagc_type>(), c.want_dagc) << c.dagc;
    EXPECT_EQ(*record.Get<fst::input_stream_state>(), c.want_input_state);
  }

  RTCMediaStreamTrackStats track("track", 0);
  track.record_sample_rate = -1;
  track.aec_channel_mode = 12u;
  track.prep_hs_status_total = -3;
  track.prep_hs_suppress_status_total = -3;
  track.select_mic_input_level = -40;
  track.volume = 0.99;
  track.enc_raw_bitratebps = -2;
  track.quality_score = 0.1;
  track.agc_mode = -5;
  StreamStatsState state;
  StreamStatsRecord record;
  ExtractSendAudioTrackStats(track, &state, &record);
  EXPECT_EQ(*record.Get<fst::recordSampleRate>(), -1);
  EXPECT_EQ(state.audio_sample_rate, 0);
  EXPECT_EQ(*record.Get<fst::aec_channel_mode>(), 12);
  EXPECT_EQ(*record.Get<fst::prep_hs_status_total>(), -3.0);
  EXPECT_EQ(*record.Get<fst::prep_hs_suppress_status_total>(), -3);
  EXPECT_EQ(*record.Get<fst::select_mic_input_level>(), 4294967256u);
  EXPECT_EQ(*record.Get<fst::volume>(), 0u);
  EXPECT_EQ(*record.Get<fst::codecBitratebps>(), 4294967294u);
  EXPECT_EQ(*record.Get<fst::quality_score>(), static_cast<double>(0.1f));
  // Either "agcMode" member gives its 32 bits; the later one wins.
  EXPECT_EQ(*record.Get<fst::agcMode>(), 4294967291u);
  track.agc_mode_2 = 3u;
  ExtractSendAudioTrackStats(track, &state, &record);
  EXPECT_EQ(*record.Get<fst::agcMode>(), 3u);
}

}  // namespace
}  // namespace vexo
