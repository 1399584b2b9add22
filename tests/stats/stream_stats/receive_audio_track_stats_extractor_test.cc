#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "stats/model/rtcstats_objects.h"
#include "stats/stream_stats/stream_stats_parser.h"

namespace vexo {
namespace {

namespace frt = stream_field;

TEST(ReceiveAudioTrackExtractorTest, EmptyObject) {
  RTCMediaStreamTrackStats track("track", 0);
  StreamStatsState state;
  state.audio_sample_rate = 44100;
  state.jitter_buffer_delay_ms = 5;
  state.dec_duration = 7;
  state.last_concealed_samples = 90;
  state.interval_concealed_samples = 3;
  state.audio_stall_window_ms = 4000;
  state.audio_stall_total_ms = 2000;
  state.audio_stall_percent = 50;
  state.audio_e2e_delay_ms = 100;
  state.audio_cap_to_enc_elapse = 20;
  StreamStatsRecord record;
  ExtractReceiveAudioTrackStats(track, &state, &record);

  EXPECT_EQ(*record.Get<frt::playoutSampleRate>(), 0u);
  EXPECT_EQ(*record.Get<frt::audioLayer>(), "");
  EXPECT_EQ(*record.Get<frt::reportId>(), "");
  EXPECT_EQ(*record.Get<frt::codecName>(), "");
  EXPECT_EQ(*record.Get<frt::preemptiveExpandRate>(), "");
  EXPECT_EQ(*record.Get<frt::audioLevel>(), 0.0);
  EXPECT_EQ(*record.Get<frt::audioLevelRight>(), 0.0);
  EXPECT_EQ(*record.Get<frt::totalAudioEnergy>(), 0.0);
  EXPECT_EQ(*record.Get<frt::volume>(), 0u);
  EXPECT_EQ(*record.Get<frt::post_delay>(), 0);
  EXPECT_EQ(*record.Get<frt::total_delay>(), 120);
  EXPECT_FALSE(record.Has(frt::currentDelayMS));
  EXPECT_EQ(state.audio_sample_rate, 0);
  EXPECT_EQ(state.jitter_buffer_delay_ms, 0);
  EXPECT_EQ(state.dec_duration, 0u);
  EXPECT_EQ(state.last_concealed_samples, 0u);
  EXPECT_EQ(state.interval_concealed_samples, 0u);
  EXPECT_EQ(state.audio_stall_window_ms, 4000u);
  EXPECT_EQ(state.audio_stall_percent, 50u);
}

TEST(ReceiveAudioTrackExtractorTest, StallRateOverReports) {
  // Each step gives the counter's growth since the previous report.
  struct Step {
    uint64_t growth;
    uint32_t window_ms;
    uint32_t total_ms;
    uint32_t percent;
  };
  const Step kSteps[] = {
      {48000, 1000, 1000, 100},  // share 0.5: stalled
      {38400, 2000, 1000, 50},   // share exactly 0.4: not stalled
      {100, 3000, 1000, 33},
  };
  StreamStatsState state;
  state.audio_stall_rate_enabled = true;
  state.stats_interval_ms = 1000;
  uint64_t counter = 0;
  for (const Step& s : kSteps) {
    counter += s.growth;
    RTCMediaStreamTrackStats track("track", 0);
    track.playout_sample_rate = 48000u;
    track.concealed_samples = counter;
    StreamStatsRecord record;
    ExtractReceiveAudioTrackStats(track, &state, &record);
    EXPECT_EQ(state.audio_stall_window_ms, s.window_ms) << s.growth;
    EXPECT_EQ(state.audio_stall_total_ms, s.total_ms) << s.growth;
    EXPECT_EQ(state.audio_stall_percent, s.percent) << s.growth;
    EXPECT_EQ(state.interval_concealed_samples, s.growth);
    EXPECT_EQ(state.last_concealed_samples, counter);
    EXPECT_EQ(state.concealed_samples, counter);
  }
  // Without an interval the step is 2000 ms; a restarted counter gives a
  // share of 0.
  state.stats_interval_ms = 0;
  RTCMediaStreamTrackStats track("track", 0);
  track.playout_sample_rate = 48000u;
  track.concealed_samples = uint64_t{10};
  StreamStatsRecord record;
  ExtractReceiveAudioTrackStats(track, &state, &record);
  EXPECT_EQ(state.audio_stall_window_ms, 5000u);
  EXPECT_EQ(state.audio_stall_total_ms, 1000u);
  EXPECT_EQ(state.interval_concealed_samples, 0u);
  EXPECT_EQ(state.last_concealed_samples, 10u);

  // Disabled: the rate is 0 and the window stays.
  state.audio_stall_rate_enabled = false;
  track.concealed_samples = uint64_t{100000};
  ExtractReceiveAudioTrackStats(track, &state, &record);
  EXPECT_EQ(state.audio_stall_percent, 0u);
  EXPECT_EQ(state.audio_stall_window_ms, 5000u);
}

TEST(ReceiveAudioTrackExtractorTest, Conversions) {
  RTCMediaStreamTrackStats track("track", 0);
  track.jitter_buffer_delay = 37.9;
  track.volume = 255.7;
  track.preemptive_expand_rate = 1e-05;
  track.dec_duration = 4294967295u;
  track.jb_pkt_lost_ratio = 0.1;
  track.post_delay = 5u;
  track.audio_jb_min_delay = 60u;
  track.total_samples_duration = 1.5;
  track.codec_name = std::string("tarsi");
  StreamStatsState state;
  state.audio_e2e_delay_ms = 100;
  state.audio_cap_to_enc_elapse = 20;
  StreamStatsRecord record;
  ExtractReceiveAudioTrackStats(track, &state, &record);
  EXPECT_EQ(state.jitter_buffer_delay_ms, 37);
  EXPECT_EQ(*record.Get<frt::currentDelayMS>(), 37u);
  EXPECT_EQ(*record.Get<frt::volume>(), 255u);
  EXPECT_EQ(*record.Get<frt::preemptiveExpandRate>(), "1e-05");
  EXPECT_EQ(*record.Get<frt::decDuration>(), 4294967296.0);
  EXPECT_EQ(*record.Get<frt::jb_pkt_lost_ratio>(), static_cast<double>(0.1f));
  EXPECT_EQ(*record.Get<frt::total_delay>(), 125);
  EXPECT_EQ(*record.Get<frt::jbMinDelay>(), 60u);
  EXPECT_EQ(*record.Get<frt::playoutTotalSamplesDuration>(), 1.5);
  EXPECT_EQ(*record.Get<frt::codecName>(), "tarsi");
  // The later of the two "totalSamplesDuration" members wins when defined.
  track.total_samples_duration_2 = 2.5;
  ExtractReceiveAudioTrackStats(track, &state, &record);
  EXPECT_EQ(*record.Get<frt::playoutTotalSamplesDuration>(), 2.5);

  track.jitter_buffer_delay = -1.5;
  track.preemptive_expand_rate = 0.25;
  ExtractReceiveAudioTrackStats(track, &state, &record);
  EXPECT_EQ(state.jitter_buffer_delay_ms, -1);
  EXPECT_EQ(*record.Get<frt::currentDelayMS>(), 4294967295u);
  EXPECT_EQ(*record.Get<frt::preemptiveExpandRate>(), "0.25");

  // Without a network delay the total is 0 whatever the playout delay.
  state.audio_e2e_delay_ms = 0;
  ExtractReceiveAudioTrackStats(track, &state, &record);
  EXPECT_EQ(*record.Get<frt::total_delay>(), 0);
}

}  // namespace
}  // namespace vexo
