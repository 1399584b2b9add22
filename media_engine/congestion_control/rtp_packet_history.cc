#include "media_engine/congestion_control/rtp_packet_history.h"

#include <algorithm>
#include <utility>

#include "base/rtc/logging.h"
#include "media_engine/rtp_rtcp/media_unit_rtp_packet_size.h"
#include "media_engine/rtp_rtcp/rtp_header_extensions.h"

namespace nbr {

RtpPacketHistory::RtpPacketHistory(NbrClock* clock,
                                   const CongestionControlConfig& config,
                                   int32_t packet_type,
                                   std::optional<bool> screen,
                                   std::optional<int32_t> media_type)
    : clock_(clock),
      resend_spans_(clock, kStatisticsSamples),
      resend_counts_(clock, kStatisticsSamples),
      packet_type_(packet_type),
      screen_(screen),
      media_type_(media_type) {
  ApplyConfig(config);
}

RtpPacketHistory::~RtpPacketHistory() = default;

int64_t RtpPacketHistory::NowMs() const {
  return clock_->NowNs() / 1000000;
}

void RtpPacketHistory::ApplyConfig(const CongestionControlConfig& config) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  max_resends_ = config.resend_max_times.value_or(12);
  resend_rtt_limit_ms_ = config.disable_rtx_rtt.value_or(1000);
  resend_rtt_factor_ = config.rtx_rtt_factor.value_or(0.8f);
  min_retention_ms_ =
      std::max<int64_t>(config.share_packet_duration_ms.value_or(3000), 1000);
  if (config.filter_repeat_resend)
    no_resend_after_ack_ = *config.filter_repeat_resend;
  if (config.dtx_nack_max_delay_ms)
    late_frame_margin_ms_ = *config.dtx_nack_max_delay_ms;
  if (config.remove_hist_before_ack_frame_n)
    frame_id_offset_ = *config.remove_hist_before_ack_frame_n;
}

void RtpPacketHistory::SetStorePacketsStatus(int32_t mode,
                                             uint64_t size,
                                             bool erase_after_ack) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (mode != 0 && mode_ != 0) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Purging packet history in order to re-set status.";
  }
  packets_.clear();
  padding_index_.clear();
  start_sequence_number_.reset();
  last_frame_id_ = -1;
  last_capture_time_ms_ = -1;
  capacity_ = (size >= kMaxCapacity || mode == 2) ? kMaxCapacity : size;
  mode_ = mode;
  erase_after_ack_ = erase_after_ack;
  RTC_LOG_M(LM_NETWORK, LS_INFO) << "Set packet history size: " << capacity_;
}

int32_t RtpPacketHistory::GetStorageMode() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return mode_;
}

void RtpPacketHistory::SetRtt(int64_t rtt_ms) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  rtt_ms_ = rtt_ms;
}

void RtpPacketHistory::Put(std::unique_ptr<NBRNetRtpPacket> packet,
                           int32_t retransmission_allowed,
                           std::optional<int64_t> send_time_ms,
                           int32_t priority_value,
                           int32_t priority_key) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (mode_ == 0 || !packet || !packet->valid())
    return;
  const int64_t now_ms = NowMs();
  CullOldPackets(now_ms);

  const uint16_t sequence_number = packet->SequenceNumber();
  StoredPacket& entry = packets_[sequence_number];
  if (entry.packet) {
    const uint64_t old_size = MediaUnitRtpPacketSize(*entry.packet);
    auto index = padding_index_.find(old_size);
    if (index != padding_index_.end() && index->second == sequence_number)
      padding_index_.erase(index);
  }
  NBRRtpPacketInfo* info = packet->info();
  if (info && info->capture_time_ms <= 0)
    info->capture_time_ms = now_ms;

  NBRVideoFrameDescriptor descriptor;
  if (packet->GetFrameDescriptorInfo(&descriptor)) {
    const int64_t capture_ms = info ? info->capture_time_ms : now_ms;
    int64_t frame_id = descriptor.frame_number;
    if (capture_ms == last_capture_time_ms_ && frame_id == 0)
      frame_id = last_frame_id_;
    if (capture_ms != last_capture_time_ms_)
      last_frame_id_ = frame_id;
    last_capture_time_ms_ = capture_ms;
    entry.frame_id = frame_id;
  } else {
    entry.frame_id = -1;
  }

  const uint64_t size = MediaUnitRtpPacketSize(*packet);
  entry.packet = std::move(packet);
  entry.send_time_ms = send_time_ms;
  entry.retransmission_allowed = retransmission_allowed;
  entry.priority_value = priority_value;
  entry.priority_key = priority_key;
  entry.resend_count = 0;
  if (!start_sequence_number_)
    start_sequence_number_ = sequence_number;
  if (retransmission_allowed != 0)
    padding_index_[size] = sequence_number;
  last_stored_sequence_number_ = sequence_number;
}

void RtpPacketHistory::CullOldPackets(int64_t now_ms) {
  if (packets_.empty())
    return;
  int64_t duration_ms = std::max<int64_t>(3 * rtt_ms_, 1000);
  while (!packets_.empty() && start_sequence_number_) {
    auto it = packets_.find(*start_sequence_number_);
    if (it == packets_.end())
      return;
    if (packets_.size() >= kMaxCapacity) {
      RemoveLocked(it);
      continue;
    }
    const StoredPacket& entry = it->second;
    if (!entry.send_time_ms || *entry.send_time_ms + duration_ms > now_ms)
      return;
    duration_ms = std::max(duration_ms, min_retention_ms_);
    if (packets_.size() >= capacity_ ||
        (mode_ == 2 && *entry.send_time_ms + duration_ms <= now_ms)) {
      RemoveLocked(it);
      continue;
    }
    return;
  }
}

std::unique_ptr<NBRNetRtpPacket> RtpPacketHistory::RemoveLocked(
    std::map<uint16_t, StoredPacket>::iterator it) {
  StoredPacket& entry = it->second;
  const int64_t span =
      entry.send_time_ms ? *entry.send_time_ms - entry.first_send_time_ms : 0;
  resend_spans_.Add(static_cast<int32_t>(span));
  resend_counts_.Add(static_cast<int32_t>(entry.resend_count));
  const uint16_t sequence_number = it->first;
  std::unique_ptr<NBRNetRtpPacket> packet = std::move(entry.packet);
  auto next = packets_.erase(it);
  if (next != packets_.end())
    start_sequence_number_ = next->first;
  else if (!packets_.empty())
    start_sequence_number_ = packets_.begin()->first;
  else
    start_sequence_number_.reset();
  if (packet) {
    auto index = padding_index_.find(MediaUnitRtpPacketSize(*packet));
    if (index != padding_index_.end() && index->second == sequence_number)
      padding_index_.erase(index);
  }
  return packet;
}

bool RtpPacketHistory::ResendAllowedLocked(const StoredPacket& entry,
                                           int64_t now_ms) const {
  if (!entry.send_time_ms)
    return true;
  const int64_t send_ms = *entry.send_time_ms;
  const int64_t limit = resend_rtt_limit_ms_;
  if (entry.resend_count > 0) {
    const int32_t wait =
        static_cast<int32_t>(static_cast<float>(rtt_ms_) * resend_rtt_factor_);
    if (send_ms + wait > now_ms)
      return false;
    if (rtt_ms_ >= limit)
      return false;
    if (entry.first_send_time_ms + 2 * limit < now_ms && mode_ != 2)
      return false;
    return true;
  }
  return static_cast<double>(now_ms) <=
         static_cast<double>(send_ms) + 2.5 * static_cast<double>(limit);
}

std::unique_ptr<NBRNetRtpPacket> RtpPacketHistory::GetPacketAndSetSendTime(
    uint16_t sequence_number,
    bool skip_resend_rules) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (mode_ == 0)
    return nullptr;
  auto it = packets_.find(sequence_number);
  if (it == packets_.end()) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "No match for getting seqNum " << sequence_number
        << ", history_size: " << packets_.size();
    return nullptr;
  }
  const int64_t now_ms = NowMs();
  StoredPacket& entry = it->second;
  if (!skip_resend_rules && !ResendAllowedLocked(entry, now_ms))
    return nullptr;
  if (entry.acknowledged)
    return nullptr;
  if (entry.send_time_ms)
    ++entry.resend_count;
  else
    entry.first_send_time_ms = now_ms;
  entry.send_time_ms = now_ms;
  if (entry.retransmission_allowed != 0) {
    if (!entry.packet)
      return nullptr;
    auto copy = std::make_unique<NBRNetRtpPacket>();
    copy->CopyFrom(*entry.packet);
    return copy;
  }
  return RemoveLocked(it);
}

PacketState RtpPacketHistory::StateOf(uint16_t sequence_number,
                                      const StoredPacket& entry) const {
  PacketState state;
  state.sequence_number = sequence_number;
  state.send_time_ms = entry.send_time_ms;
  state.first_send_time_ms = entry.first_send_time_ms;
  state.resend_count = entry.resend_count;
  state.priority_value = entry.priority_value;
  state.priority_key = entry.priority_key;
  state.acknowledged = entry.acknowledged;
  state.frame_id = entry.frame_id;
  state.frame_type = 4;
  if (entry.packet) {
    state.size = MediaUnitRtpPacketSize(*entry.packet);
    if (const NBRRtpPacketInfo* info = entry.packet->info()) {
      state.capture_time_ms = info->capture_time_ms;
      state.ssrc = info->ssrc;
      state.frame_type = info->is_key ? 3 : 4;
    }
  }
  return state;
}

std::optional<PacketState> RtpPacketHistory::GetPacketState(
    uint16_t sequence_number) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (mode_ == 0)
    return std::nullopt;
  auto it = packets_.find(sequence_number);
  if (it == packets_.end())
    return std::nullopt;
  const StoredPacket& entry = it->second;
  if (entry.resend_count > static_cast<uint64_t>(std::max(max_resends_, 0)))
    return std::nullopt;
  if (entry.acknowledged && no_resend_after_ack_)
    return std::nullopt;
  const int64_t now_ms = NowMs();
  if (!ResendAllowedLocked(entry, now_ms))
    return std::nullopt;
  if (LateFrameRuleHolds(sequence_number, entry, now_ms))
    return std::nullopt;
  return StateOf(sequence_number, entry);
}

bool RtpPacketHistory::LateFrameRuleHolds(uint16_t sequence_number,
                                          const StoredPacket& entry,
                                          int64_t now_ms) const {
  if (late_frame_margin_ms_ < 0 || !entry.packet || !entry.packet->info())
    return false;
  if (entry.packet->info()->mode != 1)
    return false;
  const int32_t age = static_cast<int32_t>(now_ms - entry.first_send_time_ms);
  const int32_t limit = static_cast<int32_t>(
      1.1 * static_cast<double>(rtt_ms_) + late_frame_margin_ms_);
  if (age <= limit)
    return false;
  return HasLaterFrameGap(sequence_number, entry);
}

bool RtpPacketHistory::HasLaterFrameGap(uint16_t sequence_number,
                                        const StoredPacket& entry) const {
  if (sequence_number == last_stored_sequence_number_)
    return false;
  int64_t reference = entry.packet && entry.packet->info()
                          ? entry.packet->info()->capture_time_ms
                          : 0;
  for (int step = 1; step <= kMaxGapWalk; ++step) {
    const uint16_t next = static_cast<uint16_t>(sequence_number + step);
    auto it = packets_.find(next);
    if (it != packets_.end() && it->second.packet &&
        it->second.packet->info()) {
      const int64_t capture = it->second.packet->info()->capture_time_ms;
      if (capture - reference > kFrameGapMs)
        return true;
      reference = capture;
    }
    if (next == last_stored_sequence_number_)
      break;
  }
  return false;
}

void RtpPacketHistory::GetAllPacketStates(
    std::vector<PacketState>* states) const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (const auto& stored : packets_)
    states->push_back(StateOf(stored.first, stored.second));
}

std::unique_ptr<NBRNetRtpPacket> RtpPacketHistory::GetPayloadPaddingPacket(
    uint64_t budget,
    bool relaxed) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (budget < kPaddingMinBudget || padding_index_.empty())
    return nullptr;
  auto above = padding_index_.upper_bound(budget);
  auto chosen = padding_index_.end();
  if (above == padding_index_.end()) {
    chosen = std::prev(padding_index_.end());
  } else {
    auto below = above == padding_index_.begin() ? above : std::prev(above);
    const uint64_t below_distance =
        below->first > budget ? below->first - budget : budget - below->first;
    const uint64_t above_distance = above->first - budget;
    chosen = above_distance < below_distance ? above : below;
  }
  const uint16_t sequence_number = chosen->second;
  auto it = packets_.find(sequence_number);
  if (it == packets_.end()) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "Can't find packet in history with seq_no" << sequence_number;
    return nullptr;
  }
  if (!it->second.packet) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "Packet pointer is null in history for seq_no" << sequence_number;
    return nullptr;
  }
  const NBRNetRtpPacket& packet = *it->second.packet;
  if (!relaxed) {
    const NBRRtpPacketInfo* info = packet.info();
    const int64_t capture_ms = info ? info->capture_time_ms : 0;
    if (NowMs() - capture_ms > kPaddingMaxAgeMs ||
        MediaUnitRtpPacketSize(packet) < kPaddingMinSize)
      return nullptr;
  }
  auto copy = std::make_unique<NBRNetRtpPacket>();
  copy->CopyFrom(packet);
  return copy;
}

const NBRNetRtpPacket* RtpPacketHistory::PeekPacket(
    uint16_t sequence_number) const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (mode_ == 0)
    return nullptr;
  auto it = packets_.find(sequence_number);
  if (it == packets_.end())
    return nullptr;
  return it->second.packet.get();
}

void RtpPacketHistory::MarkPacketAcked(uint16_t sequence_number) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (mode_ == 0)
    return;
  auto it = packets_.find(sequence_number);
  if (it == packets_.end())
    return;
  it->second.acknowledged = true;
  if (erase_after_ack_)
    RemoveLocked(it);
}

void RtpPacketHistory::CullAcknowledgedFrames(uint32_t frame_id) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const int64_t c =
      ((static_cast<int64_t>(frame_id) - frame_id_offset_) % 4096 + 4096) %
      4096;
  while (!packets_.empty() && start_sequence_number_) {
    auto it = packets_.find(*start_sequence_number_);
    if (it == packets_.end())
      return;
    const int64_t id = it->second.frame_id < 0 ? 4095 : it->second.frame_id;
    const int64_t a = id % 4096;
    if (a != c) {
      const int64_t d = (a - c + 4096) % 4096;
      const int64_t e = (c - a + 4096) % 4096;
      const bool ahead = std::min(d, e) == 2048 ? c < a : d <= 2048;
      if (ahead)
        return;
    }
    RemoveLocked(it);
  }
}

void RtpPacketHistory::GetResendStatistics(int32_t window_ms,
                                           int32_t* max_span_ms,
                                           int32_t* max_count) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // An empty window gives the smallest int32, reported as 0.
  *max_span_ms = std::max(resend_spans_.Max(window_ms), 0);
  *max_count = std::max(resend_counts_.Max(window_ms), 0);
}

size_t RtpPacketHistory::StoredCount() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return packets_.size();
}

uint64_t RtpPacketHistory::capacity() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return capacity_;
}

std::optional<uint16_t> RtpPacketHistory::start_sequence_number() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return start_sequence_number_;
}

int32_t RtpPacketHistory::late_frame_margin_ms() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return late_frame_margin_ms_;
}

}  // namespace nbr
