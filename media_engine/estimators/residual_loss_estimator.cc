#include "media_engine/estimators/residual_loss_estimator.h"

#include <algorithm>
#include <utility>

namespace nbr {

namespace residual_loss_estimator_internal {

bool SeqAhead(uint16_t a, uint16_t b) {
  const uint16_t d = static_cast<uint16_t>(a - b);
  if (d == 0x8000)
    return a > b;
  return d != 0 && d < 0x8000;
}

bool SeqOlder(uint16_t a, uint16_t b) {
  return SeqAhead(b, a);
}

bool TimestampAhead(uint32_t a, uint32_t b) {
  const uint32_t d = a - b;
  if (d == 0x80000000u)
    return a > b;
  return d != 0 && d < 0x80000000u;
}

}  // namespace residual_loss_estimator_internal

void ResidualLossEstimator::UpdateWait(int64_t rtt_ms, int32_t min_wait) {
  const double r = static_cast<double>(
      std::min<int64_t>(std::max<int64_t>(rtt_ms, 100), 800));
  if (min_wait <= 0) {
    wait_ms_ = r <= 400 ? 2.5 * r : 1.5 * r;
    return;
  }
  const double target = r <= 400 ? 2.5 * r : (r - 400) * 1.5 + 1000;
  wait_ms_ += (target - wait_ms_) * (target > wait_ms_ ? 0.1 : 0.05);
  wait_ms_ = std::max(wait_ms_, static_cast<double>(min_wait));
  wait_ms_ = std::max(wait_ms_, 200.0);
  wait_ms_ = std::min(wait_ms_, 3000.0);
  min_wait_ms_ = min_wait;
}

void ResidualLossEstimator::ResetSlots() {
  slots_.fill(Slot());
  empty_ = true;
  oldest_index_ = 0;
  newest_index_ = 0;
  loss_rate_ = 0;
}

void ResidualLossEstimator::Insert(uint32_t seq,
                                   uint32_t ts,
                                   int64_t now,
                                   int32_t khz) {
  if (khz != 0 && khz != clock_rate_khz_) {
    clock_rate_khz_ = khz;
    window_ticks_ = static_cast<uint32_t>(khz) * 3000u;
  }
  const int32_t d = static_cast<int32_t>(seq % kSlots);
  if (empty_) {
    oldest_index_ = newest_index_ = d;
    slots_[static_cast<size_t>(d)] = {ts, seq};
    last_insert_ms_ = now;
    empty_ = false;
  }
  // Expire slots older than the window (bounded to one pass of the ring).
  for (int32_t guard = 0; guard < kSlots; ++guard) {
    const Slot& newest = slots_[static_cast<size_t>(newest_index_)];
    const Slot& oldest = slots_[static_cast<size_t>(oldest_index_)];
    if (newest.rtp_timestamp == 0 || oldest_index_ == newest_index_ ||
        newest.rtp_timestamp - oldest.rtp_timestamp < window_ticks_) {
      break;
    }
    slots_[static_cast<size_t>(oldest_index_)] = Slot();
    oldest_index_ = (oldest_index_ + 1) % kSlots;
  }

  const uint32_t n = slots_[static_cast<size_t>(newest_index_)].seq;
  const uint32_t t = slots_[static_cast<size_t>(newest_index_)].rtp_timestamp;
  const uint32_t oldest_seq = slots_[static_cast<size_t>(oldest_index_)].seq;
  if (seq > n) {
    if (t > ts) {
      ResetSlots();
    } else if (seq < oldest_seq + kSlots) {
      slots_[static_cast<size_t>(d)] = {ts, seq};
      newest_index_ = d;
      last_insert_ms_ = now;
    } else if (seq >= n + kSlots) {
      ResetSlots();
    } else {
      for (uint32_t s = oldest_seq + kSlots; s < seq; ++s)
        slots_[s % kSlots] = Slot();
      slots_[static_cast<size_t>(d)] = {ts, seq};
      newest_index_ = d;
      int32_t i = (d + 1) % kSlots;
      for (int32_t k = 0; k < kSlots; ++k, i = (i + 1) % kSlots) {
        if (slots_[static_cast<size_t>(i)].seq != 0 ||
            slots_[static_cast<size_t>(i)].rtp_timestamp != 0) {
          break;
        }
      }
      oldest_index_ = i;
      last_insert_ms_ = now;
    }
  } else if (seq < n) {
    if (seq + kSlots > n) {
      slots_[static_cast<size_t>(d)] = {ts, seq};
      if (seq < oldest_seq)
        oldest_index_ = d;
      last_insert_ms_ = now;
    } else if (seq + 1000 < n) {
      ResetSlots();
    }
  }
  Evaluate(now);
}

void ResidualLossEstimator::Evaluate(int64_t now) {
  if (last_evaluation_ms_ == -1)
    last_evaluation_ms_ = now;
  if (last_insert_ms_ == -1)
    last_insert_ms_ = now;
  if (now >= last_insert_ms_ + 5000) {
    ResetSlots();
    return;
  }
  if (now <= last_evaluation_ms_ + 500)
    return;
  const uint32_t o = slots_[static_cast<size_t>(oldest_index_)].seq;
  const uint32_t n = slots_[static_cast<size_t>(newest_index_)].seq;
  const uint32_t t = slots_[static_cast<size_t>(newest_index_)].rtp_timestamp;
  if (o > n) {
    last_evaluation_ms_ = now;
    return;
  }
  const double khz = clock_rate_khz_;
  int64_t received = 0;
  for (uint32_t x = o; x <= n && x - o < static_cast<uint32_t>(kSlots); ++x) {
    const Slot& slot = slots_[x % kSlots];
    if (slot.seq != 0)
      ++received;
    if (slot.rtp_timestamp == 0)
      continue;
    if (static_cast<double>(slot.rtp_timestamp) + khz * wait_ms_ <=
        static_cast<double>(t)) {
      continue;
    }
    const int64_t span = static_cast<int64_t>(slot.seq) - o + 1;
    if (span <= 30 && min_wait_ms_ > 0 &&
        static_cast<double>(slot.rtp_timestamp) + khz * 200 <=
            static_cast<double>(t)) {
      continue;
    }
    if (span >= 20) {
      loss_rate_ =
          static_cast<float>(span - received) / static_cast<float>(span);
    }
    break;
  }
  last_evaluation_ms_ = now;
}

SequenceLossWindow::SequenceLossWindow(uint16_t window_packets,
                                       int32_t min_wait_packets,
                                       std::shared_ptr<NbrClock> clock)
    : window_packets_(window_packets),
      min_wait_packets_(min_wait_packets),
      clock_(clock ? std::move(clock) : std::make_shared<NbrSteadyClock>()) {}

void SequenceLossWindow::ResetLocked() {
  for (Slot& s : slots_)
    s.arrival_ms = 0;
  covered_ = 0;
  reorder_histogram_.Reset();
}

void SequenceLossWindow::Insert(uint16_t seq, int64_t now) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const uint16_t i = seq % 512;
  if (covered_ == 0) {
    for (Slot& s : slots_)
      s.arrival_ms = 0;
    reorder_histogram_.Reset();
    newest_seq_ = seq;
    newest_index_ = i;
    covered_ = 1;
  } else if (residual_loss_estimator_internal::SeqAhead(seq, newest_seq_)) {
    newest_seq_ = seq;
    for (uint16_t k = (newest_index_ + 1) % 512; k != i; k = (k + 1) % 512) {
      slots_[k].arrival_ms = 0;
      ++covered_;
    }
    ++covered_;
    newest_index_ = i;
  } else {
    if (now - last_reorder_ms_ >= 10001)
      reorder_histogram_.Reset();
    reorder_histogram_.Add(static_cast<uint16_t>(newest_seq_ - seq));
    last_reorder_ms_ = now;
  }
  slots_[i] = {seq, now};
}

uint8_t SequenceLossWindow::GetLossPercent() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const int64_t now = clock_->NowNs() / 1000000;
  int32_t b = reorder_histogram_.NumValues() > 10
                  ? static_cast<int32_t>(reorder_histogram_.InverseCdf(0.8f))
                  : 0;
  if (min_wait_packets_ > b || now - last_reorder_ms_ >= 10001)
    b = min_wait_packets_;
  if (covered_ < b + window_packets_)
    return 0;
  if (slots_[newest_index_].arrival_ms < now - 5000) {
    ResetLocked();
    return 0;
  }
  int32_t received = 0;
  for (int32_t k = 0; k < window_packets_; ++k) {
    const uint16_t s =
        static_cast<uint16_t>(newest_seq_ - b - window_packets_ + 1 + k);
    if (slots_[s % 512].arrival_ms != 0)
      ++received;
  }
  loss_percent_ =
      received == window_packets_
          ? 0
          : static_cast<uint8_t>(100 - received * 100 / window_packets_);
  return loss_percent_;
}

TimeWindowLossEstimator::TimeWindowLossEstimator(int64_t interval,
                                                 int64_t base_window)
    : update_interval_ms(interval),
      base_window_ms(base_window),
      packets(&residual_loss_estimator_internal::SeqOlder) {}

void TimeWindowLossEstimator::Update(int64_t rtt_ms,
                                     uint16_t seq,
                                     uint32_t ts,
                                     int32_t khz,
                                     int64_t now) {
  // The map orders sequence numbers on their circle, which is a consistent
  // order only while all keys lie within half of it: a packet a quarter of
  // the circle or more away from the newest one starts the map over.
  if (!packets.empty()) {
    const uint16_t newest = packets.rbegin()->first;
    const uint16_t ahead = static_cast<uint16_t>(seq - newest);
    const uint16_t behind = static_cast<uint16_t>(newest - seq);
    if (ahead >= 0x4000 && behind >= 0x4000)
      packets.clear();
  }
  packets[seq] = ts;
  if (khz == 0)
    return;
  if (last_update_ms == 0)
    last_update_ms = now;
  else if (now - last_update_ms < update_interval_ms)
    return;
  if (packets.empty())
    return;
  if (residual_loss_estimator_internal::TimestampAhead(
          packets.begin()->second, packets.rbegin()->second)) {
    packets.clear();
    return;
  }
  const int64_t w = std::min<int64_t>(rtt_ms, 300);
  const uint32_t newest_ts = packets.rbegin()->second;
  while (!packets.empty() &&
         static_cast<int64_t>((newest_ts - packets.begin()->second) /
                              static_cast<uint32_t>(khz)) >
             base_window_ms + w) {
    packets.erase(packets.begin());
  }
  if (packets.size() < 10)
    return;
  int64_t recent = 0;
  auto boundary = packets.rend();
  for (auto it = packets.rbegin(); it != packets.rend(); ++it) {
    if (static_cast<int64_t>((newest_ts - it->second) /
                             static_cast<uint32_t>(khz)) <= w + 200) {
      ++recent;
    } else {
      boundary = it;
      break;
    }
  }
  if (boundary == packets.rend())
    return;
  const uint16_t m = static_cast<uint16_t>(
      static_cast<uint16_t>(boundary->first - packets.begin()->first) + 1);
  if (m == 0)
    return;
  const int64_t older = static_cast<int64_t>(packets.size()) - recent;
  loss_percent = static_cast<int32_t>((m - older) * 100 / m);
  expected_packets = m;
  last_update_ms = now;
}

}  // namespace nbr
