#include "media_engine/estimators/nbr_net_nack_module.h"

#include <algorithm>
#include <utility>

#include "base/rtc/logging.h"

namespace nbr {

namespace nbr_net_nack_module {

constexpr int64_t kStartPhaseMs = 3000;
constexpr int kStartPhaseMaxDistance = 5001;
constexpr int32_t kFarBehindResetCount = 16;
constexpr int64_t kReorderSampleMaxAgeMs = 2000;
constexpr size_t kMinReorderSamples = 6;
constexpr int64_t kRetryLogIntervalMs = 1000;
constexpr uint16_t kRecoveredKeep = 200;
constexpr int32_t kMaxTailFrameDistance = 5;
constexpr int64_t kMinTailWaitMs = 20;

// Erases the entries of an ordered container that are older than `seq`;
// returns how many were erased.
template <typename Container>
size_t EraseOlderThan(Container* container, uint16_t seq) {
  auto end = container->lower_bound(seq);
  size_t n = static_cast<size_t>(std::distance(container->begin(), end));
  container->erase(container->begin(), end);
  return n;
}

}  // namespace nbr_net_nack_module

NBRNetNackModule::NBRNetNackModule(
    NbrClock* clock,
    NackSender* nack_sender,
    KeyFrameRequestSender* keyframe_request_sender)
    : clock_(clock),
      nack_sender_(nack_sender),
      keyframe_request_sender_(keyframe_request_sender),
      reorder_histogram_(5, 128) {}

NBRNetNackModule::~NBRNetNackModule() = default;

int64_t NBRNetNackModule::NowMs() const {
  return (clock_ ? clock_->NowNs() : SteadyNowNs()) / 1000000;
}

int32_t NBRNetNackModule::OnReceivedPacket(uint16_t seq,
                                           bool is_keyframe,
                                           int32_t kind,
                                           int32_t frame_first_seq,
                                           int32_t frame_last_seq) {
  namespace k = nbr_net_nack_module;
  rtc::CritScope scope(&lock_);
  const int64_t now = NowMs();

  if (!initialized_) {
    if (kind == kNackPacketRetransmission)
      return 0;
    newest_seq_num_ = seq;
    if (is_keyframe)
      keyframe_list_.insert(seq);
    initialized_ = true;
    oldest_seq_num_ = seq;
    first_packet_ms_ = now;
    start_phase_ = true;
    last_new_seq_num_ = seq;
    last_new_frame_end_ = frame_last_seq;
    last_new_ms_ = now;
    RTC_LOG_M(LM_NETWORK, LS_INFO)
        << "nack recv first seq " << seq << ", ms: " << now;
    return 0;
  }

  if (seq == newest_seq_num_)
    return 0;

  if (kind == kNackPacketMedia) {
    const uint16_t behind = static_cast<uint16_t>(newest_seq_num_ - seq);
    if (IsNewerSequenceNumber(newest_seq_num_, seq) &&
        behind > max_reordering_seq_num_) {
      const int32_t before = far_behind_count_++;
      if (before >= k::kFarBehindResetCount - 1) {
        const uint16_t old_newest = newest_seq_num_;
        RTC_LOG_M(LM_NETWORK, LS_ERROR)
            << "seq gap too big, reset nack module. new/old seq: " << seq << "/"
            << old_newest;
        ClearUpTo(old_newest);
        newest_seq_num_ = seq;
        far_behind_count_ = 0;
        return 0;
      }
    } else {
      far_behind_count_ = 0;
    }
  }

  if (start_phase_ && early_nack_enabled_) {
    const uint16_t d1 = static_cast<uint16_t>(oldest_seq_num_ - seq);
    const uint16_t d2 = static_cast<uint16_t>(seq - oldest_seq_num_);
    if (now - first_packet_ms_ > k::kStartPhaseMs ||
        std::min(d1, d2) >= k::kStartPhaseMaxDistance) {
      start_phase_ = false;
    } else {
      uint16_t c = seq;
      if (frame_first_seq > 0) {
        const uint16_t first = static_cast<uint16_t>(frame_first_seq);
        if (first != seq && IsNewerSequenceNumber(seq, first))
          c = first;
      }
      if (IsNewerSequenceNumber(oldest_seq_num_, c)) {
        AddPacketsToNack(c, oldest_seq_num_, /*early=*/true, now);
        oldest_seq_num_ = c;
      }
    }
  }

  if (IsNewerSequenceNumber(newest_seq_num_, seq)) {
    int32_t result = 0;
    auto listed = nack_list_.find(seq);
    if (listed != nack_list_.end()) {
      result = listed->second.retries;
      auto history = nack_history_.find(seq);
      if (history == nack_history_.end()) {
        NackInfo info;
        info.seq_num = seq;
        history = nack_history_.emplace(seq, info).first;
      }
      history->second.received = true;
      if (kind == kNackPacketRetransmission && recovered_stats_callback_) {
        recovered_stats_callback_(
            now - listed->second.created_at_ms, listed->second.retries,
            redundant_retransmissions_, nacked_packets_, dropped_packets_);
      }
      nack_list_.erase(listed);
    } else if (kind == kNackPacketRetransmission) {
      auto history = nack_history_.find(seq);
      if (history != nack_history_.end()) {
        if (history->second.received) {
          ++redundant_retransmissions_;
        } else if (late_retransmission_callback_) {
          late_retransmission_callback_(NowMs() -
                                        history->second.created_at_ms);
        }
      }
    }
    if (kind == kNackPacketMedia && reorder_statistics_enabled_) {
      const int64_t sample_ms = NowMs();
      if (reorder_histogram_.NumValues() > 0 && last_reorder_ms_ != 0 &&
          sample_ms - last_reorder_ms_ > k::kReorderSampleMaxAgeMs) {
        reorder_histogram_.Reset();
      }
      reorder_histogram_.Add(static_cast<uint16_t>(newest_seq_num_ - seq));
      last_reorder_ms_ = sample_ms;
    }
    return result;
  }

  // A new packet.
  if (is_keyframe) {
    keyframe_list_.insert(seq);
    k::EraseOlderThan(&keyframe_list_,
                      static_cast<uint16_t>(seq - max_packet_age_));
  }
  if (kind == kNackPacketRecovered || kind == kNackPacketRecoveredRed) {
    recovered_list_.insert(seq);
    k::EraseOlderThan(&recovered_list_,
                      static_cast<uint16_t>(seq - max_packet_age_));
    return 0;
  }
  last_new_seq_num_ = seq;
  last_new_frame_end_ = frame_last_seq;
  last_new_ms_ = now;
  AddPacketsToNack(static_cast<uint16_t>(newest_seq_num_ + 1), seq,
                   /*early=*/false, now);
  newest_seq_num_ = seq;
  TrimHistory();

  std::vector<uint16_t> batch = GetNackBatch(
      keyframe_request_sender_ ? Selection::kSeqNumOnly : Selection::kTimeOnly,
      now);
  if (!batch.empty() && nack_sender_)
    nack_sender_->SendNack(batch);
  return 0;
}

void NBRNetNackModule::ClearUpTo(uint16_t seq) {
  namespace k = nbr_net_nack_module;
  rtc::CritScope scope(&lock_);
  dropped_packets_ += static_cast<int32_t>(k::EraseOlderThan(&nack_list_, seq));
  k::EraseOlderThan(&keyframe_list_, seq);
  k::EraseOlderThan(&recovered_list_, seq);
  k::EraseOlderThan(&nack_history_,
                    static_cast<uint16_t>(seq - kHistoryMargin));
}

void NBRNetNackModule::UpdateRtt(int64_t rtt_ms) {
  rtc::CritScope scope(&lock_);
  rtt_ms_ = rtt_ms;
}

void NBRNetNackModule::UpdateJitter(int64_t jitter_ms) {
  rtc::CritScope scope(&lock_);
  jitter_ms_ = jitter_ms;
}

void NBRNetNackModule::Clear() {
  rtc::CritScope scope(&lock_);
  nack_list_.clear();
  keyframe_list_.clear();
  recovered_list_.clear();
  initialized_ = false;
}

void NBRNetNackModule::AddRecoveredRange(uint16_t first_seq, uint16_t count) {
  namespace k = nbr_net_nack_module;
  rtc::CritScope scope(&lock_);
  const uint16_t end = static_cast<uint16_t>(first_seq + count);
  if (count != 0 && IsNewerSequenceNumber(end, first_seq)) {
    for (uint16_t s = first_seq; s != end; ++s)
      recovered_list_.insert(s);
  }
  k::EraseOlderThan(&recovered_list_,
                    static_cast<uint16_t>(newest_seq_num_ - k::kRecoveredKeep));
}

void NBRNetNackModule::SendPendingNacks() {
  if (!nack_sender_)
    return;
  std::vector<uint16_t> batch;
  {
    rtc::CritScope scope(&lock_);
    batch = GetNackBatch(Selection::kTimeOnly, NowMs());
  }
  if (!batch.empty())
    nack_sender_->SendNack(batch);
}

void NBRNetNackModule::SetMaxRetries(int32_t n) {
  if (n >= 3 && n <= 50)
    max_retries_ = n;
}

void NBRNetNackModule::SetMinResendIntervalMs(uint32_t ms) {
  if (ms <= 50)
    min_resend_interval_ms_ = static_cast<int32_t>(ms);
}

void NBRNetNackModule::SetMaxPacketAge(int32_t n) {
  if (n < kMinListBound || n > kMaxListBound) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "nack max packet age " << n << " out of range, kept "
        << max_packet_age_;
    return;
  }
  max_packet_age_ = n;
}

void NBRNetNackModule::SetMaxNackPackets(int32_t n) {
  if (n < kMinListBound || n > kMaxListBound) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "nack max list size " << n << " out of range, kept "
        << max_nack_packets_;
    return;
  }
  max_nack_packets_ = n;
}

void NBRNetNackModule::SetMaxReorderingSeqNum(uint32_t n) {
  if (n >= 200 && n <= 20000)
    max_reordering_seq_num_ = static_cast<int32_t>(n);
}

void NBRNetNackModule::SetRecoveredStatsCallback(
    RecoveredStatsCallback callback) {
  recovered_stats_callback_ = std::move(callback);
}

void NBRNetNackModule::SetLateRetransmissionCallback(
    LateRetransmissionCallback callback) {
  late_retransmission_callback_ = std::move(callback);
}

size_t NBRNetNackModule::NackListSize() const {
  rtc::CritScope scope(&lock_);
  return nack_list_.size();
}

bool NBRNetNackModule::IsListed(uint16_t seq) const {
  rtc::CritScope scope(&lock_);
  return nack_list_.count(seq) > 0;
}

bool NBRNetNackModule::GetNackInfo(uint16_t seq, NackInfo* info) const {
  rtc::CritScope scope(&lock_);
  auto it = nack_list_.find(seq);
  if (it == nack_list_.end())
    return false;
  *info = it->second;
  return true;
}

bool NBRNetNackModule::GetHistoryInfo(uint16_t seq, NackInfo* info) const {
  rtc::CritScope scope(&lock_);
  auto it = nack_history_.find(seq);
  if (it == nack_history_.end())
    return false;
  *info = it->second;
  return true;
}

size_t NBRNetNackModule::HistorySize() const {
  rtc::CritScope scope(&lock_);
  return nack_history_.size();
}

int32_t NBRNetNackModule::nacked_packets() const {
  rtc::CritScope scope(&lock_);
  return nacked_packets_;
}

int32_t NBRNetNackModule::dropped_packets() const {
  rtc::CritScope scope(&lock_);
  return dropped_packets_;
}

int32_t NBRNetNackModule::redundant_retransmissions() const {
  rtc::CritScope scope(&lock_);
  return redundant_retransmissions_;
}

void NBRNetNackModule::AddPacketsToNack(uint16_t start,
                                        uint16_t end,
                                        bool early,
                                        int64_t now) {
  namespace k = nbr_net_nack_module;
  k::EraseOlderThan(&nack_list_, static_cast<uint16_t>(end - max_packet_age_));

  const size_t n = static_cast<uint16_t>(end - start);
  const size_t bound = static_cast<size_t>(max_nack_packets_);
  while (nack_list_.size() + n > bound && RemovePacketsUntilKeyFrame()) {
  }
  if (nack_list_.size() + n > bound) {
    dropped_packets_ += static_cast<int32_t>(nack_list_.size());
    nack_list_.clear();
    if (keyframe_request_sender_) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "NACK list full, clearing NACK list and requesting keyframe.";
      keyframe_request_sender_->RequestKeyFrame(false);
    }
    return;
  }
  if (start == end)
    return;

  uint16_t wait = 0;
  if (reorder_histogram_.NumValues() >= k::kMinReorderSamples &&
      now - last_reorder_ms_ <= k::kReorderSampleMaxAgeMs) {
    wait = static_cast<uint16_t>(reorder_histogram_.InverseCdf(0.5f));
  }
  for (uint16_t s = start; s != end; ++s) {
    if (recovered_list_.count(s))
      continue;
    NackInfo info;
    info.seq_num = s;
    info.send_at_seq_num = static_cast<uint16_t>(s + wait);
    info.created_at_ms = now;
    info.sent_at_ms = -1;
    info.early = early;
    nack_list_[s] = info;
    nack_history_[s] = info;
  }
  TrimHistory();
}

bool NBRNetNackModule::RemovePacketsUntilKeyFrame() {
  namespace k = nbr_net_nack_module;
  while (!keyframe_list_.empty()) {
    const uint16_t key = *keyframe_list_.begin();
    const size_t removed = k::EraseOlderThan(&nack_list_, key);
    if (removed > 0) {
      dropped_packets_ += static_cast<int32_t>(removed);
      return true;
    }
    keyframe_list_.erase(keyframe_list_.begin());
  }
  return false;
}

int64_t NBRNetNackModule::ResendIntervalMs(const NackInfo& info) const {
  const int64_t base = std::max(rtt_ms_, jitter_ms_);
  if (advanced_nack_)
    return base + 5;
  const int64_t cap = info.retries <= 5 ? 80 : 160;
  const int64_t interval = base <= 0 ? cap : std::min(base, cap);
  return std::max<int64_t>(interval, min_resend_interval_ms_);
}

std::vector<uint16_t> NBRNetNackModule::GetNackBatch(Selection selection,
                                                     int64_t now) {
  namespace k = nbr_net_nack_module;
  // The tail of the newest frame: its missing last packets are requested
  // when nothing more arrived. Only a frame end a few packets ahead of the
  // newest sequence number counts; an end at or behind it (the newest packet
  // closed its frame) would make a range across the whole sequence space.
  if (initialized_ && early_nack_enabled_ && last_new_frame_end_ > 0 &&
      last_new_frame_end_ != last_tail_end_ &&
      now - last_new_ms_ > std::max(jitter_ms_, k::kMinTailWaitMs)) {
    const uint16_t frame_end = static_cast<uint16_t>(last_new_frame_end_);
    const uint16_t ahead = static_cast<uint16_t>(frame_end - last_new_seq_num_);
    if (IsNewerSequenceNumber(frame_end, last_new_seq_num_) &&
        ahead <= k::kMaxTailFrameDistance) {
      last_tail_end_ = frame_end;
      AddPacketsToNack(static_cast<uint16_t>(last_new_seq_num_ + 1), frame_end,
                       /*early=*/true, now);
    }
  }

  std::vector<uint16_t> batch;
  for (auto it = nack_list_.begin(); it != nack_list_.end();) {
    NackInfo& info = it->second;
    const bool seq_due =
        info.sent_at_ms == -1 &&
        (newest_seq_num_ == info.send_at_seq_num ||
         IsNewerSequenceNumber(newest_seq_num_, info.send_at_seq_num));
    bool time_due;
    if (info.retries == 0 && !info.early && keyframe_request_sender_ &&
        !seq_due) {
      time_due = false;
    } else {
      time_due = info.sent_at_ms == -1 ||
                 info.sent_at_ms + ResendIntervalMs(info) <= now;
    }
    if (now - info.created_at_ms < min_nack_age_ms_) {
      ++it;
      continue;
    }
    const bool due = selection == Selection::kSeqNumOnly ? seq_due : time_due;
    if (!due) {
      ++it;
      continue;
    }
    if (recovered_list_.count(info.seq_num)) {
      it = nack_list_.erase(it);
      continue;
    }
    if (info.retries == 0)
      ++nacked_packets_;
    batch.push_back(info.seq_num);
    ++info.retries;
    info.sent_at_ms = now;
    if (info.retries >= max_retries_) {
      it = nack_list_.erase(it);
      ++retry_removed_count_;
    } else {
      ++it;
    }
  }

  if (now - last_retry_log_ms_ > k::kRetryLogIntervalMs &&
      retry_removed_count_ > 0) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Sequence number removed from NACK list due to max retries. nums: "
        << retry_removed_count_;
    retry_removed_count_ = 0;
    last_retry_log_ms_ = now;
  }
  return batch;
}

// The FEC receiver never calls ClearUpTo, so the history is kept within the
// packet age plus a margin of the newest sequence number here; it never spans
// more than half the sequence space.
void NBRNetNackModule::TrimHistory() {
  namespace k = nbr_net_nack_module;
  const int32_t keep =
      std::min<int32_t>(max_packet_age_ + kHistoryMargin, 0x7fff);
  k::EraseOlderThan(&nack_history_,
                    static_cast<uint16_t>(newest_seq_num_ - keep));
}

}  // namespace nbr
