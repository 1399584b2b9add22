// Per-stream record of the video frames on their way: which packets each
// frame was cut into, when they were sent and resent, when the receiver asked
// for them again and which were acknowledged. From it come the average delay
// of NACK answers and the count of frames stuck in retransmission.
//
// No lock: the send-side controller calls it under its own lock.
#ifndef MEDIA_ENGINE_CONGESTION_CONTROL_FRAME_STATISTIC_H_
#define MEDIA_ENGINE_CONGESTION_CONTROL_FRAME_STATISTIC_H_

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "base/media/nbr_clock.h"
#include "media_engine/congestion_control/packet_frame_info.h"

namespace nbr {

enum OutType : int32_t {
  kMedia = 0,
  kNackRtx = 1,
};

struct PacketStat {
  uint16_t sequence_number = 0;
  uint32_t done_count = 0;
  std::optional<int64_t> first_send_time_ms;
  bool first_of_frame = false;
  bool last_of_frame = false;
  std::optional<int64_t> last_nack_resend_time_ms;
};

struct FrameStat {
  FrameStat() { packets.max_load_factor(1.0f); }
  std::unordered_map<uint16_t, PacketStat> packets;
  uint32_t sent_unacked = 0;
  bool all_media_output = false;
  uint32_t media_send_count = 0;
  uint32_t nack_resend_count = 0;
  std::optional<int64_t> last_media_send_time_ms;
  int64_t last_nack_request_time_ms = 0;
};

class FrameStatistic {
 public:
  explicit FrameStatistic(NbrClock* clock);

  void OnPacketInput(const PacketFrameInfo& info,
                     int32_t frame_id,
                     uint16_t sequence_number);
  void OnNackRequest(int64_t frame_id, uint16_t sequence_number);
  void OnPacketSendOut(int64_t frame_id,
                       uint16_t sequence_number,
                       int32_t out_type);
  void OnPacketAcked(int64_t frame_id, uint16_t sequence_number);
  void TakeNackResendDelay(uint32_t* sum_ms, uint32_t* count);
  void CountUnackedFrames(uint32_t* frames, uint32_t* packets, int64_t rtt_ms);

  size_t FrameCount() const { return frames_.size(); }
  const FrameStat* frame(int64_t frame_id) const;

 private:
  int64_t NowMs() const { return clock_->NowNs() / 1000000; }

  std::unordered_map<int64_t, FrameStat> frames_;
  NbrClock* clock_;
  int64_t delay_total_ms_ = 0;
  uint32_t delay_count_ = 0;
  uint32_t last_delay_sum_ms_ = 0;
  uint32_t last_delay_count_ = 0;
  int64_t delay_period_start_ms_ = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONGESTION_CONTROL_FRAME_STATISTIC_H_
