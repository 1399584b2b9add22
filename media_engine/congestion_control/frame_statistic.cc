#include "media_engine/congestion_control/frame_statistic.h"

#include <algorithm>

#include "base/rtc/logging.h"

namespace nbr {

FrameStatistic::FrameStatistic(NbrClock* clock) : clock_(clock) {
  frames_.max_load_factor(1.0f);
}

void FrameStatistic::OnPacketInput(const PacketFrameInfo& info,
                                   int32_t frame_id,
                                   uint16_t sequence_number) {
  const int64_t key = frame_id;
  const bool first = (info.start_of_frame & 1) != 0;
  auto it = frames_.find(key);
  if (it != frames_.end() && first) {
    frames_.erase(it);
    it = frames_.end();
  }
  if (it == frames_.end())
    it = frames_.emplace(key, FrameStat()).first;
  PacketStat& packet = it->second.packets[sequence_number];
  packet.sequence_number = sequence_number;
  packet.first_of_frame = first;
  packet.last_of_frame = (info.end_of_frame & 1) != 0;
}

void FrameStatistic::OnNackRequest(int64_t frame_id, uint16_t sequence_number) {
  (void)sequence_number;
  auto it = frames_.find(frame_id);
  if (it != frames_.end())
    it->second.last_nack_request_time_ms = NowMs();
}

void FrameStatistic::OnPacketSendOut(int64_t frame_id,
                                     uint16_t sequence_number,
                                     int32_t out_type) {
  const int64_t now = NowMs();
  auto frame = frames_.find(frame_id);
  if (frame == frames_.end())
    return;
  auto packet = frame->second.packets.find(sequence_number);
  if (packet == frame->second.packets.end())
    return;
  PacketStat& stat = packet->second;
  if (!stat.first_send_time_ms) {
    stat.first_send_time_ms = now;
    ++frame->second.sent_unacked;
  }
  if (out_type == kNackRtx) {
    ++frame->second.nack_resend_count;
    const int64_t since =
        stat.last_nack_resend_time_ms.value_or(*stat.first_send_time_ms);
    delay_total_ms_ += now - since;
    ++delay_count_;
    stat.last_nack_resend_time_ms = now;
  } else {
    frame->second.last_media_send_time_ms = now;
    ++frame->second.media_send_count;
  }
  if (stat.last_of_frame)
    frame->second.all_media_output = true;
}

void FrameStatistic::OnPacketAcked(int64_t frame_id, uint16_t sequence_number) {
  auto frame = frames_.find(frame_id);
  if (frame == frames_.end())
    return;
  auto packet = frame->second.packets.find(sequence_number);
  if (packet == frame->second.packets.end()) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "no packet found for seq: " << sequence_number
        << " in frame: " << frame_id;
    return;
  }
  if (packet->second.done_count == 0 && packet->second.first_send_time_ms)
    --frame->second.sent_unacked;
  ++packet->second.done_count;
  if (frame->second.sent_unacked == 0 && frame->second.all_media_output)
    frames_.erase(frame);
}

void FrameStatistic::TakeNackResendDelay(uint32_t* sum_ms, uint32_t* count) {
  const int64_t now = NowMs();
  if (now - delay_period_start_ms_ > 1000) {
    last_delay_sum_ms_ =
        delay_count_ != 0 ? static_cast<uint32_t>(delay_total_ms_) : 0;
    last_delay_count_ = delay_count_;
    delay_total_ms_ = 0;
    delay_count_ = 0;
    delay_period_start_ms_ = now;
  }
  *sum_ms = last_delay_sum_ms_;
  *count = last_delay_count_;
}

void FrameStatistic::CountUnackedFrames(uint32_t* frames,
                                        uint32_t* packets,
                                        int64_t rtt_ms) {
  const int64_t now = NowMs();
  *frames = 0;
  *packets = 0;
  for (const auto& entry : frames_) {
    const FrameStat& frame = entry.second;
    const uint32_t n = frame.sent_unacked;
    if (n == 0 ||
        now - frame.last_nack_request_time_ms >=
            2 * std::max<int64_t>(rtt_ms, 20) ||
        !frame.all_media_output ||
        now - frame.last_media_send_time_ms.value_or(0) <
            std::max<int64_t>(rtt_ms, 100) ||
        frame.nack_resend_count <= frame.media_send_count) {
      continue;
    }
    ++*frames;
    *packets += n;
  }
}

const FrameStat* FrameStatistic::frame(int64_t frame_id) const {
  auto it = frames_.find(frame_id);
  return it == frames_.end() ? nullptr : &it->second;
}

}  // namespace nbr
