#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "stats/stream_stats/stream_stats_parser.h"

namespace vexo {
namespace {

namespace fx = stream_field;

TEST(StreamStateExtrasTest, AudioValuesAndAuxiliaryStreams) {
  StreamStatsState state;
  state.audio_values.stream_state_1241 = 7;
  state.audio_values.remote_user_mute_state = -4;
  StreamStatsRecord empty;
  FillAudioStreamExtras(&empty, &state);
  EXPECT_EQ(*empty.Get<fx::stream_state_1241>(), 7u);
  EXPECT_EQ(*empty.Get<fx::remote_user_mute_state>(), 1);
  EXPECT_EQ(*empty.Get<fx::mute_state>(), 0);
  EXPECT_EQ(empty.PresentCount(), 5);  // No list without streams.

  for (int32_t code : {0, 1, 2, 3, -1}) {
    AuxStreamEntry entry;
    entry.name = "n" + std::to_string(code);
    entry.address = "a";
    entry.type_code = code;
    state.audio_values.aux_streams.push_back(entry);
  }
  state.audio_values.aux_streams[1].option_20007 = true;
  StreamStatsRecord record;
  FillAudioStreamExtras(&record, &state);
  EXPECT_EQ(*record.Get<fx::aux_stream_type>(),
            (std::vector<int32_t>{1, 2, 3, 0, 0}));
  EXPECT_EQ(record.Get<fx::aux_stream_name>()->at(3), "n3");
  EXPECT_EQ(*record.Get<fx::aux_stream_option_20007>(),
            (std::vector<bool>{false, true, false, false, false}));
  EXPECT_EQ(record.Get<fx::aux_stream_item_1496>()->size(), 5u);
  EXPECT_EQ(record.PresentCount(), 5 + 23);
}

TEST(StreamStateExtrasTest, ReceiveValuesUnsetWhenAllBitsSet) {
  StreamStatsState state;
  state.video_receive_values.video_recv_state_1556 = 0xFFFFFFFFu;
  state.video_receive_values.video_recv_state_1555 = 0;
  state.video_receive_values.video_recv_state_452 = -2;
  state.video_receive_values.stream_index = -9;
  StreamStatsRecord record;
  FillVideoReceiveExtras(&record, &state);
  EXPECT_FALSE(record.Get<fx::video_recv_state_1556>());
  EXPECT_EQ(*record.Get<fx::video_recv_state_1555>(), 0u);
  EXPECT_EQ(*record.Get<fx::video_recv_state_452>(), -2);
  EXPECT_EQ(*record.Get<fx::stream_index>(), 1);
  EXPECT_EQ(record.PresentCount(), 30);
}

TEST(StreamStateExtrasTest, SendValuesKeptWithinRange) {
  const struct {
    int32_t source, pixel, memory, expected_source, expected_pixel,
        expected_memory;
  } cases[] = {{0, 15, 13, 0, 0, 0},
               {4, 14, 12, 0, 14, 12},
               {1, 1, 1, 1, 1, 1},
               {3, -1, 0, 3, 0, 0}};
  for (const auto& c : cases) {
    StreamStatsState state;
    state.video_send_values.video_source_type = c.source;
    state.video_send_values.pixel_format = c.pixel;
    state.video_send_values.memory_type = c.memory;
    state.video_send_values.frame_mirror_type = 2;
    state.video_send_values.video_send_state_938 = 0.5f;
    state.video_send_values.video_send_state_1263 = {1, -2};
    StreamStatsRecord record;
    FillVideoSendExtras(&record, &state);
    EXPECT_EQ(*record.Get<fx::video_source_type>(), c.expected_source);
    EXPECT_EQ(*record.Get<fx::pixel_format>(), c.expected_pixel);
    EXPECT_EQ(*record.Get<fx::memory_type>(), c.expected_memory);
    EXPECT_EQ(*record.Get<fx::frame_mirror_type>(), 3);
    EXPECT_EQ(*record.Get<fx::video_send_state_938>(), 0.5);
    EXPECT_EQ(*record.Get<fx::video_send_state_1263>(),
              (std::vector<int32_t>{1, -2}));
    EXPECT_EQ(record.PresentCount(), 39);
  }
}

TEST(StreamStateExtrasTest, StallWindowEdgeCases) {
  // Disabled: percentage 0, the window does not move.
  StreamStatsState off;
  off.stall_window_ms = 4000;
  off.stall_percent = 50;
  UpdateVideoStallWindow(&off);
  EXPECT_EQ(off.stall_percent, 0u);
  EXPECT_EQ(off.stall_window_ms, 4000u);
  // Interval 0 or negative: steps of 2000; a stall at least as long as the
  // interval plus the window is not counted.
  StreamStatsState on;
  on.stall_rate_enabled = true;
  on.stats_interval_ms = -1;
  on.video_receive_values.video_stall_time_ms = 1000;
  UpdateVideoStallWindow(&on);
  EXPECT_EQ(on.stall_window_ms, 2000u);
  EXPECT_EQ(on.stall_total_ms, 0u);
  on.video_receive_values.video_stall_time_ms = 1999;  // -1 + 2000
  UpdateVideoStallWindow(&on);
  EXPECT_EQ(on.stall_total_ms, 0u);
  on.video_receive_values.video_stall_time_ms = 1998;
  UpdateVideoStallWindow(&on);
  EXPECT_EQ(on.stall_total_ms, 1998u);
  EXPECT_EQ(on.stall_window_ms, 6000u);
  EXPECT_EQ(on.stall_percent, 33u);
  // The largest interval counts the stall and grows the window by its low
  // 32 bits without overflowing the comparison.
  StreamStatsState huge;
  huge.stall_rate_enabled = true;
  huge.stall_window_ms = 0xFFFFFFFFu;
  huge.stats_interval_ms = INT64_MAX;
  huge.video_receive_values.video_stall_time_ms = 100;
  UpdateVideoStallWindow(&huge);
  EXPECT_EQ(huge.stall_total_ms, 100u);
  EXPECT_EQ(huge.stall_window_ms, 0xFFFFFFFEu);
  // A window that wrapped to 0 gives 0, never a division by 0.
  StreamStatsState wrap;
  wrap.stall_rate_enabled = true;
  wrap.stall_window_ms = 0xFFFFFFFFu - 1999u;
  wrap.stats_interval_ms = 2000;
  UpdateVideoStallWindow(&wrap);
  EXPECT_EQ(wrap.stall_window_ms, 0u);
  EXPECT_EQ(wrap.stall_percent, 0u);
}

}  // namespace
}  // namespace vexo
