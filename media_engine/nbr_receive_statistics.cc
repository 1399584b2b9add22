#include "media_engine/nbr_receive_statistics.h"

#include <stdlib.h>

namespace nbr {

void NBRReceiveStatistics::OnRtpPacket(uint32_t ssrc,
                                       uint16_t sequence_number,
                                       uint32_t rtp_timestamp,
                                       int32_t clock_rate_hz,
                                       int64_t arrival_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  ssrc_ = ssrc;
  ++received_;
  if (!started_) {
    started_ = true;
    base_seq_ = sequence_number;
    max_seq_ = sequence_number;
  } else {
    const uint16_t delta = static_cast<uint16_t>(sequence_number - max_seq_);
    if (delta != 0 && delta < 0x8000) {
      if (sequence_number < max_seq_)
        ++cycles_;
      max_seq_ = sequence_number;
    }
  }
  if (clock_rate_hz > 0) {
    const int64_t arrival_rtp = arrival_ms * clock_rate_hz / 1000;
    const int64_t transit = arrival_rtp - rtp_timestamp;
    if (has_transit_) {
      const int64_t d = llabs(transit - last_transit_);
      jitter_q4_ += (static_cast<double>(d) - jitter_q4_) / 16.0;
    }
    last_transit_ = transit;
    has_transit_ = true;
  }
}

NBRReportBlock NBRReceiveStatistics::CalculateRtcpStatistics() {
  std::lock_guard<std::mutex> lock(mutex_);
  NBRReportBlock block;
  block.source_ssrc = ssrc_;
  if (!started_)
    return block;
  const uint32_t extended = (cycles_ << 16) | max_seq_;
  const uint32_t expected = extended - base_seq_ + 1;
  const uint32_t expected_interval = expected - expected_prior_;
  const uint64_t received_interval = received_ - received_prior_;
  expected_prior_ = expected;
  received_prior_ = received_;
  const int64_t lost_interval = static_cast<int64_t>(expected_interval) -
                                static_cast<int64_t>(received_interval);
  if (expected_interval != 0 && lost_interval > 0)
    block.fraction_lost =
        static_cast<uint8_t>((lost_interval << 8) / expected_interval);
  block.cumulative_lost = static_cast<int32_t>(static_cast<int64_t>(expected) -
                                               static_cast<int64_t>(received_));
  block.extended_highest_sequence_number = extended;
  block.jitter = static_cast<uint32_t>(jitter_q4_);
  return block;
}

uint64_t NBRReceiveStatistics::packets_received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

void NBRSequenceArrivalTracker::OnArrival(int64_t sequence,
                                          int64_t arrival_ms) {
  if (start_time_ms_ < 0)
    start_time_ms_ = arrival_ms;
  ++total_count_;
  if (!arrivals_.empty() && sequence < arrivals_.rbegin()->first)
    ++late_count_;
  arrivals_[sequence] = arrival_ms;
  while (!arrivals_.empty() &&
         (arrivals_.size() > limit_ ||
          arrival_ms - arrivals_.begin()->second > window_ms_)) {
    arrivals_.erase(arrivals_.begin());
  }
}

NBRSequenceHistory::NBRSequenceHistory(uint32_t range, uint32_t buckets)
    : histogram_(range, buckets, 1) {
  ring_.fill(-1);
}

void NBRSequenceHistory::Add(uint16_t sequence_number) {
  ring_[sequence_number % kSize] = sequence_number;
  if (last_ >= 0) {
    const uint16_t gap = static_cast<uint16_t>(sequence_number - last_);
    if (gap < 0x8000)
      histogram_.Add(gap);
  }
  last_ = sequence_number;
}

bool NBRSequenceHistory::Contains(uint16_t sequence_number) const {
  return ring_[sequence_number % kSize] == sequence_number;
}

}  // namespace nbr
