// The figures of one room in one statistics cycle: the totals of the room's
// published and subscribed streams and the device's cellular bit rates. The
// statistics cache builds one per room and cycle and hands it to the rooms,
// which turn it into the application's room statistics.
#ifndef STATS_STREAM_STATS_ROOM_TRANSPORT_STATS_H_
#define STATS_STREAM_STATS_ROOM_TRANSPORT_STATS_H_

#include <cstdint>
#include <string>

namespace vexo {

struct RoomTransportStats {
  // Always empty when the cache builds the record.
  std::string id;
  // Bandwidth sums (float sums stored truncated). Audio received counts only
  // subscribed streams that carry audio; video "main" counts non-screen
  // streams.
  uint32_t audio_rx_bandwidth = 0;
  uint32_t audio_tx_bandwidth = 0;
  uint32_t video_rx_bandwidth = 0;
  uint32_t video_tx_bandwidth = 0;
  uint32_t screen_rx_bandwidth = 0;
  uint32_t screen_tx_bandwidth = 0;
  // Bit rate sums in kbit/s (each stream's bit/s divided by 1000 first).
  uint32_t rx_audio_kbitrate = 0;
  uint32_t tx_audio_kbitrate = 0;
  uint32_t rx_video_kbitrate = 0;
  uint32_t tx_video_kbitrate = 0;
  uint32_t rx_screen_kbitrate = 0;
  uint32_t tx_screen_kbitrate = 0;
  // Octets of the period, audio and video together.
  uint64_t sent_octets = 0;
  uint64_t received_octets = 0;
  // Every non-zero round-trip time of the room's streams adds itself and 1:
  // the room's average is rtt_sum / rtt_samples.
  int32_t rtt_sum = 0;
  int32_t rtt_samples = 0;
  // Loss fractions of the last published (sent) and subscribed (received)
  // stream with video bandwidth; -1 when the room has none.
  float tx_lost_rate = -1.0f;
  float rx_lost_rate = -1.0f;
  // Audio loss fractions added up over the streams with audio bandwidth,
  // with the number of fractions added.
  float audio_tx_loss_sum = 0;
  float audio_rx_loss_sum = 0;
  int32_t audio_tx_loss_count = 0;
  int32_t audio_rx_loss_count = 0;
  // The first non-zero queue-delay jitter of the published and of the
  // subscribed streams.
  int32_t tx_jitter = 0;
  int32_t rx_jitter = 0;
  // The device's cellular bit rates in kbit/s, the same for every room.
  float tx_cellular_kbitrate = 0;
  float rx_cellular_kbitrate = 0;
};

}  // namespace vexo

#endif  // STATS_STREAM_STATS_ROOM_TRANSPORT_STATS_H_
