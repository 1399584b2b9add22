// Stream quality on the scale 0 (unknown) to 5: the two classifiers that
// rate a published stream from one figure and a subscribed stream from a
// ratio, and the per-stream quality figures the statistics cache hands to
// the room that owns the stream.
#ifndef STATS_STREAM_STATS_STREAM_QUALITY_H_
#define STATS_STREAM_STATS_STREAM_QUALITY_H_

#include <cstdint>
#include <string>

namespace vexo {

// <0: 0; up to 200: 1; up to 800: 2; up to 1500: 3; up to 2500: 4; else 5.
int32_t PublishQualityLevel(int64_t value);
// <0: 0; up to 0.01: 1; up to 0.1: 2; up to 0.2: 3; up to 0.3: 4; else 5
// (also NaN).
int32_t SubscribeQualityLevel(double ratio);

// One stream's quality figures of one cycle. The six levels (network
// quality and the remote qualities) are clamped to 0..5.
struct StreamQualityInfo {
  std::string stream_id;
  float audio_fraction_lost = 0;
  float video_fraction_lost = 0;
  int32_t audio_rtt_ms = 0;
  int32_t video_rtt_ms = 0;
  int32_t audio_bandwidth = 0;
  int32_t video_bandwidth = 0;
  int32_t audio_network_quality = 0;
  int32_t video_network_quality = 0;
  int32_t audio_local_tx_quality = 0;
  int32_t video_local_tx_quality = 0;
  int32_t audio_remote_tx_qoe_quality = 0;
  int32_t audio_remote_rx_quality = 0;
  int32_t video_remote_tx_qoe_quality = 0;
  int32_t video_remote_rx_quality = 0;
  bool is_screen = false;
  int32_t local_tx_bwe_kbps = 0;
  int32_t local_tx_bwe_status = 0;
  int32_t local_rx_bwe_kbps = 0;
  int32_t local_rx_bwe_status = 0;
};

}  // namespace vexo

#endif  // STATS_STREAM_STATS_STREAM_QUALITY_H_
