#include "media_engine/audio_jitter_buffer/nack_tracker.h"

#include <algorithm>
#include <utility>

#include "base/rtc/logging.h"

namespace nbr {

std::unique_ptr<NackTracker> NackTracker::Create(int32_t nack_threshold_packets,
                                                 int32_t max_request_times,
                                                 NbrClock* clock) {
  return std::unique_ptr<NackTracker>(
      new NackTracker(nack_threshold_packets, max_request_times, clock));
}

NackTracker::NackTracker(int32_t nack_threshold_packets,
                         int32_t max_request_times,
                         NbrClock* clock)
    : clock_(clock),
      nack_threshold_packets_(nack_threshold_packets),
      max_request_times_(max_request_times) {}

NackTracker::~NackTracker() = default;

int64_t NackTracker::NowMs() const {
  return (clock_ ? clock_->NowNs() : SteadyNowNs()) / 1000000;
}

void NackTracker::UpdateSampleRate(int32_t hz) {
  if (hz != 0)
    sample_rate_hz_ = hz;
}

void NackTracker::SetMaxNackListSize(uint64_t n) {
  max_list_size_ = n;
  LimitNackListSize();
}

void NackTracker::SetArrivedCallback(ArrivedCallback callback) {
  arrived_callback_ = std::move(callback);
}

void NackTracker::SetLateCallback(LateCallback callback) {
  late_callback_ = std::move(callback);
}

// A packet behind the last decoded one has a negative time to play and is
// never requested; the signed 64-bit difference keeps it from wrapping to a
// huge value.
int64_t NackTracker::TimeToPlay(uint32_t estimated_timestamp) const {
  if (sample_rate_hz_ <= 0)
    return 0;
  const int64_t diff =
      static_cast<int32_t>(estimated_timestamp - last_decoded_ts_);
  return diff * 1000 / sample_rate_hz_;
}

void NackTracker::UpdateLastReceivedPacket(uint16_t seq,
                                           uint32_t ts,
                                           int kind) {
  if (!any_received_) {
    last_received_seq_ = seq;
    last_received_ts_ = ts;
    any_received_ = true;
    if (!any_decoded_) {
      last_decoded_seq_ = seq;
      last_decoded_ts_ = ts;
    }
    return;
  }
  if (seq == last_received_seq_)
    return;

  const int64_t now = NowMs();
  auto listed = nack_list_.find(seq);
  if (listed != nack_list_.end()) {
    if (kind == 6 && arrived_callback_) {
      int64_t delay = now - listed->second.added_ms;
      int32_t retries = static_cast<int32_t>(listed->second.retry_count);
      int32_t redundant = redundant_retransmissions_;
      int32_t requested = requested_packets_;
      int32_t abandoned = abandoned_packets_;
      arrived_callback_(delay, retries, redundant, requested, abandoned);
    }
    auto h = history_.find(seq);
    if (h != history_.end())
      h->second.received = true;
    nack_list_.erase(listed);
  } else if (kind == 6) {
    auto h = history_.find(seq);
    if (h != history_.end()) {
      if (h->second.received) {
        ++redundant_retransmissions_;
      } else if (late_callback_) {
        int64_t delay = now - h->second.added_ms;
        late_callback_(delay);
      }
    }
  }

  if (IsNewerSequenceNumber(last_received_seq_, seq))
    return;
  if (any_decoded_ && !IsNewerSequenceNumber(seq, last_decoded_seq_))
    return;

  const uint16_t seq_step = static_cast<uint16_t>(seq - last_received_seq_);
  if (seq_step != 0) {
    samples_per_packet_ = static_cast<int32_t>(
        static_cast<uint32_t>(ts - last_received_ts_) / seq_step);
  }

  const uint16_t missing_limit =
      static_cast<uint16_t>(seq - nack_threshold_packets_);
  for (auto& entry : nack_list_) {
    if (IsNewerSequenceNumber(missing_limit, entry.first))
      entry.second.is_missing = true;
  }
  if (IsNewerSequenceNumber(seq, static_cast<uint16_t>(last_received_seq_ + 1)))
    AddToList(seq);

  last_received_seq_ = seq;
  last_received_ts_ = ts;
  LimitNackListSize();
  // The maps order keys on the sequence-number circle, which is only a
  // consistent order while all keys lie within half of it: history entries
  // a quarter of the circle behind the newest packet can never be asked for
  // again, so they go.
  const uint16_t history_floor = static_cast<uint16_t>(seq - 0x4000);
  while (!history_.empty() &&
         !IsNewerSequenceNumber(history_.begin()->first, history_floor)) {
    history_.erase(history_.begin());
  }
}

void NackTracker::AddToList(uint16_t seq) {
  const int64_t now = NowMs();
  const uint16_t limit = static_cast<uint16_t>(seq - nack_threshold_packets_);
  for (uint16_t n = static_cast<uint16_t>(last_received_seq_ + 1);
       IsNewerSequenceNumber(seq, n); ++n) {
    NackElement e;
    e.is_missing = IsNewerSequenceNumber(limit, n);
    e.estimated_timestamp =
        last_received_ts_ +
        static_cast<uint32_t>(static_cast<uint16_t>(n - last_received_seq_)) *
            static_cast<uint32_t>(samples_per_packet_);
    e.time_to_play_ms = TimeToPlay(e.estimated_timestamp);
    e.added_ms = now;
    nack_list_.emplace(n, e);
    history_.emplace(n, e);
    last_addition_ms_ = now;
  }
}

void NackTracker::LimitNackListSize() {
  const uint16_t limit = static_cast<uint16_t>(
      last_received_seq_ - static_cast<uint16_t>(max_list_size_) - 1);
  int32_t removed = 0;
  for (auto it = nack_list_.begin(); it != nack_list_.end();) {
    if (!IsNewerSequenceNumber(it->first, limit)) {
      it = nack_list_.erase(it);
      ++removed;
    } else {
      ++it;
    }
  }
  abandoned_packets_ += removed;
}

void NackTracker::UpdateLastDecodedPacket(uint16_t seq, uint32_t ts) {
  const size_t size_before = nack_list_.size();
  if (IsNewerSequenceNumber(seq, last_decoded_seq_) || !any_decoded_) {
    last_decoded_seq_ = seq;
    last_decoded_ts_ = ts;
    for (auto it = nack_list_.begin(); it != nack_list_.end();) {
      if (!IsNewerSequenceNumber(it->first, seq))
        it = nack_list_.erase(it);
      else
        ++it;
    }
    for (auto& entry : nack_list_)
      entry.second.time_to_play_ms =
          TimeToPlay(entry.second.estimated_timestamp);
  } else if (seq == last_decoded_seq_) {
    while (!nack_list_.empty() &&
           nack_list_.begin()->second.time_to_play_ms <= 10) {
      nack_list_.erase(nack_list_.begin());
    }
    for (auto& entry : nack_list_)
      entry.second.time_to_play_ms -= 10;
    last_decoded_ts_ += static_cast<uint32_t>(sample_rate_hz_ / 100);
  } else {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Seq is not equal last seq, reset nacktrack. seq: " << seq
        << ", lastSeq: " << last_decoded_seq_ << ", timestamp: " << ts
        << ", last timestamp: " << last_decoded_ts_;
    Reset();
    return;
  }
  const uint16_t history_limit = static_cast<uint16_t>(seq - 256);
  for (auto it = history_.begin(); it != history_.end();) {
    if (IsNewerSequenceNumber(history_limit, it->first))
      it = history_.erase(it);
    else
      ++it;
  }
  abandoned_packets_ += static_cast<int32_t>(size_before - nack_list_.size());
  any_decoded_ = true;
}

std::vector<uint16_t> NackTracker::GetNackList(int64_t rtt_ms,
                                               int64_t jitter_ms) {
  const int64_t now = NowMs();
  const int64_t interval = std::max<int64_t>(
      std::min<int64_t>(std::max(rtt_ms, jitter_ms), 100), 15);
  const int64_t half = interval / 2;
  std::vector<uint16_t> out;
  for (auto& entry : nack_list_) {
    NackElement& e = entry.second;
    if (e.retry_count <
            static_cast<uint64_t>(static_cast<int64_t>(max_request_times_)) &&
        now - e.last_request_ms > interval && e.time_to_play_ms > half &&
        e.is_missing) {
      out.push_back(entry.first);
      e.last_request_ms = now;
      if (e.retry_count == 0)
        ++requested_packets_;
      ++e.retry_count;
      if (requested_packets_ % 10 == 1) {
        RTC_LOG_M(LM_NETWORK, LS_DEBUG)
            << "nack cnt: " << requested_packets_
            << ", nack seq: " << entry.first << ", rtt: " << rtt_ms
            << ", jitter: " << jitter_ms << ", retryCnt: " << e.retry_count;
      }
    }
  }
  return out;
}

void NackTracker::Reset() {
  nack_list_.clear();
  last_received_seq_ = 0;
  last_received_ts_ = 0;
  last_decoded_seq_ = 0;
  last_decoded_ts_ = 0;
  any_received_ = false;
  any_decoded_ = false;
  sample_rate_hz_ = 48000;
  samples_per_packet_ = 960;
}

bool NackTracker::AddedWithin(int32_t ms) const {
  return NowMs() < last_addition_ms_ + ms;
}

}  // namespace nbr
