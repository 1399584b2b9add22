// One stream's statistics entry, kept in a map from stream id to entry. The
// room's streams, the stream manager's publishers and subscribers and the
// media parts of a stream fill it when the statistics are gathered.
#ifndef STATS_STREAM_STATS_STREAM_STATS_ENTRY_H_
#define STATS_STREAM_STATS_STREAM_STATS_ENTRY_H_

#include <cstdint>
#include <map>
#include <string>

namespace vexo {

// What the audio part of a stream adds.
struct StreamAudioStats {
  bool has_sent_or_received = false;
  bool device_ready = false;
  int64_t bytes = 0;
  int32_t bitrate_kbps = 0;
};

// What the video part of a stream adds.
struct StreamVideoStats {
  int32_t stalled_count = 0;
  int32_t frame_count = 0;
  int64_t bytes = 0;
  int32_t bitrate_kbps = 0;
};

struct StreamStatsEntry {
  // The six leading texts.
  std::string room_id;
  std::string user_id;
  std::string stream_id;
  std::string media_stream_id;
  std::string stream_user_id;
  std::string pc_session_id;
  // The two later texts.
  std::string extra_text;
  std::string stream_uuid;
  // 0 for a published stream, 1 for a subscribed one.
  int32_t direction = 0;
  bool is_screen = false;
  bool is_active = false;
  bool audio_ready = false;
  bool video_ready = false;
  StreamVideoStats video;
  StreamAudioStats audio;
  int32_t value_after_sections = 0;
  int32_t stream_kind = 3;
  int64_t bytes = 0;
  // A published video stream's figures carried into its video record
  // (fields 1567 to 1570) and the offset added to its pre-encode delay.
  int32_t video_send_state_1567 = 0;
  int64_t video_send_state_1568 = 0;
  int64_t video_send_state_1569 = 0;
  int32_t video_send_state_1570 = 0;
  int32_t pre_enc_delay_offset = 0;
};

using StreamStatsMap = std::map<std::string, StreamStatsEntry>;

// Inserts a copy of `entry` under `key` when the key is absent; an existing
// entry is kept unchanged. Returns the entry held under the key.
inline StreamStatsEntry& StreamStatsMapEmplace(StreamStatsMap* map,
                                               const std::string& key,
                                               const StreamStatsEntry& entry) {
  return map->emplace(key, entry).first->second;
}

// The entry of `key`, inserted in its default state when absent.
inline StreamStatsEntry& StreamStatsMapFindOrInsert(StreamStatsMap* map,
                                                    const std::string& key) {
  return (*map)[key];
}

}  // namespace vexo

#endif  // STATS_STREAM_STATS_STREAM_STATS_ENTRY_H_
