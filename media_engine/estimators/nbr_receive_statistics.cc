#include "media_engine/estimators/nbr_receive_statistics.h"

#include <stdlib.h>

#include <algorithm>
#include <utility>

namespace nbr {

void InterarrivalJitter::Update(int64_t ts,
                                int64_t arrival_ms,
                                int32_t clock_rate_khz) {
  if (last_arrival_ms == 0 && last_rtp_timestamp == 0) {
    last_arrival_ms = arrival_ms;
    last_rtp_timestamp = ts;
    return;
  }
  if (newest_rtp_timestamp >= ts && ts == last_rtp_timestamp) {
    last_arrival_ms = arrival_ms;
    return;
  }
  newest_rtp_timestamp = ts;
  if (clock_rate_khz != 0) {
    const int64_t d = (arrival_ms - last_arrival_ms) -
                      (ts - last_rtp_timestamp) / clock_rate_khz;
    const int64_t abs_d = d < 0 ? -d : d;
    if (abs_d <= 449999)
      jitter_q4 += (16 * abs_d + 8 - jitter_q4) >> 4;
  }
  last_arrival_ms = arrival_ms;
  last_rtp_timestamp = ts;
}

int64_t ReceiveJitterQ4ToUnits(const int64_t* jitter_q4) {
  return jitter_q4 ? (*jitter_q4 + 8) >> 4 : 0;
}

NBRReceiveStatistics::NBRReceiveStatistics(std::shared_ptr<NbrClock> clock)
    : clock_(clock ? std::move(clock) : std::make_shared<NbrSteadyClock>()) {}

void NBRReceiveStatistics::Initialize(int64_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (initialized_)
    return;
  initialized_ = true;
  initialized_value_ = value;
}

void NBRReceiveStatistics::SetMaxReorderingThreshold(int32_t threshold) {
  max_reordering_threshold_ = threshold;
  threshold_configured_ = true;
}

uint64_t NBRReceiveStatistics::packets_received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_packets_;
}

int64_t NBRReceiveStatistics::UnwrapLocked(uint16_t seq) const {
  if (last_extended_seq_ < 0)
    return seq;
  const int64_t last = last_extended_seq_;
  const uint16_t last_low = static_cast<uint16_t>(last);
  const uint16_t d = static_cast<uint16_t>(seq - last_low);
  const bool ahead = d != 0 && (d < 0x8000 || (d == 0x8000 && seq > last_low));
  if (ahead || d == 0)
    return last + d;
  if (last + d <= 0xFFFF)
    return last + d;
  return last + d - 65536;
}

void NBRReceiveStatistics::IncomingPacket(uint32_t ts,
                                          uint16_t seq,
                                          int32_t jitter_ms,
                                          int32_t kind,
                                          bool knows,
                                          int32_t khz) {
  std::lock_guard<std::mutex> lock(mutex_);
  caller_knows_kind_ = knows;
  // A clock rate of 0 would divide by zero below: keep the previous one.
  if (khz != 0)
    clock_rate_khz_ = khz;
  if (kind != 2 && kind != 4)
    return;
  const int64_t now = NowMs();
  const int64_t e = UnwrapLocked(seq);
  received_packets_ += 1;
  jitter_ms_ = jitter_ms;
  if (track_received_seqs_) {
    received_seqs_.Insert(e);
  }
  if (received_seq_max_ == -1) {
    received_seq_max_ = e;
    last_report_seq_max_ = e - 1;
  }
  const int64_t diff = e - received_seq_max_;
  const int64_t abs_diff = diff < 0 ? -diff : diff;
  if (abs_diff > max_reordering_threshold_) {
    if (!jump_pending_) {
      jump_pending_ = true;
      jump_candidate_ = static_cast<uint16_t>(e);
      return;
    }
    if (seq == static_cast<uint16_t>(jump_candidate_ + 1)) {
      last_report_seq_max_ = e;
      received_at_last_report_ = received_packets_;
      retransmitted_at_last_report_ = retransmitted_packets_;
      reordered_at_last_report_ = reordered_packets_;
      received_seq_max_ = e;
      last_extended_seq_ = e;
      last_receive_time_ms_ = now;
      last_received_timestamp_ = ts;
    }
    jump_pending_ = false;
    return;
  }
  if (diff < 0) {
    bool retransmitted;
    if (caller_knows_kind_) {
      retransmitted = kind == 2;
    } else {
      int64_t t = 1;
      if (clock_rate_khz_ != 0) {
        t = static_cast<int64_t>(2.0f * static_cast<float>(jitter_ms_) /
                                 static_cast<float>(clock_rate_khz_));
        t = std::max<int64_t>(t, 1);
      }
      // How far back the old packet's timestamp lies behind the newest one;
      // a packet that arrives much later than that was sent again.
      const int64_t span =
          clock_rate_khz_ != 0
              ? static_cast<int64_t>(
                    static_cast<uint32_t>(last_received_timestamp_ - ts) /
                    static_cast<uint32_t>(clock_rate_khz_))
              : 0;
      retransmitted = now - last_receive_time_ms_ > span + t;
    }
    if (retransmitted)
      retransmitted_packets_ += 1;
    else
      reordered_packets_ += 1;
    return;
  }
  max_forward_jump_ =
      std::max<uint32_t>(max_forward_jump_, static_cast<uint32_t>(diff));
  if (diff >= 6)
    gap_events_ += 1;
  received_seq_max_ = e;
  last_extended_seq_ = e;
  last_receive_time_ms_ = now;
  last_received_timestamp_ = ts;
}

void NBRReceivedSequenceWindow::Insert(int64_t value) {
  int64_t* first = slots_.data() + head_;
  int64_t* last = first + size_;
  int64_t* at = last;
  if (size_ != 0 && value <= last[-1]) {
    at = std::lower_bound(first, last, value);
    if (*at == value)
      return;
    // Older than everything in a full window: it would be dropped at once.
    if (at == first && size_ == kLimit)
      return;
  }
  if (head_ + size_ == slots_.size()) {
    std::copy(first, last, slots_.data());
    at -= head_;
    head_ = 0;
    first = slots_.data();
    last = first + size_;
  }
  std::copy_backward(at, last, last + 1);
  *at = value;
  ++size_;
  if (size_ > kLimit) {
    ++head_;
    --size_;
  }
}

int32_t NBRReceiveStatistics::BurstLossLocked() const {
  if (!track_received_seqs_ || received_seqs_.size() < 10)
    return 0;
  const int64_t kBlocks[3] = {10, 20, 40};
  int64_t c[3];
  int64_t m[3] = {0, 0, 0};
  // The five newest may still be reordered: stop at the sixth-largest.
  const size_t last_index = received_seqs_.size() - 6;
  size_t index = 0;
  int64_t previous = 0;
  for (auto it = received_seqs_.begin(); index <= last_index; ++it, ++index) {
    const int64_t h = *it;
    for (int k = 0; k < 3; ++k) {
      const int64_t w = kBlocks[k];
      if (index == 0) {
        c[k] = (h % w) + 1;
        continue;
      }
      const int64_t diff = h - previous;
      if (h / w != previous / w) {
        if (diff > w) {
          m[k] = w;
        } else {
          m[k] = std::max(m[k], std::max(w - c[k], diff - 1));
        }
        c[k] = 1;
      } else {
        c[k] += 1;
      }
    }
    if (index == last_index) {
      for (int k = 0; k < 3; ++k)
        m[k] = std::max(m[k], (h % kBlocks[k]) - c[k] + 1);
    }
    previous = h;
  }
  const int32_t b10 = static_cast<int32_t>(std::min<int64_t>(m[0], 10));
  const int32_t b20 = static_cast<int32_t>(std::min<int64_t>(m[1], 20));
  const int32_t b40 = static_cast<int32_t>(std::min<int64_t>(m[2], 40));
  return b10 | (b20 << 8) | (b40 << 16);
}

ReceiveReportStats NBRReceiveStatistics::StatsLocked() const {
  ReceiveReportStats out;
  out.extended_highest_seq = static_cast<int32_t>(received_seq_max_);
  out.fraction_lost = static_cast<uint8_t>(last_fraction_lost_ * 255);
  out.burst_loss = BurstLossLocked();
  out.cumulative_lost = cumulative_lost_;
  out.gap_events = static_cast<int32_t>(gap_events_);
  out.fraction_missing = static_cast<int32_t>(last_fraction_missing_ * 255);
  out.max_forward_jump = max_forward_jump_;
  out.reordered_packets = reordered_packets_;
  out.fraction_lost_float = last_fraction_lost_;
  return out;
}

ReceiveReportStats NBRReceiveStatistics::CalculateRtcpStatistics() {
  std::lock_guard<std::mutex> lock(mutex_);
  const uint32_t new_received = received_packets_ - received_at_last_report_;
  const uint32_t new_retransmitted =
      retransmitted_packets_ - retransmitted_at_last_report_;
  const int32_t expected =
      received_seq_max_ == -1
          ? 0
          : static_cast<int32_t>(received_seq_max_ - last_report_seq_max_);
  const int64_t lost = std::max<int64_t>(
      0, static_cast<int64_t>(expected) -
             (static_cast<int64_t>(new_received) - new_retransmitted));
  cumulative_lost_ += static_cast<int32_t>(lost);
  if (expected > 0) {
    last_fraction_lost_ =
        static_cast<float>(lost) / static_cast<float>(expected);
    last_fraction_missing_ = static_cast<float>(std::max<int64_t>(
                                 0, static_cast<int64_t>(expected) -
                                        static_cast<int64_t>(new_received))) /
                             static_cast<float>(expected);
  } else {
    last_fraction_lost_ = 0;
    last_fraction_missing_ = 0;
  }
  last_report_seq_max_ = received_seq_max_;
  received_at_last_report_ = received_packets_;
  retransmitted_at_last_report_ = retransmitted_packets_;
  reordered_at_last_report_ = reordered_packets_;
  ReceiveReportStats out = StatsLocked();
  if (received_seq_max_ == -1)
    out.extended_highest_seq = 0;
  return out;
}

ReceiveReportStats NBRReceiveStatistics::GetStatistics() const {
  std::lock_guard<std::mutex> lock(mutex_);
  ReceiveReportStats out = StatsLocked();
  out.burst_loss_decimal = (out.burst_loss & 0xff) +
                           ((out.burst_loss >> 8) & 0xff) * 1000 +
                           ((out.burst_loss >> 16) & 0xff) * 1000000;
  return out;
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
